// A link click stores the link and runs it once the click is over; the history steps come
// back through the same road without being recorded again.
#include <gtest/gtest.h>

#include <QTimer>

#include "core/settings.h"
#include "shell/mainwindow.h"

namespace {

struct LinkClickFixture : ::testing::Test {
  TTools tools;
  std::unique_ptr<TFQLV1Main> main;
  void SetUp() override {
    TMainWindowContext context;
    context.Tools = &tools;
    main = std::make_unique<TFQLV1Main>(std::move(context));
  }
};

TEST_F(LinkClickFixture, StoresTheLinkAndArmsTheTimer) {
  main->LinkClicked(nullptr, "a__amp__b.qlx?x__amp__y", "", "screen");
  EXPECT_EQ(main->FPendingLink, "a&b.qlx?x&y");
  EXPECT_EQ(main->FPendingTarget, "screen");
  EXPECT_TRUE(main->FLinkTimer->isActive());
  EXPECT_TRUE(main->FLinkTimer->isSingleShot());
  EXPECT_EQ(main->FLinkTimer->interval(), 1);
}

TEST_F(LinkClickFixture, DroppedWhileAPageOpens) {
  main->FNavigating = true;
  main->LinkClicked(nullptr, "b.qlx", "", "");
  EXPECT_EQ(main->FPendingLink, "");
  EXPECT_FALSE(main->FLinkTimer->isActive());
}

// The place inside the page the click came from replaces the current history entry, which
// keeps its target; a position without "#", "?" or ";" changes nothing.
TEST_F(LinkClickFixture, PositionReplacesTheCurrentHistoryEntry) {
  THistory& history = *main->FHistory;
  history.AddHistory("book", "a.qlx", "A", 1, "screen");
  history.AddHistory("book", "b.qlx", "B", 2, "");
  main->LinkClicked(nullptr, "c.qlx", "book/b.qlx#:10,20", "");
  main->LinkClicked(nullptr, "c.qlx", "plain", "");
  ASSERT_EQ(history.FHistory.Count(), 2);
  EXPECT_EQ(history.FHistory[1], "book/b.qlx#:10,20");
  history.FHistoryIndex = 0;
  main->LinkClicked(nullptr, "c.qlx", "book/a.qlx#top", "");
  EXPECT_EQ(history.FHistory[0], "book/a.qlx#top;screen");
}

// A back step hands its entry to the link road; the step itself is not recorded, and the
// flag is cleared once the link ran.
TEST_F(LinkClickFixture, HistoryStepsComeBackAsLinkClicks) {
  THistory& history = *main->FHistory;
  history.AddHistory("book", "a.qlx", "A", 1, "screen");
  history.AddHistory("book", "b.qlx", "B", 2, "screen");
  history.FuncNavigateBack(nullptr);
  EXPECT_EQ(main->FPendingLink, "book/a.qlx");
  EXPECT_EQ(main->FPendingTarget, "screen");
  EXPECT_TRUE(history.FFromHistory);
  history.AddHistory("book", "a.qlx", "A", 1, "screen");
  EXPECT_EQ(history.FHistory.Count(), 2);
  // Even a link that finds no browser to run in ends the step.
  main->ExecutePendingLink();
  EXPECT_FALSE(history.FFromHistory);
  history.FuncNavigateFrwd(nullptr);
  EXPECT_EQ(main->FPendingLink, "book/b.qlx");
  EXPECT_EQ(history.FHistoryIndex, 1);
}

}  // namespace
