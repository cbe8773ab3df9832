/*
 * Drives a combo box with a drop-down list through synthetic key and mouse events and checks its
 * text, row index, popup geometry and the order of its events. The tests build on ComboOnWindow,
 * whose default list has banana at 2, blueberry 3, date 5, fig 6, kiwi 8 and lemon 9. Keys meant
 * for the open list go to the popup's strip panel, keys meant for the text field to the edit, and
 * the two paths are checked separately. The events vector collects dropdown, dropup, selected and
 * enter in the order they fire.
 */
#include "ui/treecombobox.h"

#include <gtest/gtest.h>

#include <QScreen>

#include "combofixtures.h"

namespace {

using combotest::ComboOnWindow;
using combotest::RowHeight;

// --- The drop-down's size and place --------------------------------------------------------

TEST(ComboBoxXDropDown, ShowsAtMostDropDownCountRowsAndAtLeastOne) {
  struct Case {
    int items;
    int dropDownCount;
    int popupListWidth;
    int rows;
    int width;
  };
  // Rows shown are the smaller of items and dropDownCount, but at least 1: 20 items with count 7
  // show 7, 3 items show 3, and count 0 still shows 1. A popupListWidth of 0 gives the default
  // width of 145, while 200 is taken as it is.
  const Case cases[] = {{20, 7, 0, 7, 145}, {3, 7, 0, 3, 145}, {20, 0, 0, 1, 145}, {20, 7, 200, 7, 200}};
  for (const Case& c : cases) {
    std::vector<std::string> rows;
    for (int i = 0; i < c.items; ++i) rows.push_back("row " + std::to_string(i));
    ComboOnWindow<> t(rows);
    t.combo->FDropDownCount = c.dropDownCount;
    t.combo->FPopupListWidth = c.popupListWidth;
    t.combo->DropDown();
    SCOPED_TRACE(c.items * 1000 + c.dropDownCount);
    ASSERT_TRUE(t.combo->DroppedDown());
    EXPECT_EQ(t.combo->FShownRowCount, c.rows);
    // The list sits one pixel inside the form at the left, right and top, so the form is one pixel
    // taller than the rows and the list two pixels narrower than the form.
    EXPECT_EQ(t.combo->ListView()->geometry(), QRect(1, 1, c.width - 2, c.rows * RowHeight));
    EXPECT_EQ(t.combo->DropDownForm()->size(), QSize(c.width, c.rows * RowHeight + 1));
    EXPECT_EQ(t.combo->StripPanel()->height(), 0);
    t.combo->CloseUp();
    EXPECT_EQ(t.combo->FShownRowCount, -1);
  }
}

TEST(ComboBoxXDropDown, OpensBelowOrAboveAndAlignsWithTheRightEdgeNearTheScreenEdge) {
  ComboOnWindow<> t;
  const QRect area = t.combo->screen()->availableGeometry();
  const int formHeight = 7 * RowHeight + 1;
  struct Case {
    const char* name;
    QPoint windowAt;
    bool rightAligned;
    bool above;
  };
  const Case cases[] = {
      {"room everywhere", area.topLeft() + QPoint(10, 10), false, false},
      {"near the right edge", QPoint(area.right() - 200, area.top() + 10), true, false},
      {"near the bottom edge", QPoint(area.left() + 10, area.bottom() - 60), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A narrow control under a wide list, so right alignment shows.
    t.combo->FPopupListWidth = 250;
    t.window.move(c.windowAt);
    // Lets the event loop handle the move, so that mapToGlobal below sees the window's new place.
    QTest::qWait(1);
    const QPoint corner = t.combo->mapToGlobal(QPoint(0, t.combo->height()));
    t.combo->DropDown();
    const QRect form = t.combo->DropDownForm()->geometry();
    // corner is the control's lower left point. Right-aligned, the 250 wide form ends where the
    // control ends, so its left is the control's right end less 250; above, its bottom meets the
    // control's top, one control height and one form height up.
    EXPECT_EQ(form.left(), c.rightAligned ? corner.x() + t.combo->width() - 250 : corner.x());
    EXPECT_EQ(form.top(), c.above ? corner.y() - t.combo->height() - formHeight : corner.y());
    t.combo->CloseUp();
  }
}

// --- Typing in the edit --------------------------------------------------------------------

TEST(ComboBoxXTyping, AFirstCharacterOpensTheListOnItsRowAndShowsOnce) {
  ComboOnWindow<> t;
  t.TrackTextChanges();
  t.Type("b");
  EXPECT_TRUE(t.combo->DroppedDown());
  EXPECT_EQ(t.combo->GetItemIndex(), 2);
  // The found row does not complete the text: one typed letter stays one letter in a drop-down
  // box.
  EXPECT_EQ(t.combo->GetText(), "b");
  EXPECT_EQ(t.events, (std::vector<std::string>{"dropdown"}));
  // The aids hand the found row to the apply hook and report the change.
  EXPECT_GE(t.textChanges, 1);
  EXPECT_EQ(t.applied.back(), "banana");
}

TEST(ComboBoxXTyping, CharactersTypedIntoTheOpenListReachTheEditAndMoveTheRow) {
  ComboOnWindow<> t;
  t.Type("ap");
  EXPECT_EQ(t.combo->GetText(), "ap");
  EXPECT_EQ(t.combo->GetItemIndex(), 0);
  t.Type("r");
  EXPECT_EQ(t.combo->GetText(), "apr");
  // The longer text moves the match on from row 0, which does not start with "apr".
  EXPECT_EQ(t.combo->GetItemIndex(), 1);
  EXPECT_TRUE(t.combo->DroppedDown());
  // A text no row starts with leaves the row where it was.
  t.Type("x");
  EXPECT_EQ(t.combo->GetText(), "aprx");
  EXPECT_EQ(t.combo->GetItemIndex(), 1);
}

TEST(ComboBoxXTyping, BackspaceOnOneCharacterSelectsNoRowAndCloses) {
  {
    SCOPED_TRACE("in the edit");
    ComboOnWindow<> t;
    t.combo->SetText("c");
    // Row 4 is selected by hand, so the -1 below comes from the backspace and not from a box that
    // never had a row.
    t.combo->ListView()->SetItemIndex(4);
    t.Backspace(t.combo->Edit());
    EXPECT_EQ(t.combo->GetText(), "");
    EXPECT_EQ(t.combo->GetItemIndex(), -1);
    EXPECT_FALSE(t.combo->DroppedDown());
  }
  {
    SCOPED_TRACE("in the open list");
    ComboOnWindow<> t;
    t.Type("c");
    ASSERT_TRUE(t.combo->DroppedDown());
    EXPECT_EQ(t.combo->GetItemIndex(), 4);
    t.Backspace(t.combo->StripPanel());
    EXPECT_EQ(t.combo->GetText(), "");
    EXPECT_EQ(t.combo->GetItemIndex(), -1);
    EXPECT_FALSE(t.combo->DroppedDown());
  }
}

TEST(ComboBoxXTyping, BackspaceInTheListFollowsTheSelectOnDeleteOption) {
  for (const char* option : {"1", "0"}) {
    SCOPED_TRACE(option);
    ComboOnWindow<> t;
    t.options["SCOMBOSELECTONDEL"] = option;
    int backspaces = 0;
    t.combo->OnBackspace = [&](QObject*) { ++backspaces; };
    t.Type("bl");
    EXPECT_EQ(t.combo->GetItemIndex(), 3);
    // The row moves back to the shorter text's only with the option on.
    t.combo->ListView()->SetItemIndex(9);
    // Row 9 starts with neither "bl" nor "b", which tells a row left alone (9) from one looked up
    // again for "b" (2).
    t.Backspace(t.combo->StripPanel());
    EXPECT_EQ(t.combo->GetText(), "b");
    EXPECT_TRUE(t.combo->DroppedDown());
    if (std::string(option) == "1") {
      EXPECT_EQ(t.combo->GetItemIndex(), 2);
    } else {
      EXPECT_EQ(t.combo->GetItemIndex(), 9);
      EXPECT_GE(backspaces, 1);
    }
  }
}

TEST(ComboBoxXTyping, BackspaceOnASelectionDeletesItOnceAndCloses) {
  ComboOnWindow<> t;
  t.combo->SetText("cherry");
  // Characters 2 to 4, "err", are selected. Deleting them once leaves "chy"; a second deletion for
  // the same key would take the "h" too and leave "cy".
  t.combo->Edit()->setSelection(2, 3);
  t.Backspace(t.combo->Edit());
  EXPECT_EQ(t.combo->GetText(), "chy");
  EXPECT_EQ(t.combo->GetItemIndex(), -1);
  EXPECT_FALSE(t.combo->DroppedDown());
}

TEST(ComboBoxXTyping, ReturnInTheEditFiresSelectedThenEnterKey) {
  ComboOnWindow<> t;
  t.combo->SetText("kiwi");
  t.Return(t.combo->Edit());
  // The list was never opened here, yet "dropup" fires first: Return goes through the closing
  // steps whether or not the list is open.
  EXPECT_EQ(t.events, (std::vector<std::string>{"dropup", "selected", "enter"}));
  EXPECT_EQ(t.combo->GetText(), "kiwi");
}

TEST(ComboBoxXTyping, ReturnInTheListTakesTheRowAndFiresSelectedOnly) {
  ComboOnWindow<> t;
  t.Type("gr");
  t.events.clear();
  t.Return(t.combo->StripPanel());
  // No "enter" follows: in the open list Return just chooses a row, so a handler for that event
  // does not act on the same key press.
  EXPECT_EQ(t.events, (std::vector<std::string>{"dropup", "selected"}));
  EXPECT_EQ(t.combo->GetText(), "grape");
  EXPECT_FALSE(t.combo->DroppedDown());
}

TEST(ComboBoxXTyping, EscapeInTheListClosesItAndTakesTheRowAsWell) {
  ComboOnWindow<> t;
  t.Type("fi");
  t.events.clear();
  ComboOnWindow<>::Key(t.combo->StripPanel(), Qt::Key_Escape, "\x1b");
  // Escape takes the row's text as Return does, but "selected" is missing, so an owner that
  // listens to that event alone does not learn of the new text.
  EXPECT_EQ(t.events, (std::vector<std::string>{"dropup"}));
  EXPECT_EQ(t.combo->GetText(), "fig");
  EXPECT_FALSE(t.combo->DroppedDown());
}

TEST(ComboBoxXTyping, CtrlKeysAndTheListTypingStyleLeaveTheListAndTextChangesAlone) {
  {
    SCOPED_TRACE("Ctrl+key");
    ComboOnWindow<> t;
    t.combo->SetText("da");
    t.TrackTextChanges();
    ComboOnWindow<>::Key(t.combo->Edit(), Qt::Key_V, "\x16", Qt::ControlModifier);
    EXPECT_FALSE(t.combo->DroppedDown());
    EXPECT_EQ(t.textChanges, 0);
    EXPECT_FALSE(t.combo->FCtrl);
  }
  {
    SCOPED_TRACE("typing style csDropDownList");
    ComboOnWindow<> t;
    // FEStyle alone is changed, not the box's style through SetStyle, so the edit still takes the
    // letters while the search and the opening are left out.
    t.combo->FEStyle = csDropDownList;
    t.TrackTextChanges();
    t.Type("ba");
    // With the cursor behind "ba" there is nothing to delete, so the text stays; the point is that
    // Delete neither opens the list nor counts as a change.
    ComboOnWindow<>::Key(t.combo->Edit(), Qt::Key_Delete);
    EXPECT_FALSE(t.combo->DroppedDown());
    EXPECT_EQ(t.textChanges, 0);
    EXPECT_EQ(t.combo->GetText(), "ba");
  }
}

TEST(ComboBoxXTyping, DeleteOnAnEmptyTextSelectsNoRowAndCloses) {
  ComboOnWindow<> t;
  t.combo->ListView()->SetItemIndex(3);
  t.combo->DropDown();
  // The key goes to the edit although the list is open: Delete with nothing to delete still drops
  // the selected row.
  ComboOnWindow<>::Key(t.combo->Edit(), Qt::Key_Delete);
  EXPECT_EQ(t.combo->GetItemIndex(), -1);
  EXPECT_FALSE(t.combo->DroppedDown());
}

// --- Arrow keys in the open list ---------------------------------------------------------

TEST(ComboBoxXListKeys, ArrowsMoveTheRowWithinTheListAndReportItsText) {
  ComboOnWindow<> t(std::vector<std::string>{"one", "two", "three"});
  t.TrackTextChanges();
  t.combo->DropDown();
  QWidget* list = t.combo->StripPanel();
  struct Step {
    int key;
    int row;
  };
  // No row: Down takes the first; Up on the first and Down on the last stay.
  const Step steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Up, 0},   {Qt::Key_Down, 1},
                        {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}};
  for (const Step& s : steps) {
    ComboOnWindow<>::Key(list, s.key);
    EXPECT_EQ(t.combo->GetItemIndex(), s.row);
  }
  // Six keys give four reports: the second (Up on row 0) and the fifth (Down on row 2) move
  // nothing and so report nothing.
  EXPECT_EQ(t.applied, (std::vector<std::string>{"one", "two", "three", "two"}));
  EXPECT_EQ(t.textChanges, 4);
  // The edit keeps its text until a row is taken.
  EXPECT_EQ(t.combo->GetText(), "");
  t.Return(list);
  EXPECT_EQ(t.combo->GetText(), "two");
}

// --- Mouse ---------------------------------------------------------------------------------

TEST(ComboBoxXMouse, TheButtonOpensTheListAndKeepsItsFlagsWhileHeld) {
  ComboOnWindow<> t;
  ComboOnWindow<>::Mouse(t.combo, QEvent::MouseButtonPress, t.ButtonCentre());
  EXPECT_TRUE(t.combo->DroppedDown());
  EXPECT_TRUE(t.combo->FButtonPressed);
  EXPECT_TRUE(t.combo->FMouseInButton);
  // The popup has the mouse now: moves and the release reach the button through it.
  QWidget* form = t.combo->DropDownForm();
  // The events are sent to the popup with positions in its own coordinates, so each point is
  // converted by way of the screen.
  auto toForm = [&](QPoint inCombo) { return form->mapFromGlobal(t.combo->mapToGlobal(inCombo)); };
  ComboOnWindow<>::Mouse(form, QEvent::MouseMove, toForm(QPoint(5, 5)));
  EXPECT_FALSE(t.combo->FMouseInButton);
  // Leaving the button with the mouse held clears just the hover flag; the press lasts until the
  // release.
  EXPECT_TRUE(t.combo->FButtonPressed);
  ComboOnWindow<>::Mouse(form, QEvent::MouseMove, toForm(t.ButtonCentre()));
  EXPECT_TRUE(t.combo->FMouseInButton);
  ComboOnWindow<>::Mouse(form, QEvent::MouseButtonRelease, toForm(t.ButtonCentre()));
  EXPECT_FALSE(t.combo->FButtonPressed);
  EXPECT_FALSE(t.combo->FMouseInButton);
  EXPECT_TRUE(t.combo->DroppedDown());
  // A press in the edit part of a drop-down box opens nothing.
  t.combo->CloseUp();
  ComboOnWindow<>::Mouse(t.combo, QEvent::MouseButtonPress, QPoint(1, 1));
  EXPECT_FALSE(t.combo->DroppedDown());
}

TEST(ComboBoxXMouse, AClickOnARowTakesItClosesAndFiresSelected) {
  ComboOnWindow<> t;
  t.combo->DropDown();
  QWidget* rows = t.combo->ListView()->PaintBox();
  const QPoint third(10, 2 * RowHeight + 4);
  t.events.clear();
  ComboOnWindow<>::Mouse(rows, QEvent::MouseButtonPress, third);
  EXPECT_TRUE(t.combo->DroppedDown());
  ComboOnWindow<>::Mouse(rows, QEvent::MouseButtonRelease, third);
  EXPECT_FALSE(t.combo->DroppedDown());
  EXPECT_EQ(t.combo->GetText(), "banana");
  EXPECT_EQ(t.combo->GetItemIndex(), 2);
  EXPECT_EQ(t.events, (std::vector<std::string>{"dropup", "selected"}));
}

TEST(ComboBoxXMouse, TheListClosedFromOutsideClosesAsIfClosedHere) {
  ComboOnWindow<> t;
  t.combo->SetText("fig");
  t.combo->DropDown();
  // Opening looks the current text up, so "fig" selects row 6 with no key typed.
  EXPECT_EQ(t.combo->GetItemIndex(), 6);
  t.combo->DropDownForm()->close();
  EXPECT_FALSE(t.combo->DroppedDown());
  EXPECT_EQ(t.combo->FShownRowCount, -1);
  EXPECT_EQ(t.events, (std::vector<std::string>{"dropdown", "dropup"}));
  // A press on the box's own button closes the list without opening it again.
  t.combo->DropDown();
  QWidget* form = t.combo->DropDownForm();
  ComboOnWindow<>::Mouse(form, QEvent::MouseButtonPress, form->mapFromGlobal(t.combo->mapToGlobal(t.ButtonCentre())));
  EXPECT_FALSE(t.combo->DroppedDown());
  // Qt replays the press that closes a popup to the widget beneath it unless this attribute is
  // set; the replay would reach the button and open the list again.
  EXPECT_TRUE(form->testAttribute(Qt::WA_NoMouseReplay));
  // Disabling closes an open list as well.
  t.combo->DropDown();
  t.combo->setEnabled(false);
  EXPECT_FALSE(t.combo->DroppedDown());
}

// --- Items, index and text -----------------------------------------------------------------

TEST(ComboBoxXItems, SetItemIndexTakesTheRowTextAndAnIndexOutsideTheListClearsIt) {
  ComboOnWindow<> t;
  t.combo->SetItemIndex(3);
  EXPECT_EQ(t.combo->GetText(), "blueberry");
  EXPECT_EQ(t.combo->GetItemIndex(), 3);
  // 10 is the first index past the end. Selecting row 3 again at the end of each round gives the
  // next one something to clear.
  for (int outside : {10, -1}) {
    t.combo->SetItemIndex(outside);
    EXPECT_EQ(t.combo->GetText(), "");
    EXPECT_EQ(t.combo->GetItemIndex(), -1);
    t.combo->SetItemIndex(3);
  }
  // While a drop-down box's list is open the index stays.
  t.combo->SetText("kiwi");
  t.combo->DropDown();
  t.combo->SetItemIndex(0);
  EXPECT_EQ(t.combo->GetText(), "kiwi");
  EXPECT_EQ(t.combo->GetItemIndex(), 8);
}

TEST(ComboBoxXItems, TheApplyHookMakesTheTextOfAChosenRow) {
  ComboOnWindow<> t;
  // The hook changes the text in place: "date" goes in and "[date]" is what the box shows.
  t.combo->OnApplyItem = [](QObject*, std::string& text) { text = "[" + text + "]"; };
  t.combo->SetItemIndex(5);
  EXPECT_EQ(t.combo->GetText(), "[date]");
}

TEST(ComboBoxXItems, AListOfTheOwnersMakingIsSizedAndWalkedThroughTheHooks) {
  // The box's own list is empty; count, texts and search come from the hooks, so a thousand rows
  // exist without being stored.
  ComboOnWindow<> t(std::vector<std::string>{});
  t.combo->OnGetItemCount = [](QObject*) { return 1000; };
  t.combo->OnGetItemText = [](QObject*, int32_t index, std::string&, std::string& text) {
    text = "entry " + std::to_string(index);
  };
  t.combo->OnFindItem = [](QObject*, const std::string& text) -> int32_t {
    // Inverse of the text hook: "entry 500" has its number from position 6 on and gives 500;
    // another prefix gives -1, no row.
    return text.rfind("entry ", 0) == 0 ? std::stoi(text.substr(6)) : -1;
  };
  t.combo->SetText("entry 500");
  t.combo->DropDown();
  EXPECT_EQ(t.combo->FShownRowCount, 7);
  EXPECT_EQ(t.combo->GetItemIndex(), 500);
  ComboOnWindow<>::Key(t.combo->StripPanel(), Qt::Key_Down);
  t.Return(t.combo->StripPanel());
  EXPECT_EQ(t.combo->GetText(), "entry 501");
}

TEST(ComboBoxXItems, TheListStyleKeepsTheListOnItsTextAndOwnerDrawStylesAreDropDown) {
  ComboOnWindow<> t;
  t.combo->SetStyle(csDropDownList);
  EXPECT_EQ(t.combo->Style(), csDropDownList);
  EXPECT_FALSE(t.combo->Edit()->isVisible());
  // With the list style a text is a search: "lem" finds row 9 and the box shows that row's full
  // text.
  t.combo->SetText("lem");
  EXPECT_EQ(t.combo->GetItemIndex(), 9);
  EXPECT_EQ(t.combo->GetText(), "lemon");
  // A press on the face opens the list.
  ComboOnWindow<>::Mouse(t.combo, QEvent::MouseButtonPress, QPoint(10, 10));
  EXPECT_TRUE(t.combo->DroppedDown());
  t.combo->CloseUp();
  t.combo->SetStyle(csSimple);
  // csSimple is ignored and the former style kept, whereas the owner-draw style below turns into
  // csDropDown.
  EXPECT_EQ(t.combo->Style(), csDropDownList);
  t.combo->SetStyle(csOwnerDrawVariable);
  EXPECT_EQ(t.combo->Style(), csDropDown);
  EXPECT_TRUE(t.combo->Edit()->isVisible());
}

TEST(ComboBoxXTyping, AListStyleBoxTakesKeysItselfAndShowsTheFoundRowsText) {
  ComboOnWindow<> t;
  t.combo->SetStyle(csDropDownList);
  t.Type("k");
  ASSERT_TRUE(t.combo->DroppedDown());
  EXPECT_EQ(t.combo->GetItemIndex(), 8);
  // The first key opens the list and leaves the text as typed; the completion begins with the next
  // key.
  EXPECT_EQ(t.combo->GetText(), "k");
  // Typed into the open list, the text becomes the row's.
  t.Type("i");
  EXPECT_EQ(t.combo->GetText(), "kiwi");
  t.Return(t.combo->StripPanel());
  EXPECT_FALSE(t.combo->DroppedDown());
  EXPECT_EQ(t.combo->GetText(), "kiwi");
}

TEST(ComboBoxXItems, SettingItemsCopiesTheirText) {
  ComboOnWindow<> t;
  TStringList other;
  other.Add("x");
  other.Add("y");
  t.combo->SetItems(other);
  EXPECT_EQ(t.combo->Items().Count(), 2);
  EXPECT_EQ(t.combo->Items()[1], "y");
  t.combo->SetButtonHint("eins,zwei");
  EXPECT_EQ(t.combo->ButtonHint(), "");
}

// --- Geometry ------------------------------------------------------------------------------

TEST(ComboBoxXGeometry, TheEditAndButtonSitInTheFrameAndTheHeightNeverFallsBelowTheEditHeight) {
  ComboOnWindow<> t;
  const int w = t.combo->width();
  const int h = t.combo->height();
  EXPECT_EQ(h, 21);
  // QRect from two points includes both, so the button is 17 pixels wide, from w - 19 to w - 3,
  // and the edit ends at w - 20, right beside it.
  EXPECT_EQ(t.combo->ButtonRect(), QRect(QPoint(w - 19, 2), QPoint(w - 3, h - 3)));
  EXPECT_EQ(t.combo->Edit()->geometry(), QRect(QPoint(3, 3), QPoint(w - 20, h - 3)));
  t.combo->resize(100, 4);
  EXPECT_EQ(t.combo->height(), t.combo->EditHeight());
  EXPECT_GT(t.combo->EditHeight(), 4);
}

TEST(ComboBoxXGeometry, ALargerFontRaisesTheHeight) {
  ComboOnWindow<> t;
  QFont font = t.combo->font();
  font.setPixelSize(30);
  t.combo->setFont(font);
  EXPECT_EQ(t.combo->height(), t.combo->EditHeight());
  EXPECT_GT(t.combo->height(), 30);
  EXPECT_EQ(t.combo->ButtonRect().bottom(), t.combo->height() - 3);
}

// --- The item editor -----------------------------------------------------------------------

TEST(ComboBoxXInplaceEdit, ReturnAcceptsEscapeCancelsAndLeavingCancels) {
  ComboOnWindow<> t;
  TCBXInplaceEdit* editor = t.combo->InplaceEdit();
  EXPECT_EQ(editor->parentWidget(), t.combo->ListView());
  EXPECT_TRUE(editor->isHidden());
  std::vector<bool> ends;
  editor->FOnEndEdit = [&](QObject*, bool cancel) { ends.push_back(cancel); };
  ComboOnWindow<>::Key(editor, Qt::Key_Return, "\r");
  ComboOnWindow<>::Key(editor, Qt::Key_Escape, "\x1b");
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(editor, &out);
  // One entry per ending, in the order sent: Return gives cancel false, Escape and the lost focus
  // give true.
  EXPECT_EQ(ends, (std::vector<bool>{false, true, true}));
  // Without close-on-deactivate nothing cancels.
  t.combo->FCloseOnDeactivate = false;
  ComboOnWindow<>::Key(editor, Qt::Key_Escape, "\x1b");
  EXPECT_EQ(ends.size(), 3u);
  // The handler refers to the local vector ends, which is destroyed before the box; Detach cuts
  // that link together with the owner.
  editor->Detach();
  EXPECT_EQ(editor->FOwner, nullptr);
  EXPECT_FALSE(editor->FOnEndEdit);
}

}  // namespace
