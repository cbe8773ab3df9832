/*
 * Records drawing on one canvas and replays it on another, comparing the plain-text call log that
 * the fixed-metrics canvas keeps. Entries are looked up by canvas and node together, so the same
 * node can hold a separate recording on each canvas. Words pile up as items of their node's entry,
 * while a shape keeps a single item. The last test covers hot regions, which are likewise held per
 * canvas and are either blanked by node or cleared as a whole.
 */
#include <gtest/gtest.h>

#include "document/domnode.h"
#include "renderer/displaylist.h"
#include "renderer/hotregions.h"
#include "support/fixedcanvas.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <stdexcept>

// Fixed metrics at 10 pt: characters 5 wide, TextHeight 15.

TEST(DisplayList, WordsReplayWhereAndHowTheyWereDrawnAlsoFarDown) {
  quilltest::FixedCanvas canvas;
  // Canvas colours carry red in the low byte, while the call log prints red first: a brush of
  // 0x00FFFF is logged as #ffff00.
  canvas.SetFontSize(10);
  canvas.SetFontColor(0x0000FF);
  canvas.SetBrushColor(0x00FFFF);
  tQLXDomNode node;
  TDisplayList list;
  tPATTRsize state;
  state.Caps = true;
  state.Underline = true;
  tQLTextInfo& entry = list.Entry(canvas, &node);
  // The position goes in as y, then x, so 100000 is the vertical one.
  list.RecordWordItem(entry, canvas, state, "abc", 100000, 7);  // beyond 16 bits

  const tQLTextInfo* found = list.Find(canvas, &node);
  ASSERT_EQ(found, &entry);
  ASSERT_EQ(found->Items.size(), 1u);
  const tQLWordInfo& item = found->Items[0];
  EXPECT_EQ(item.X, 7);
  EXPECT_EQ(item.Y, 100000);
  EXPECT_EQ(item.Width, 15);
  EXPECT_EQ(item.Height, 15);
  EXPECT_EQ(item.Flags, wfCaps | wfUnderline);
  EXPECT_EQ(item.BrushColor, 0x00FFFFu);
  EXPECT_EQ(list.Fonts()[static_cast<size_t>(item.FontIndex)].Color, 0x0000FFu);

  // Replayed selected, 99,960 pixels up: selection colours, capitals, the underline.
  quilltest::FixedCanvas screen;
  screen.SetTransparentText(true);
  // The offset is subtracted from y: 100000 - 99960 = 40. With a width of 3 * 5 = 15, the fill
  // spans 7,40 to 22,55. The last two arguments are the selection's text colour and background
  // colour, which replace the recorded font and brush colours.
  list.ReplayDisplayItem(*found, 0, screen, true, 99960, 0xFFFFFF, 0xFF0000);
  std::vector<std::string> selected = {"fill 7,40 22,55 #0000ff", "text 7,40 'ABC' 10 #ffffff",
                                       "line 7,53 22,53 #ffffff"};
  EXPECT_EQ(screen.Calls, selected);
  EXPECT_TRUE(screen.TransparentText()) << "the background mode is given back";
  EXPECT_EQ(screen.Font().Size, 8) << "the canvas font is given back";

  screen.Calls.clear();
  list.ReplayDisplayItem(*found, 0, screen, false, 0, 0xFFFFFF, 0xFF0000);
  EXPECT_EQ(screen.Calls.front(), "fill 7,100000 22,100015 #ffff00") << "unselected: the recorded brush";
  screen.Calls.clear();
  list.ReplayDisplayItem(*found, 5, screen, false, 0, 0, 0);
  EXPECT_TRUE(screen.Calls.empty()) << "an index past the items";
}

// A word that fails to draw is logged and lost alone: the node's next words still replay,
// and the canvas keeps its brush, font and background mode.
TEST(DisplayList, AWordThatFailsToReplayIsLoggedAndTheNextWordsReplay) {
  class TFailingCanvas : public quilltest::FixedCanvas {
   protected:
    void DrawText(int32_t x, int32_t y, std::string_view text) override {
      // The match is on capitals although "zwei" is recorded, because the caps flag is applied at
      // replay, before the text reaches the canvas. Throwing before the base call keeps the word
      // out of the call log.
      if (text == "ZWEI") throw std::runtime_error("kein Glyph");
      FixedCanvas::DrawText(x, y, text);
    }
  };
  quilltest::FixedCanvas canvas;
  canvas.SetFontSize(10);
  tQLXDomNode node;
  TDisplayList list;
  tPATTRsize state;
  state.Caps = true;
  tQLTextInfo& entry = list.Entry(canvas, &node);
  list.RecordWordItem(entry, canvas, state, "eins", 0, 0);
  list.RecordWordItem(entry, canvas, state, "zwei", 0, 25);
  list.RecordWordItem(entry, canvas, state, "drei", 0, 50);

  TFailingCanvas screen;
  screen.SetBrushColor(0x123456);
  screen.SetTransparentText(true);
  InitLogFiles(quilltest::TestFolder() + "replay.log", false);
  quilltest::LogCapture log;
  for (size_t i = 0; i < entry.Items.size(); ++i)
    EXPECT_NO_THROW(list.ReplayDisplayItem(entry, i, screen, true, 0, 0xFFFFFF, 0xFF0000));
  // The lines are copied out before the log state is reset, so the checks below don't depend on
  // it.
  const std::vector<std::string> lines = log.Lines();
  ResetLogStateForTests();
  std::vector<std::string> texts;
  // Cutting at the first quote drops the position and leaves text, size and colour, such as 'EINS'
  // 10 #ffffff.
  for (const std::string& call : screen.Calls)
    if (call.rfind("text ", 0) == 0) texts.push_back(call.substr(call.find('\'')));
  EXPECT_EQ(texts, (std::vector<std::string>{"'EINS' 10 #ffffff", "'DREI' 10 #ffffff"}));
  EXPECT_EQ(screen.BrushColor(), 0x123456u);
  EXPECT_TRUE(screen.TransparentText());
  EXPECT_EQ(screen.Font().Size, 8);
  bool logged = false;
  for (const std::string& line : lines)
    logged |= line.find("-ERROR:Exception in M_DrawUnicodeText:kein Glyph") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(DisplayList, FontTableKeysByLowerCaseNameSizeStyleAndColour) {
  TDisplayList list;
  TCanvasFont a;
  a.Name = "Arial";
  TCanvasFont b = a;
  b.Name = "ARIAL";
  TCanvasFont bold = a;
  bold.Style = fsBold | fsStrikeOut;
  // Names differing only in case share index 0; another style set takes the next free index.
  EXPECT_EQ(list.FontIndex(a), 0);
  EXPECT_EQ(list.FontIndex(b), 0);
  EXPECT_EQ(list.FontIndex(bold), 1);
  EXPECT_EQ(FontStyleLetters(fsBold | fsItalic | fsUnderline | fsStrikeOut), "fius");
}

TEST(DisplayList, ShapesKeepOnlyTheLastItemAndReplayOffset) {
  quilltest::FixedCanvas canvas;
  tQLXDomNode rule;
  TDisplayList list;
  canvas.SetPenColor(0x0000FF);
  list.RecordLineItem(&rule, canvas, 10, 50, 110, 50);
  // Recording the same node again replaces its line, but the bounds are merged: the right edge
  // stays 110 and the bottom grows from 50 to 60.
  list.RecordLineItem(&rule, canvas, 10, 60, 110, 60);
  const tQLTextInfo* entry = list.Find(canvas, &rule);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->Items.size(), 1u) << "a relayout leaves one line";
  EXPECT_EQ(entry->Kind, dkLine);
  EXPECT_EQ(entry->Bounds, (TRect{0, 0, 110, 60})) << "bounds start at the origin and only widen";

  tQLXDomNode box, frame, picture;
  canvas.SetBrushColor(0x00FF00);
  list.RecordFillRectItem(&box, canvas, {0, 100, 20, 120});
  list.RecordFrameRectItem(&frame, canvas, {5, 100, 25, 130});
  auto red = NewBitmap(2, 2, 0xFF0000);
  list.RecordBitmapItem(&picture, canvas, red.get(), {30, 100, 40, 110});

  quilltest::FixedCanvas screen;
  for (const tQLXDomNode* node : {&rule, &box, &frame})
    list.ReplayDisplayItem(*list.Find(canvas, node), 0, screen, false, 40, 0, 0);
  // Only y moves, so the fill from 100 to 120 lands at 60 to 80. The frame is logged in the brush
  // colour, not the pen colour.
  std::vector<std::string> expected = {"line 10,20 110,20 #ff0000", "fill 0,60 20,80 #00ff00",
                                       "frame 5,60 25,90 #00ff00"};
  EXPECT_EQ(screen.Calls, expected) << "every kind 40 pixels higher";

  list.ReplayDisplayItem(*list.Find(canvas, &picture), 0, screen, false, 40, 0, 0);
  EXPECT_EQ(screen.Calls.back(), "stretch 30,60 40,70 2x2");
  EXPECT_EQ(screen.LastPicturePixel, 0xFF0000u);
  // Inverting flips each colour channel, 0xFF0000 to 0x00FFFF. It must not touch the stored
  // picture, or a later unselected replay would show the inverted one.
  list.ReplayDisplayItem(*list.Find(canvas, &picture), 0, screen, true, 40, 0, 0);
  EXPECT_EQ(screen.LastPicturePixel, 0x00FFFFu) << "selected pictures are inverted";
  EXPECT_EQ(list.Find(canvas, &picture)->Picture->Pixel(0, 0), 0xFF0000u) << "the recording stays as it was";

  // A calc pass clears only its own canvas.
  quilltest::FixedCanvas other;
  // The box now has a recording on both canvases, so clearing one shows whether the other
  // survives.
  list.RecordFillRectItem(&box, other, {0, 0, 1, 1});
  list.Clear(canvas);
  EXPECT_EQ(list.Find(canvas, &box), nullptr);
  EXPECT_NE(list.Find(other, &box), nullptr);
}

TEST(HotRegions, AddedPerCanvasBlankedByNodeClearedPerCanvas) {
  quilltest::FixedCanvas pane, other;
  tQLXDomNode link, area;
  THotRegions regions;
  regions.AddHotRegion(pane, &link, {10, 20, 30, 40}, {}, false);
  const tLinkInfo circle = CircleLinkInfo(50, 60, 5);
  regions.AddHotRegion(pane, &area, {1, 2, 3, 4}, circle, true);
  regions.AddHotRegion(pane, &link, {30, 20, 50, 40}, {}, false);
  regions.AddHotRegion(other, &link, {0, 0, 5, 5}, {}, false);

  const auto& list = regions.Regions(pane);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Kind, 0);
  // A region added without link info takes the left top corner of its rectangle as its centre.
  EXPECT_EQ(list[0].CenterX, 10);
  EXPECT_EQ(list[0].CenterY, 20);
  EXPECT_EQ(list[1].Kind, 1);
  EXPECT_EQ(list[1].Rect, (TRect{0, 0, 0, 0}));
  EXPECT_EQ(list[1].Radius, 5);

  regions.RemoveHotRegions(pane, &link);
  // Blanked entries have a null node themselves, so a removal by null must not shrink the list
  // either.
  regions.RemoveHotRegions(pane, nullptr);
  ASSERT_EQ(regions.Regions(pane).size(), 3u) << "blanked entries keep their places";
  EXPECT_EQ(regions.Regions(pane)[0].Node, nullptr);
  EXPECT_EQ(regions.Regions(pane)[0].Rect, (TRect{-1, -1, -1, -1}));
  EXPECT_EQ(regions.Regions(pane)[1].Node, &area);
  EXPECT_EQ(regions.Regions(other)[0].Node, &link) << "other canvases keep theirs";

  // Unlike removal by node, this drops the entries themselves, so positions in this canvas's list
  // no longer hold.
  regions.Clear(pane);
  EXPECT_TRUE(regions.Regions(pane).empty());
  EXPECT_EQ(regions.Regions(other).size(), 1u);
}
