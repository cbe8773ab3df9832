#include "core/busystrip.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/busystrip_headless.h"

namespace {

using std::chrono::milliseconds;

class Busy : public ::testing::Test {
 protected:
  void SetUp() override { SetBusyHost(&busy); }
  THeadlessBusyWindow& Window() {
    THeadlessBusyWindow* window = busy.Window();
    EXPECT_NE(window, nullptr);
    return *window;
  }

  THeadlessBusy busy;  // uninstalls itself and frees what is left
};

TEST_F(Busy, PhasesNestByCount) {
  BeginBusy(
      "Lade B\xFC"
      "cher",
      true);
  ASSERT_NE(BusyStrip(), nullptr);
  EXPECT_EQ(BusyStrip()->FCount, 1);
  EXPECT_TRUE(Window().shown);
  EXPECT_EQ(Window().caption,
            "Lade B\xFC"
            "cher");
  EXPECT_TRUE(Window().cancelVisible && Window().cancelEnabled);
  EXPECT_EQ(Window().colourTaken, 1);
  EXPECT_EQ(BusyPumpTime(), busy.Now());

  // The nested phase takes over text and Cancel state.
  BeginBusy("Suche", false);
  EXPECT_EQ(BusyStrip()->FCount, 2);
  EXPECT_EQ(busy.windowsMade, 1);
  EXPECT_EQ(BusyStrip()->FBaseText, "Suche");
  EXPECT_EQ(Window().caption, "Suche");
  EXPECT_FALSE(Window().cancelVisible);

  EndBusy();
  ASSERT_NE(BusyStrip(), nullptr);
  EXPECT_EQ(BusyStrip()->FCount, 1);
  EXPECT_EQ(BusyPumpTime(), BusyClock::time_point{});
  EXPECT_EQ(Window().caption, "Suche");  // the outer text does not come back

  EndBusy();
  EXPECT_EQ(BusyStrip(), nullptr);
  EXPECT_EQ(busy.windowsFreed, 1);
  EndBusy();  // no strip: nothing
  EXPECT_EQ(busy.windowsFreed, 1);
}

TEST_F(Busy, UpdateShowsProgressAfterTheBaseText) {
  UpdateBusy("Seite 1", true);  // no strip: nothing, not even the pump
  EXPECT_EQ(busy.pumps, 0);

  BeginBusy("Drucke ", false);
  int paints = Window().paints;
  UpdateBusy("Seite 3", false);
  EXPECT_EQ(Window().caption, "Drucke Seite 3");
  EXPECT_EQ(Window().paints, paints + 1);
  EXPECT_EQ(busy.pumps, 0);

  busy.Advance(milliseconds(20));
  UpdateBusy("", true);
  EXPECT_EQ(Window().caption, "Drucke Seite 3");
  EXPECT_EQ(busy.pumps, 1);
  EXPECT_EQ(BusyPumpTime(), busy.Now());
  EndBusy();
}

TEST_F(Busy, PollingProcessesMessagesAtMostEveryHalfSecond) {
  EXPECT_FALSE(BusyCancelled());  // no strip
  EXPECT_EQ(busy.polls, 0);

  BeginBusy("Suche", true);
  EXPECT_FALSE(BusyCancelled());
  busy.Advance(milliseconds(500));
  EXPECT_FALSE(BusyCancelled());
  EXPECT_EQ(busy.pumps, 0);
  busy.Advance(milliseconds(1));
  EXPECT_FALSE(BusyCancelled());
  EXPECT_EQ(busy.pumps, 1);
  EXPECT_EQ(BusyPumpTime(), busy.Now());
  EXPECT_FALSE(BusyCancelled());
  EXPECT_EQ(busy.pumps, 1);

  // After a nested phase ends there is no pump time: the next poll only starts the clock.
  BeginBusy("Index", true);
  EndBusy();
  busy.Advance(milliseconds(10000));
  EXPECT_FALSE(BusyCancelled());
  EXPECT_EQ(busy.pumps, 1);
  EXPECT_EQ(BusyPumpTime(), busy.Now());
  EndBusy();
}

TEST_F(Busy, CancelEndsEveryLevelAtTheNextEnd) {
  busy.pressCancelAtPoll = 3;
  BeginBusy("Buch", true);
  BeginBusy("Dokument", true);
  BeginBusy("Seite", true);
  EXPECT_FALSE(BusyCancelled());
  EXPECT_FALSE(BusyCancelled());
  EXPECT_TRUE(BusyCancelled());
  EXPECT_TRUE(BusyCancelled());
  EXPECT_FALSE(Window().cancelEnabled);
  EXPECT_EQ(BusyStrip()->FCount, 1);

  EndBusy();
  EXPECT_EQ(BusyStrip(), nullptr);
  EndBusy();
  EndBusy();
  EXPECT_EQ(busy.windowsFreed, 1);
  EXPECT_FALSE(BusyCancelled());
}

// As designed: a phase begun after Cancel enables the button again, so the outer loop
// never learns of the cancel.
TEST_F(Busy, NestedBeginAfterCancelEnablesTheButtonAgain) {
  BeginBusy("Suche", true);
  BusyStrip()->bCancelClick();
  BeginBusy("Buch 2", true);
  EXPECT_TRUE(Window().cancelEnabled);
  EXPECT_FALSE(BusyCancelled());
  EXPECT_EQ(BusyStrip()->FCount, 2);
  EndBusy();
  EndBusy();
  EXPECT_EQ(BusyStrip(), nullptr);
}

TEST_F(Busy, CancelPressedDuringThePumpCountsFromTheNextPoll) {
  BeginBusy("Suche", true);
  busy.duringPump = [] { BusyStrip()->bCancelClick(); };
  busy.Advance(milliseconds(501));
  EXPECT_FALSE(BusyCancelled());  // the button was read before the pump
  EXPECT_EQ(busy.pumps, 1);
  EXPECT_TRUE(BusyCancelled());
  EndBusy();
}

TEST_F(Busy, PhaseEndedByAHandlerDuringThePump) {
  BeginBusy("Suche", true);
  busy.duringPump = [] { EndBusy(); };
  busy.Advance(milliseconds(501));
  EXPECT_FALSE(BusyCancelled());
  EXPECT_EQ(BusyStrip(), nullptr);
  UpdateBusy("x", true);  // nothing left to update
  EXPECT_EQ(busy.pumps, 1);
}

TEST_F(Busy, ClickOnTheStripLetsItGoOnlyAfterCancel) {
  BeginBusy("Export", true);
  BusyStrip()->PBusyClick();
  ASSERT_NE(BusyStrip(), nullptr);
  EXPECT_TRUE(Window().shown);

  BusyStrip()->bCancelClick();
  THeadlessBusyWindow* released = busy.Window();
  BusyStrip()->PBusyClick();
  EXPECT_EQ(BusyStrip(), nullptr);
  EXPECT_FALSE(released->shown);
  EXPECT_EQ(busy.windowsFreed, 0);
  EXPECT_FALSE(BusyCancelled());  // no strip any more
  EndBusy();

  BeginBusy("Export 2", false);
  EXPECT_EQ(busy.windowsMade, 2);
  EXPECT_EQ(busy.windowsFreed, 1);  // the hidden one goes when a new phase begins
  EndBusy();
}

TEST_F(Busy, ShowAndHideForADialog) {
  HideBusyWindow();  // no strip: nothing
  BeginBusy("Drucke", false);
  HideBusyWindow();
  EXPECT_FALSE(Window().shown);
  ShowBusyWindow();
  EXPECT_TRUE(Window().shown);
  EndBusy();
}

// Transfers on other threads report progress; only the GUI thread touches the window,
// showing the last text reported when it next deals with the strip.
TEST_F(Busy, UpdatesFromOtherThreadsAreShownByTheGuiThread) {
  BeginBusy("Lade ", true);
  const int paints = Window().paints;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) {
        UpdateBusy(std::to_string(t * 1000 + i), false);
        EXPECT_FALSE(BusyCancelled());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Window().paints, paints);
  EXPECT_EQ(Window().caption, "Lade ");
  EXPECT_EQ(busy.pumps, 0);

  // The last report, whichever thread made it, is shown once; an empty one keeps it.
  UpdateBusy("", true);
  const std::string shown = Window().caption;
  EXPECT_TRUE(shown == "Lade 499" || shown == "Lade 1499" || shown == "Lade 2499" || shown == "Lade 3499") << shown;
  std::thread([] { UpdateBusy("", false); }).join();
  BusyCancelled();
  EXPECT_EQ(Window().caption, shown);

  // A cancel pressed on the strip is seen by the other threads too.
  Window().cancelEnabled = true;
  BusyStrip()->bCancelClick();
  bool seen = false;
  std::thread([&seen] { seen = BusyCancelled(); }).join();
  EXPECT_TRUE(seen);
  EndBusy();
}

TEST_F(Busy, ChangingTheHostFreesTheStrip) {
  BeginBusy("Lade", true);
  SetBusyHost(nullptr);
  EXPECT_EQ(BusyStrip(), nullptr);
  EXPECT_EQ(busy.windowsFreed, 1);

  // The built-in host keeps the state without a screen.
  BeginBusy("Lade", true);
  BusyStrip()->bCancelClick();
  EXPECT_TRUE(BusyCancelled());
  EndBusy();
  EXPECT_EQ(BusyStrip(), nullptr);
  EXPECT_EQ(busy.windowsMade, 1);
}

}  // namespace
