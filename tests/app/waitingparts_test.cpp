// The program on the demonstration publication, offscreen: what its first paint does not
// show (the hidden sheets of the side tabs, the note and print windows) waits until that
// paint and the first page after it, and is there at once for whatever asks for it sooner:
// a look-up by name, a note command, a command that shows another sheet, a key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <functional>
#include <string>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/logging.h"
#include "document/vocabulary_document.h"
#include "layout/layoutpanes.h"
#include "platform/environment.h"
#include "shell/mainwindow.h"
#include "support/eventloop_qt.h"
#include "ui/imagebutton.h"

namespace {

using quilltest::Settle;

struct TAsker {
  const char* what;
  // Runs at the first paint, before anything else; its checks follow.
  std::function<void(TFQLV1Main&)> ask;
};

// Runs the demo to its first paint and hands the window to the case there.
void AtFirstPaint(const std::function<void(TFQLV1Main&)>& atPaint) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  context.FirstPainted = [&](TFQLV1Main& main) {
    atPaint(main);
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
}

QObject* Built(TFQLV1Main& main, const char* name) {
  // Qt's own search: it sees only what was built, never builds.
  return main.findChild<QObject*>(QString::fromLatin1(name));
}

TEST(ProgramWaitingParts, WhatThePaintDoesNotShowIsBuiltForWhoeverAsksFirst) {
  const TAsker askers[] = {
      {"a look-up of a note window's button",
       [](TFQLV1Main& main) {
         auto* button = dynamic_cast<TQLButton*>(main.FindComponentByRef("NAME:b_noteok"));
         ASSERT_NE(button, nullptr);
         EXPECT_EQ(button->window(), main.FNoteWindow.data());
       }},
      {"the note commands' pane",
       [](TFQLV1Main& main) {
         ILayoutNote* note = main.NotePane();
         ASSERT_NE(note, nullptr);
         EXPECT_EQ(dynamic_cast<QWidget*>(note)->window(), main.FNoteWindow.data());
       }},
      {"a command that shows the search sheet",
       [](TFQLV1Main& main) {
         main.Actions().RunAction(&main, "func_tabselect(NAME:tabs^s_search)");
         auto* edit = qobject_cast<QLineEdit*>(Built(main, "SEARCH_VOLLTEXT"));
         ASSERT_NE(edit, nullptr);
         EXPECT_TRUE(edit->isVisibleTo(&main));
       }},
      {"a key",
       [](TFQLV1Main& main) {
         // As the reader's keys come: to the control with the focus.
         QWidget* focused = QApplication::focusWidget();
         QWidget* target = focused && focused->window() == &main ? focused : &main;
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
         QApplication::sendEvent(target, &press);
       }},
      {"the paint's own follow-up",
       [](TFQLV1Main& main) { Settle([&] { return !main.LayoutWaiting(); }); }},
  };
  for (const TAsker& asker : askers) {
    SCOPED_TRACE(asker.what);
    bool reached = false;
    AtFirstPaint([&](TFQLV1Main& main) {
      reached = true;
      // The paint came first: the hidden parts wait.
      EXPECT_TRUE(main.LayoutWaiting());
      EXPECT_EQ(Built(main, "b_noteok"), nullptr);
      EXPECT_EQ(Built(main, "printselect"), nullptr);
      EXPECT_EQ(Built(main, "results"), nullptr);
      EXPECT_NE(Built(main, "toc"), nullptr);
      asker.ask(main);
      // Whatever asked, every part is there now, wired as at the first show.
      EXPECT_FALSE(main.LayoutWaiting());
      for (const char* name : {"b_noteok", "note", "printselect", "preview", "results", "history", "notes"})
        EXPECT_NE(Built(main, name), nullptr) << name;
      EXPECT_EQ(main.FControls.Panes.FSearchPanes.size(), 1u);
      EXPECT_EQ(main.FControls.Panes.FMarkPanes.size(), 4u);  // with the basket
      EXPECT_NE(main.FControls.Panes.FPrintSelectGroup, nullptr);
      // The preview window took the print range over.
      EXPECT_EQ(main.FControls.Panes.FPrintRange, nullptr);
      EXPECT_EQ(main.WaitingPaneWiring(), 0u);
    });
    EXPECT_TRUE(reached);
  }
}

// Notes whether the parts still waited when the first page was painted: the first paint
// of a centre pane that has been laid out.
class TPagePaintWatch : public QObject {
 public:
  explicit TPagePaintWatch(TFQLV1Main*& main) : main_(main) { qApp->installEventFilter(this); }
  ~TPagePaintWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !Painted) {
      const auto* box = dynamic_cast<TQLPaintBox*>(watched);
      if (box && box->Tag && box->Tag->Code == QLX_PANECENTER && box->LayoutCount > 0 && main_) {
        Painted = true;
        WaitingAtPage = main_->LayoutWaiting();
      }
    }
    return QObject::eventFilter(watched, event);
  }
  bool Painted = false;
  bool WaitingAtPage = false;

 private:
  TFQLV1Main*& main_;
};

// The page the reader came for does not wait for the hidden parts; they follow it unasked.
TEST(ProgramWaitingParts, TheFirstPageIsPaintedBeforeTheHiddenPartsAreBuilt) {
  TFQLV1Main* window = nullptr;
  TPagePaintWatch watch(window);
  bool built = false;
  AtFirstPaint([&](TFQLV1Main& main) {
    window = &main;
    EXPECT_TRUE(main.LayoutWaiting());
    built = Settle([&] { return watch.Painted && !main.LayoutWaiting(); }, 8000);
    window = nullptr;
  });
  EXPECT_TRUE(watch.Painted);
  EXPECT_TRUE(watch.WaitingAtPage);
  EXPECT_TRUE(built);
}

// A switch to the reading desk in English right after the first paint: the new layout's
// parts wait for its own paint and speak the language chosen.
TEST(ProgramWaitingParts, ALayoutSwitchAtTheFirstPaintBuildsTheNewLayoutsPartsInItsLanguage) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  std::string caption;
  bool switched = false;
  // From the main loop, as a reader's click would come: timers do not fire inside the
  // handler of the timer that reports the first paint.
  context.FirstPainted = [&](TFQLV1Main& main) {
    QMetaObject::invokeMethod(
        &main,
        [&] {
          // As a control of the layout runs it, follow-up and all.
          QObject control;
          control.setObjectName("switcher");
          if (TActionHandler handler = main.FActions.BindLayoutAction(
                  "switcher", "func_language(en|CALL:func_loadlayout(lesepult))"))
            handler(&control);
          switched = Settle([&] { return Built(main, "b_german") && main.isVisible() && !main.LayoutWaiting(); },
                            8000);
          if (auto* button = dynamic_cast<TQLButton*>(Built(main, "b_noteok"))) caption = button->Caption();
          main.close();
        },
        Qt::QueuedConnection);
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_TRUE(switched);
  EXPECT_EQ(caption, "Save");
}

}  // namespace
