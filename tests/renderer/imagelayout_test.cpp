/*
 * Builds small document trees around IMAGE nodes, lays them out on a canvas that records its
 * calls, and checks sizes, positions, loads, clickable regions, buttons, players and log lines.
 * PicturePage wires a fake browser, the layout under test and the canvas together; its picture
 * loader answers from a map of names and sizes. A case sets attributes and options first, then
 * runs the passes in order, ending with the paint, and reads the recorded calls or the data the
 * layout left on the node. The printing cases call LayoutImage or LayoutNodes directly with a
 * hand-filled state, because they need a printer or a special line width.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "core/settings.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "platform/qlbitmap.h"
#include "renderer/browserlayout.h"
#include "renderer/pageobjects.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using quilltest::Element;
using quilltest::Text;

// Fixed metrics at 10 pt: characters 5 wide, TextHeight 15. The pane is 600 wide and 800
// high unless a case says otherwise.

namespace {

using TAttrs = std::initializer_list<std::pair<uint16_t, std::string>>;

// One page with a single centre pane. The loader lambda holds a pointer to this object, so a page
// has to stay where it was built; a copy would still look pictures up in the first page's book.
class PicturePage {
 public:
  // Width and height set the size against which percentage attributes are resolved: with the
  // defaults, a WIDTH of 50% becomes 300 and a HEIGHT of 25% becomes 200.
  explicit PicturePage(int32_t width = 600, int32_t height = 800) : layout(browser), width_(width) {
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, width, height};
    data->Height = height;
    pane->Data = std::move(data);
    TCanvasFont font;
    font.Size = 10;
    canvas.SetFont(font);
    // The book is searched when a picture is loaded, not when the page is built, so a test may add
    // entries up to its first layout pass. A name not in the book gives null, which stands for a
    // picture that does not exist.
    browser.pictureLoader = [this](const std::string& name) -> std::unique_ptr<TQLBitmap> {
      auto found = book.find(name);
      if (found == book.end()) return nullptr;
      // The one fill colour lets a test tell from a single pixel whether the picture itself or a
      // button painted over it reached the canvas.
      return NewBitmap(found->second.first, found->second.second, 0x336699);
    };
  }
  // A null parent means the pane. Only attributes are set here; the node gets its image data from
  // a later layout pass, so Data must not be asked before one has run.
  tQLXDomNode* Image(TAttrs attrs, tQLXDomNode* parent = nullptr) {
    tQLXDomNode* node = Element(parent ? parent : pane, QLX_IMAGE);
    for (const auto& [attr, value] : attrs) SetAttr(node->Attrs, attr, value);
    return node;
  }
  // Runs the two preparing passes and then the paint, in the order the layout depends on: the
  // paint uses what the earlier passes loaded and measured.
  void Layout(bool printing = false) {
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, width_, printing);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, width_, printing);
    // Cleared just before the paint, so that Drawn reports what the last pass drew and nothing
    // left over from the preparing passes.
    canvas.Calls.clear();
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, width_, printing);
  }
  // Returns the recorded calls that begin with the given word, in drawing order. Searching
  // backwards from position 0 can match only at the start of the call, so a word inside a drawn
  // text does not count.
  std::vector<std::string> Drawn(const char* kind) const {
    std::vector<std::string> calls;
    for (const std::string& call : canvas.Calls)
      if (call.rfind(kind, 0) == 0) calls.push_back(call);
    return calls;
  }
  static TQLXImageData& Data(tQLXDomNode* node) {
    auto* data = NodeData<TQLXImageData>(node);
    EXPECT_NE(data, nullptr);
    return *data;
  }

  quilltest::FakeBrowser browser;
  // Has to stay declared after browser: members are built in declaration order, and the layout is
  // constructed from the browser.
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  // Not owned here; the node belongs to root and lives as long as the page.
  tQLXDomNode* pane;
  std::map<std::string, std::pair<int, int>> book{{"a.bmp", {200, 100}}, {"small.bmp", {8, 12}}};

 private:
  int32_t width_;
};

// Checks the measured size and the drawn size against each other's expectation. Zoom acts on given
// sizes only: 40 x 21 at 150 becomes 60 x 31.5, rounded to 60 x 32. A letter picture follows the
// font instead: 8 x 12 at factor 2 gives 16 x 24, and at 1.25 it gives 10 x 15.
TEST(Images, SizeFromAttributesPercentZoomAndLetter) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, std::string>> attrs;
    int32_t zoom;
    int32_t fontSize;
    int32_t width, height;
  } cases[] = {
      {"natural size", {{QLXA_SRC, "a.bmp"}}, 0, 10, 200, 100},
      {"pixels as given", {{QLXA_SRC, "a.bmp"}, {QLXA_WIDTH, "48"}, {QLXA_HEIGHT, "30"}}, 0, 10, 48, 30},
      // 600 x 50 / 100 = 300; round(300 x 100 / 200) = 150.
      {"half the pane's width", {{QLXA_SRC, "a.bmp"}, {QLXA_WIDTH, "50%"}}, 0, 10, 300, 150},
      // 800 x 25 / 100 = 200; round(200 x 200 / 100) = 400.
      {"a quarter of the pane's height", {{QLXA_SRC, "a.bmp"}, {QLXA_HEIGHT, "25%"}}, 0, 10, 400, 200},
      {"zoom 150", {{QLXA_SRC, "a.bmp"}, {QLXA_WIDTH, "40"}, {QLXA_HEIGHT, "21"}}, 150, 10, 60, 32},  // 31.5 -> 32
      // Without a size there is nothing to zoom: the bitmap's own size.
      {"zoom without a size", {{QLXA_SRC, "a.bmp"}}, 150, 10, 200, 100},
      // |20| / 10 = 2.
      {"letter size 10 in 20 pt",
       {{QLXA_SRC, "small.bmp"}, {QLXA_LETTER, "yes"}, {QLXA_LETTERSIZE, "10"}, {QLXA_WIDTH, "8"}, {QLXA_HEIGHT, "12"}},
       0,
       20,
       16,
       24},
      // Without a letter size: TextHeight 15 / 12 = 1.25.
      {"letter scaled to the row",
       {{QLXA_SRC, "small.bmp"}, {QLXA_LETTER, "yes"}, {QLXA_WIDTH, "8"}, {QLXA_HEIGHT, "12"}},
       0,
       10,
       10,
       15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PicturePage page;
    TCanvasFont font;
    font.Size = c.fontSize;
    // Replaces the 10 point font of the constructor; it must be in place before Layout, because
    // letter pictures take their factor from the canvas font.
    page.canvas.SetFont(font);
    page.layout.PictureZoom = c.zoom;
    tQLXDomNode* image = page.Image({});
    // Set one by one because the cases keep their attributes in a vector, and Image accepts only
    // an initializer list.
    for (const auto& [attr, value] : c.attrs) SetAttr(image->Attrs, attr, value);
    page.Layout();
    EXPECT_EQ(PicturePage::Data(image).Width, c.width);
    EXPECT_EQ(PicturePage::Data(image).Height, c.height);
    ASSERT_EQ(page.Drawn("draw").size(), 1u);
    // Looks for the size anywhere in the call, so the position is left to the placement test
    // below.
    EXPECT_NE(page.Drawn("draw")[0].find(std::to_string(c.width) + "x" + std::to_string(c.height)), std::string::npos)
        << page.Drawn("draw")[0];
  }
}

// A small picture shown very large: only the part on the canvas is scaled and drawn, and the
// display list keeps the picture at its own size (its replay scales it into the box).
TEST(Images, AHugeStretchPaintsOnlyTheVisiblePart) {
  const struct {
    const char* what;
    // An initializer list does not own its pairs. These live as long as cases because the array is
    // brace-initialised in place; a copy that outlived cases would refer to dead storage.
    TAttrs attrs;
    const char* drawn;
  } cases[] = {
      {"from the corner", {{QLXA_SRC, "small.bmp"}, {QLXA_WIDTH, "20000"}, {QLXA_HEIGHT, "20000"}}, "draw 0,0 600x800"},
      {"placed inside the view",
       {{QLXA_SRC, "small.bmp"}, {QLXA_WIDTH, "20000"}, {QLXA_HEIGHT, "20000"}, {QLXA_LEFT, "100"}, {QLXA_TOP, "50"}},
       "draw 100,50 500x750"},
      {"at the attribute's limit", {{QLXA_SRC, "small.bmp"}, {QLXA_WIDTH, "2147483647"}, {QLXA_HEIGHT, "3"}},
       "draw 0,0 600x3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PicturePage page;
    // The clip rectangle is what bounds the painted part. With the box at 100,50 there remain 600
    // - 100 = 500 by 800 - 50 = 750 to draw out of 20000 x 20000.
    page.canvas.SetClipRect({0, 0, 600, 800});
    tQLXDomNode* image = page.Image(c.attrs);
    page.Layout();
    EXPECT_EQ(page.Drawn("draw"), std::vector<std::string>{c.drawn});
    // Shows that the clipped piece still holds the picture's own colour after scaling.
    EXPECT_EQ(page.canvas.LastPicturePixel, 0x336699u);
    const tQLTextInfo* entry = page.layout.DisplayList.Find(page.canvas, image);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->Picture, nullptr);
    // The stored picture keeps its 8 pixels while the item beside it carries the full laid-out
    // width, so a picture of 20000 x 20000 is never kept in the list.
    EXPECT_EQ(entry->Picture->Width(), 8);
    EXPECT_EQ(entry->Items.front().Width, PicturePage::Data(image).Width);
  }
}

// HSPACE widens the room a picture takes, not the picture. The extra 10 all lie to its right here:
// a right float starts at 400 - 50 = 350 and ends at 390, and text beside a picture at 0 starts at
// 50, not 40.
TEST(Images, PlacedByAlignmentFixedPositionAndWrap) {
  // a.bmp at 40 x 20 with HSPACE 5: outer width 50, outer height 20. Pane 400 wide.
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, std::string>> attrs;
    const char* before;  // text before the picture, or null
    const char* picture;
    const char* after;  // the first text drawn after the picture, or null
  } cases[] = {
      {"in the flow", {}, nullptr, "draw 0,0 40x20", "text 50,"},
      {"left float, text beside", {{QLXA_ALIGN, "left"}}, nullptr, "draw 0,0 40x20", "text 50,"},
      {"right float", {{QLXA_ALIGN, "right"}}, nullptr, "draw 350,0 40x20", nullptr},
      // (400 - 50) div 2 = 175.
      {"centred", {{QLXA_ALIGN, "center"}}, nullptr, "draw 175,0 40x20", nullptr},
      {"fixed left and top", {{QLXA_LEFT, "30"}, {QLXA_TOP, "70"}}, nullptr, "draw 30,70 40x20", nullptr},
      // 72 characters: 360 wide, 360 + 50 > 400; the picture goes to the next row at y 15.
      {"wraps past the row's end",
       {},
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
       "draw 0,15 40x20",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PicturePage page(400);
    if (c.before) Text(page.pane, c.before);
    tQLXDomNode* image = page.Image({{QLXA_SRC, "a.bmp"}, {QLXA_WIDTH, "40"}, {QLXA_HEIGHT, "20"}, {QLXA_HSPACE, "5"}});
    for (const auto& [attr, value] : c.attrs) SetAttr(image->Attrs, attr, value);
    if (c.after) Text(page.pane, "beside");
    page.Layout();
    ASSERT_EQ(page.Drawn("draw").size(), 1u);
    // Only as much of the call as the case spells out is compared.
    EXPECT_EQ(page.Drawn("draw")[0].substr(0, std::string(c.picture).size()), c.picture) << page.Drawn("draw")[0];
    if (c.after) {
      std::vector<std::string> texts = page.Drawn("text");
      ASSERT_FALSE(texts.empty());
      // The cases that check text have none before the picture, so the last text drawn is
      // "beside". The expected string ends at the comma, which leaves the y position unchecked.
      EXPECT_EQ(texts.back().substr(0, std::string(c.after).size()), c.after) << texts.back();
    }
  }
}

// The WIDTH of 40 must not reserve space when the bitmap is missing: the following text starts at
// x 0. The node still gets image data, only with a null Bitmap.
TEST(Images, MissingPictureTakesNoRoomAndDrawsNothing) {
  PicturePage page;
  tQLXDomNode* image = page.Image({{QLXA_SRC, "gone.bmp"}, {QLXA_WIDTH, "40"}});
  Text(page.pane, "after");
  page.Layout();
  EXPECT_EQ(PicturePage::Data(image).Bitmap, nullptr);
  EXPECT_TRUE(page.Drawn("draw").empty());
  ASSERT_EQ(page.Drawn("text").size(), 1u);
  EXPECT_EQ(page.Drawn("text")[0].rfind("text 0,", 0), 0u) << page.Drawn("text")[0];
}

// The load is shared but the bitmap is not. Two spellings of one name cause a single request to
// the browser, yet each node holds a separate object, so changing one node's bitmap leaves the
// other's alone.
TEST(Images, OneLoadPerSourceWhateverItsCaseAndEachNodeItsOwnCopy) {
  PicturePage page;
  tQLXDomNode* first = page.Image({{QLXA_SRC, "a.bmp"}});
  tQLXDomNode* second = page.Image({{QLXA_SRC, "A.BMP"}});
  page.layout.DocumentPathPrefix = "";
  page.Layout();
  EXPECT_EQ(page.browser.loadedPictures, std::vector<std::string>{"a.bmp"});
  ASSERT_NE(PicturePage::Data(first).Bitmap, nullptr);
  ASSERT_NE(PicturePage::Data(second).Bitmap, nullptr);
  EXPECT_NE(PicturePage::Data(first).Bitmap.get(), PicturePage::Data(second).Bitmap.get());
  EXPECT_EQ(page.Drawn("draw").size(), 2u);
}

TEST(Images, TheBookIsAskedWithTheDocumentPathPrefix) {
  PicturePage page;
  // The plain "a.bmp" stays in the book at 200 wide, so a width of 30 can only come from the
  // prefixed name.
  page.book["docs/a.bmp"] = {30, 10};
  page.layout.DocumentPathPrefix = "docs/";
  tQLXDomNode* image = page.Image({{QLXA_SRC, "a.bmp"}});
  page.Layout();
  EXPECT_EQ(PicturePage::Data(image).Width, 30);
}

TEST(Images, PrintVariantsByArea) {
  struct Case {
    const char* list;
    bool small;
    const char* chosen;
  } cases[] = {
      {"small.bmp,a.bmp", false, "a.bmp"},
      {"small.bmp,a.bmp", true, "small.bmp"},
      {"a.bmp, same.bmp", false, "a.bmp"},  // equal areas: the earlier
      {"same.bmp,a.bmp", true, "same.bmp"},
      {"gone.bmp,small.bmp", false, "small.bmp"},
      {"gone.bmp", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    PicturePage page;
    page.book["same.bmp"] = {100, 200};
    page.layout.PrintSmallImages = c.small;
    EXPECT_EQ(page.layout.ChooseImageVariant(c.list), c.chosen);
  }
}

TEST(Images, PrintingTakesThePrintVariantAndTheScreenTheSource) {
  for (bool printing : {false, true}) {
    PicturePage page;
    tQLXDomNode* image = page.Image({{QLXA_SRC, "small.bmp"}, {QLXA_SRC_PRINT, "a.bmp,small.bmp"}});
    // The first preparing pass is enough here, as it already picks the source and loads the
    // bitmap.
    page.layout.RenderPaintBox(page.canvas, page.pane, false, true, nullptr, 600, printing);
    // With PrintSmallImages left alone, the larger picture of the print list is taken, although it
    // is named first and the smaller one is also available.
    EXPECT_EQ(PicturePage::Data(image).Source, printing ? "a.bmp" : "small.bmp");
    ASSERT_NE(PicturePage::Data(image).Bitmap, nullptr);
    EXPECT_EQ(PicturePage::Data(image).Bitmap->Width(), printing ? 200 : 8);
  }
}

TEST(Images, VideosGetNoPicture) {
  for (const char* source : {"film.MPG", "clip.avi", "dir/x.mpeg"}) {
    PicturePage page;
    // The book could supply a picture under this name, so an empty load list shows that the layout
    // did not even ask. The mixed-case "film.MPG" checks that the ending is recognised whatever
    // its case.
    page.book[source] = {10, 10};
    tQLXDomNode* image = page.Image({{QLXA_SRC, source}});
    page.Layout();
    EXPECT_EQ(PicturePage::Data(image).Bitmap, nullptr) << source;
    EXPECT_TRUE(page.browser.loadedPictures.empty()) << source;
  }
}

// A plain picture registers nothing; a big picture makes the image itself clickable, and a
// surrounding link adds a region of its own over the same rectangle. That rectangle is the
// picture's box: 10 + 200 = 210 and 20 + 100 = 120.
TEST(Images, HintOrBigPictureAndLinksMakeClickableRegions) {
  struct Case {
    const char* what;
    bool big;
    bool inLink;
    std::vector<uint16_t> regionCodes;
  } cases[] = {
      {"plain picture", false, false, {}},
      {"with a big picture", true, false, {QLX_IMAGE}},
      {"inside a link", false, true, {QLX_LINK}},
      {"both", true, true, {QLX_LINK, QLX_IMAGE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PicturePage page;
    tQLXDomNode* parent = c.inLink ? Element(page.pane, QLX_LINK, {{QLXA_REF, "x.qlx"}}) : page.pane;
    page.Image({{QLXA_SRC, "a.bmp"}, {QLXA_LEFT, "10"}, {QLXA_TOP, "20"}}, parent);
    if (c.big) SetAttr(parent->Children.back()->Attrs, QLXA_SRC_BIG, "big.bmp");
    page.Layout();
    // A second paint over the same regions: if the image were registered anew each time, its code
    // would turn up twice in the list and the comparison would fail.
    page.layout.RenderPaintBox(page.canvas, page.pane, false, false, nullptr, 600, false);  // a repaint
    std::vector<uint16_t> codes;
    for (const THotRegion& region : page.layout.HotRegions.Regions(page.canvas)) {
      if (!region.Node || (region.Node->Code != QLX_IMAGE && region.Node->Code != QLX_LINK)) continue;
      if (region.Node->Code == QLX_LINK && region.Rect.Left != 10) continue;  // the link text's own region
      // The link may be registered again with every repaint; the picture only once.
      if (region.Node->Code == QLX_LINK && std::count(codes.begin(), codes.end(), QLX_LINK)) continue;
      codes.push_back(region.Node->Code);
      EXPECT_EQ(region.Rect.Left, 10);
      EXPECT_EQ(region.Rect.Top, 20);
      EXPECT_EQ(region.Rect.Right, 210);
      EXPECT_EQ(region.Rect.Bottom, 120);
    }
    // Makes the result independent of the order of registration. The expected lists therefore have
    // to be written in ascending order of the node codes.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, c.regionCodes);
  }
}

// A picture file as the disk holds it.
void WriteBmp(const std::filesystem::path& path, int width, int height) {
  std::unique_ptr<TQLBitmap> bitmap = NewBitmap(width, height, 0xFF0000);
  std::vector<uint8_t> bytes;
  // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
  // without the file and fails at the expected width.
  ASSERT_TRUE(EncodePicture(*bitmap, TPictureFormat::Bmp, bytes, nullptr));
  // Binary mode keeps the stream from translating bytes that look like line ends, which would
  // damage the picture on Windows.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The book knows none of these names, so a bitmap can come only from disk. Every file has its own
// width, 7, 9 or 5, so the result tells which one was read. Paths that leave the Symbols folder
// through ".." must load nothing, even though they begin inside it.
TEST(Images, FilesOnlyFromTheSymbolsAndLayoutFolders) {
  const std::filesystem::path base = std::filesystem::temp_directory_path() / "quill_image_sources";
  // Clears what an interrupted earlier run may have left, so that the folder contents are exactly
  // those written below.
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base / "Symbols");
  std::filesystem::create_directories(base / "layout");
  std::filesystem::create_directories(base / "elsewhere");
  WriteBmp(base / "Symbols" / "sym.bmp", 7, 3);
  WriteBmp(base / "layout" / "lay.bmp", 9, 4);
  WriteBmp(base / "elsewhere" / "secret.bmp", 5, 5);
  // LayoutImageDir is shared by the whole test program and is put back at the end. The loop uses
  // no ASSERT itself, because an early return would skip that step and the removal of the folder.
  const std::string savedLayoutDir = LayoutImageDir;
  LayoutImageDir = (base / "layout").string() + "/";
  struct Case {
    std::string source;
    int width;  // 0: not loaded
  } cases[] = {
      {(base / "Symbols" / "sym.bmp").string(), 7},
      {"C:/Program/Symbols/sym.bmp", 7},  // cut before "symbols\"
      {"pictures/lay.bmp", 9},            // the layout folder holds the bare name
      {(base / "elsewhere" / "secret.bmp").string(), 0},
      {(base / "Symbols" / ".." / "elsewhere" / "secret.bmp").string(), 0},
      {"Symbols/../elsewhere/secret.bmp", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    PicturePage page;
    page.layout.Context.SymbolsDir = (base / "Symbols").string() + "/";
    tQLXDomNode* image = page.Image({{QLXA_SRC, c.source}});
    page.Layout();
    const TQLBitmap* bitmap = PicturePage::Data(image).Bitmap.get();
    // A null bitmap counts as width 0, matching the mark for "not loaded" in the cases.
    EXPECT_EQ(bitmap ? bitmap->Width() : 0, c.width);
  }
  LayoutImageDir = savedLayoutDir;
  std::filesystem::remove_all(base);
}

}  // namespace

namespace {

// Without a block before it, the picture lies directly in the pane and adds only its 48. Inside a
// paragraph the block's extra 2 counts too, so "next" starts at 17 + 48 + 2 = 67.
TEST(Images, AParagraphAfterAPictureStartsBelowIt) {
  // A block is 2 higher than its rows: "head" takes 17, its own paragraph 48 + 2.
  for (bool blockBefore : {false, true}) {
    SCOPED_TRACE(blockBefore);
    PicturePage page;
    tQLXDomNode* parent = page.pane;
    if (blockBefore) {
      Text(Element(page.pane, QLX_P), "head");
      parent = Element(page.pane, QLX_P);
    }
    page.Image({{QLXA_SRC, "a.bmp"}, {QLXA_WIDTH, "48"}, {QLXA_HEIGHT, "48"}}, parent);
    Text(Element(page.pane, QLX_P), "next");
    page.Layout();
    // One text row of 15 plus the 2 of its block.
    const int32_t top = blockBefore ? 17 : 0;
    ASSERT_EQ(page.Drawn("draw").size(), 1u);
    EXPECT_EQ(page.Drawn("draw")[0], "draw 0," + std::to_string(top) + " 48x48");
    std::vector<std::string> texts = page.Drawn("text");
    ASSERT_FALSE(texts.empty());
    const int32_t next = blockBefore ? top + 48 + 2 : 48;
    EXPECT_EQ(texts.back().rfind("text 0," + std::to_string(next) + " 'next'", 0), 0u) << texts.back();
  }
}

}  // namespace

// --- Picture buttons, pictures scaled with the text of a printed table, videos -----------------

namespace {

// Four different colours, none of them that of the test picture, so a pixel tells which button was
// painted there.
constexpr uint32_t kSaveColour = 0x00FF00, kCopyColour = 0xFFFF00, kPrintColour = 0x0000FF, kInfoColour = 0xFF00FF;

// The slots are ordered save, copy, print, info, while on screen print stands before copy. Without
// the print picture slot 2 stays null, and copy moves into the free place.
void GiveButtons(TQLBrowserLayout& layout, bool withPrint) {
  layout.ImageButtonPictures[0] = NewBitmap(16, 12, kSaveColour);
  layout.ImageButtonPictures[1] = NewBitmap(16, 12, kCopyColour);
  if (withPrint) layout.ImageButtonPictures[2] = NewBitmap(16, 12, kPrintColour);
  layout.ImageButtonPictures[3] = NewBitmap(16, 12, kInfoColour);
}

}  // namespace

// Each button is 16 x 12 and they stand side by side from the picture's corner: 10 to 26, 26 to
// 42, 42 to 58 and, inside a link, 58 to 74. A button that is not shown must leave an empty
// rectangle.
TEST(ImageButtons, DrawnOverThePictureUnderThePointerWithTheirRectangles) {
  const TRect none{};
  struct Case {
    const char* what;
    bool option, controls, inLink, withPrint, stretched;
    std::pair<int32_t, int32_t> pointer;
    TRect save, print, copy, info;
  } cases[] = {
      {"three buttons", true, true, false, true, false, {50, 50}, {10, 20, 26, 32}, {26, 20, 42, 32}, {42, 20, 58, 32}, none},
      {"inside a link four", true, true, true, true, false, {50, 50}, {10, 20, 26, 32}, {26, 20, 42, 32},
       {42, 20, 58, 32}, {58, 20, 74, 32}},
      {"no print picture: copy moves left", true, true, false, false, false, {50, 50}, {10, 20, 26, 32}, none,
       {26, 20, 42, 32}, none},
      {"option off", false, true, false, true, false, {50, 50}, none, none, none, none},
      {"no CONTROLS", true, false, false, true, false, {50, 50}, none, none, none, none},
      {"pointer outside", true, true, false, true, false, {300, 50}, none, none, none, none},
      {"stretched picture", true, true, false, true, true, {50, 50}, none, none, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PicturePage page;
    page.layout.ImageButtons = c.option;
    GiveButtons(page.layout, c.withPrint);
    page.browser.pointer = c.pointer;
    tQLXDomNode* parent = c.inLink ? Element(page.pane, QLX_LINK, {{QLXA_REF, "x.qlx"}}) : page.pane;
    tQLXDomNode* image = page.Image({{QLXA_SRC, "a.bmp"}, {QLXA_LEFT, "10"}, {QLXA_TOP, "20"}}, parent);
    if (c.controls) SetAttr(image->Attrs, QLXA_CONTROLS, "yes");
    // Half the natural width of 200 makes the picture a stretched one, which gets neither buttons
    // nor the MouseOver mark.
    if (c.stretched) SetAttr(image->Attrs, QLXA_WIDTH, "100");
    page.Layout();
    const TQLXImageData& data = PicturePage::Data(image);
    EXPECT_EQ(data.SaveButton, c.save);
    EXPECT_EQ(data.PrintButton, c.print);
    EXPECT_EQ(data.CopyButton, c.copy);
    EXPECT_EQ(data.InfoButton, c.info);
    // Set for a picture with CONTROLS under the pointer, painted at its size, whatever the option.
    EXPECT_EQ(data.MouseOver, c.controls && !c.stretched && c.pointer.first < 210);
    // The painted copy carries the buttons from its top left corner; the cached picture none.
    EXPECT_EQ(page.canvas.LastPicturePixel, c.save.Empty() ? 0x336699u : kSaveColour);
    EXPECT_EQ(data.Bitmap->Pixel(0, 0), 0x336699u);
  }
}

// The buttons' pictures are read when the buttons are first drawn, once: a page laid out
// without the pointer over a picture reads none.
TEST(ImageButtons, ThePicturesAreReadWhenFirstDrawnAndOnce) {
  PicturePage page;
  page.layout.ImageButtons = true;
  int reads = 0;
  // Fills only the save slot. The three slots left null must not be taken as a sign that the
  // pictures are still to be read, or the second paint would call this again.
  page.layout.LoadImageButtonPictures = [&reads](std::array<std::unique_ptr<TQLBitmap>, 4>& pictures) {
    ++reads;
    pictures[0] = NewBitmap(16, 12, kSaveColour);
  };
  tQLXDomNode* image = page.Image({{QLXA_SRC, "a.bmp"}, {QLXA_CONTROLS, "yes"}, {QLXA_LEFT, "10"}, {QLXA_TOP, "20"}});
  page.Layout();
  // No pointer position has been set yet, so a complete layout and paint has had no reason to
  // fetch the pictures.
  EXPECT_EQ(reads, 0);
  page.browser.pointer = {{50, 50}};
  for (int paint = 0; paint < 2; ++paint) {
    page.layout.RenderPaintBox(page.canvas, page.pane, false, false, nullptr, 600, false);
    EXPECT_EQ(PicturePage::Data(image).SaveButton, (TRect{10, 20, 26, 32}));
  }
  EXPECT_EQ(reads, 1);
}

// The rectangles and the MouseOver mark are kept on the node between paints, so a paint without
// the pointer has to clear them actively. Only the paint pass is repeated; no new measuring is
// needed for that.
TEST(ImageButtons, ThePointerLeavingTakesThemAwayAtTheNextPaint) {
  PicturePage page;
  page.layout.ImageButtons = true;
  GiveButtons(page.layout, true);
  page.browser.pointer = {{15, 15}};
  tQLXDomNode* image = page.Image({{QLXA_SRC, "a.bmp"}, {QLXA_CONTROLS, "yes"}});
  page.Layout();
  EXPECT_FALSE(PicturePage::Data(image).SaveButton.Empty());
  page.browser.pointer.reset();
  page.layout.RenderPaintBox(page.canvas, page.pane, false, false, nullptr, 600, false);
  EXPECT_TRUE(PicturePage::Data(image).SaveButton.Empty());
  EXPECT_FALSE(PicturePage::Data(image).MouseOver);
  EXPECT_EQ(page.canvas.LastPicturePixel, 0x336699u);
}

// No button pictures are supplied and no pointer is set: the option together with CONTROLS is
// enough to decide who gets the clicks. The image then replaces the link over its box instead of
// sharing it.
TEST(ImageButtons, WithButtonsThePictureTakesTheClicksOfItsLink) {
  for (bool option : {false, true}) {
    SCOPED_TRACE(option);
    PicturePage page;
    page.layout.ImageButtons = option;
    tQLXDomNode* link = Element(page.pane, QLX_LINK, {{QLXA_REF, "x.qlx"}});
    page.Image({{QLXA_SRC, "a.bmp"}, {QLXA_CONTROLS, "yes"}, {QLXA_LEFT, "10"}, {QLXA_TOP, "20"}}, link);
    page.Layout();
    // A set, because only the kinds of node registered for this rectangle matter, not how often.
    std::set<uint16_t> codes;
    for (const THotRegion& region : page.layout.HotRegions.Regions(page.canvas))
      if (region.Node && region.Rect == TRect{10, 20, 210, 120}) codes.insert(region.Node->Code);
    EXPECT_EQ(codes, option ? std::set<uint16_t>{QLX_IMAGE} : std::set<uint16_t>{QLX_LINK});
  }
}

// The factor is the canvas font size over the base size, applied to the doubled size. With base 15
// that is 16 x 10 / 15 = 10.67, rounded to 11, and 24 x 10 / 15 = 16. On screen there is neither
// doubling nor shrinking, which also gives 8 x 12.
TEST(Images, PrintedInAScaledTableTheyShrinkWithTheText) {
  // small.bmp is 8 x 12, printed at twice that; the canvas font is 10 points.
  struct Case {
    const char* what;
    bool printing, scaleWithFont;
    int32_t baseSize;  // 0: the document has no base font
    int32_t width, height;
  } cases[] = {
      {"base 20: half", true, true, 20, 8, 12},
      {"base 15: rounded", true, true, 15, 11, 16},
      {"base 40: a quarter", true, true, 40, 4, 6},
      {"not scaled", true, false, 20, 16, 24},
      {"no base font", true, true, 0, 16, 24},
      {"on screen", false, true, 20, 8, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PicturePage page;
    if (c.baseSize) {
      TCanvasFont base;
      base.Size = c.baseSize;
      page.browser.fonts.BaseText = base;
    }
    tQLXDomNode* image = page.Image({{QLXA_SRC, "small.bmp"}});
    tPATTRsize state;
    state.Printing = c.printing;
    state.ScaleImagesWithFont = c.scaleWithFont;
    // 600 is far wider than the 16 a printed picture needs here, so fitting to the line cannot
    // disturb the result.
    state.RowWidth = state.AreaWidth = state.PaneWidth = 600;
    state.PaneHeight = 800;
    ResetRows(state);
    page.layout.LayoutImage(*image, page.canvas, nullptr, state, true, false);
    page.layout.LayoutImage(*image, page.canvas, nullptr, state, false, true);
    EXPECT_EQ(PicturePage::Data(image).Width, c.width);
    EXPECT_EQ(PicturePage::Data(image).Height, c.height);
  }
}

// On paper a picture wider than the line and than any line is shrunk to the line, its
// height rounded to the nearest: a 7 x 5 picture prints 14 x 10; on a line of 11 that is
// 11 x round(7.86) = 8, on a line of 9 9 x round(6.43) = 6.
TEST(Images, OnPaperAPictureWiderThanTheLineShrinksToItRounded) {
  // The last case, half of 14 x 10, comes out even and needs no rounding.
  const struct { int32_t line, width, height; } cases[] = {{11, 11, 8}, {9, 9, 6}, {7, 7, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    PicturePage page;
    page.book["odd.bmp"] = {7, 5};
    quilltest::FakePrinter printer;
    tQLXDomNode* image = page.Image({{QLXA_SRC, "odd.bmp"}});
    tPATTRsize state;
    state.Printing = true;
    state.Printer = &printer;
    // All three widths are set alike, because a picture is shrunk only when it is wider than the
    // current line and than any other line it could move to.
    state.RowWidth = state.AreaWidth = state.PaneWidth = c.line;
    state.PaneHeight = 800;
    ResetRows(state);
    page.layout.LayoutImage(*image, page.canvas, nullptr, state, true, false);
    page.layout.LayoutImage(*image, page.canvas, nullptr, state, false, true);
    EXPECT_EQ(PicturePage::Data(image).Width, c.width);
    EXPECT_EQ(PicturePage::Data(image).Height, c.height);
  }
}

namespace {

// A print engine that cannot take pictures.
class PicturelessPrinter final : public TQLPrinter {
 public:
  void TextOut(TCanvas&, int32_t, int32_t, std::string_view) override {}
  // Both picture calls throw, since transparent pictures arrive through Draw and opaque ones
  // through StretchDraw. The message has to reappear at the end of the logged line.
  void Draw(TCanvas&, int32_t, int32_t, const TQLBitmap&) override { throw std::runtime_error("no memory left"); }
  void StretchDraw(TCanvas&, const TRect&, const TQLBitmap&) override { throw std::runtime_error("no memory left"); }
  void Line(TCanvas&, int32_t, int32_t, int32_t, int32_t) override {}
  void FillRect(TCanvas&, const TRect&) override {}
  void FrameRect(TCanvas&, const TRect&) override {}
  void PageBreak(TCanvas&, int32_t, uint8_t) override {}
  void TableBegin(TCanvas&, int32_t) override {}
  void TableEnd(TCanvas&, int32_t) override {}
  void TableHeaderBegin(TCanvas&, int32_t) override {}
  void TableHeaderEnd(TCanvas&, int32_t) override {}
  TRect GetPrintRect() const override { return {0, 0, 2000, 2147483647}; }
  int32_t GetMarginLeft() const override { return 0; }
  int32_t PrintableWidth() const override { return 2000; }
  bool IsPreview() const override { return false; }
  int32_t PageNumber() const override { return 1; }
  int32_t PageTotal() const override { return 1; }
  bool Landscape() const override { return false; }
  void SetLandscape(bool) override {}
  int32_t PrintableHeight() const override { return 0; }
  void SetTableTooHigh(bool) override {}
};

}  // namespace

// A picture that cannot be drawn is logged with its source and the reason; the text after
// it is drawn where it was measured.
TEST(Images, APictureThatCannotBeDrawnIsLoggedWithItsSource) {
  quilltest::LogCapture log;
  PicturePage page;
  PicturelessPrinter printer;
  tQLXDomNode* para = Element(page.pane, QLX_P);
  page.Image({{QLXA_SRC, "small.bmp"}}, para);
  Text(para, "danach");
  tPATTRsize state;
  state.Printing = true;
  state.Printer = &printer;
  state.RowWidth = state.AreaWidth = state.PaneWidth = 600;
  state.PaneHeight = 800;
  ResetRows(state);
  page.layout.LayoutNodes(page.canvas, page.pane->Children, nullptr, state, true, false);
  // Copied before the next pass moves the state on, so that the drawing pass starts from the same
  // position as the pass before it.
  tPATTRsize draw = state;
  page.layout.LayoutNodes(page.canvas, page.pane->Children, nullptr, state, false, true);
  page.layout.LayoutNodes(page.canvas, page.pane->Children, nullptr, draw, false, false);
  std::vector<std::string> errors;
  for (const std::string& line : log.Lines())
    if (line.find("-ERROR:") != std::string::npos) errors.push_back(line.substr(line.find("-ERROR:") + 7));
  // Exactly one line: the preparing passes must not log the failure as well.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Exception in draw Image:small.bmp :no memory left");
}

// On paper a transparent picture goes to the printer opaque and already at its printed
// size (twice its own); an opaque one is stretched by the printer. A picture above the
// printed area is logged.
TEST(Images, OnPaperTransparentPicturesAreDrawnOpaqueAtTheirPrintedSize) {
  // The third case lies wholly above the page: 24 high from -40, it ends at -16. It is still
  // handed to the printer; the warning comes in addition and does not replace the drawing.
  struct Case {
    bool transparent;
    int32_t y;
    std::vector<std::string> calls;
    bool warned;
  } cases[] = {
      {true, 30, {"draw 0,30 16x24"}, false},
      {false, 30, {"stretch"}, false},
      {true, -40, {"draw 0,-40 16x24"}, true},
  };
  // Lines reach the status line only while their log files are open.
  ResetLogStateForTests();
  LogWarningEnabled = true;
  InitLogFiles(quilltest::SubFolder("logs") + "images.log", false);
  for (const Case& c : cases) {
    PicturePage page;
    // Replaces the page's own loader, so the name and the book no longer matter; only the
    // transparency changes from case to case.
    page.browser.pictureLoader = [&](const std::string&) {
      std::unique_ptr<TQLBitmap> picture = NewBitmap(8, 12, 0x336699);
      picture->Transparent = c.transparent;
      return picture;
    };
    quilltest::FakePrinter printer;
    tQLXDomNode* image = page.Image({{QLXA_SRC, "small.bmp"}});
    tPATTRsize state;
    state.Printing = true;
    state.Printer = &printer;
    state.RowWidth = state.AreaWidth = state.PaneWidth = 600;
    state.PaneHeight = 800;
    // The start position has to be in the state before the first pass, since the later passes
    // carry on from it.
    state.Y = state.Top = c.y;
    ResetRows(state);
    page.layout.LayoutImage(*image, page.canvas, nullptr, state, true, false);
    tPATTRsize draw = state;
    page.layout.LayoutImage(*image, page.canvas, nullptr, state, false, true);
    // Opened only now, so that a warning found in it must come from the drawing pass and not from
    // measuring.
    quilltest::LogCapture log;
    page.layout.LayoutImage(*image, page.canvas, nullptr, draw, false, false);
    EXPECT_EQ(printer.Calls, c.calls) << c.transparent << c.y;
    // Checks the bitmap as the printer received it: the transparent flag must be off by then, even
    // where the loaded picture had it set.
    for (bool transparent : printer.DrawnTransparent) EXPECT_FALSE(transparent);
    const bool warned = std::any_of(log.Lines().begin(), log.Lines().end(), [](const std::string& line) {
      return line.find("-WARNING:") != std::string::npos && line.find("Image before Page!") != std::string::npos;
    });
    EXPECT_EQ(warned, c.warned) << c.y;
  }
  ResetLogStateForTests();
}

namespace {

// Stores what the layout tells it and plays nothing. Its display rectangle of 64 x 48 serves as
// the video's own size.
struct FakePlayer final : IMediaPlayer {
  TCanvas& Canvas() override { return canvas; }
  void SetVisible(bool visible) override { shown = visible; }
  bool Visible() const override { return shown; }
  void SetBounds(const TRect& box) override { bounds = box; }
  TRect Bounds() const override { return bounds; }
  void Repaint() override {}
  void SetHandCursor() override {}
  TRect DisplayRect() const override { return {0, 0, 64, 48}; }
  void Play() override { ++plays; }
  quilltest::FixedCanvas canvas;
  bool shown = false;
  TRect bounds;
  int plays = 0;
};

// Hands out fake players and notes the name and bytes that each was made from; the other kinds of
// window are refused with null.
struct FakePlayers final : IObjectWindows {
  std::unique_ptr<IObjectWindow> NewPageObjectWindow(const TLayoutOwner*, TPageObject&) override { return nullptr; }
  std::unique_ptr<ISvgObject> NewSvgObject(const TLayoutOwner*, const std::string&, const HBArray&) override {
    return nullptr;
  }
  void AddPageBreakLabel(TPageObject&) override {}
  std::unique_ptr<IMediaPlayer> NewMediaPlayer(const TLayoutOwner*, const std::string& name, const HBArray& bytes,
                                               uint32_t) override {
    made.emplace_back(name, std::string(bytes.begin(), bytes.end()));
    auto player = std::make_unique<FakePlayer>();
    // Taken before ownership goes to the caller. The pointer is valid only as long as the image
    // data that receives the player.
    last = player.get();
    return player;
  }
  std::vector<std::pair<std::string, std::string>> made;
  FakePlayer* last = nullptr;
};

}  // namespace

// The video takes part in the row like a picture: "Film " ends at 25, so the box runs to 25 + 64 =
// 89 at its own size or to 25 + 100 = 125 at the given one, and the next text starts there.
TEST(Videos, ThePlayerIsPlacedAndShownLikeAPictureOfItsSize) {
  struct Case {
    const char* what;
    const char* width;
    const char* height;
    TRect bounds;  // after "Film " (5 characters of 5 pixels)
  } cases[] = {
      {"the video's own size", "", "", {25, 0, 89, 48}},
      {"the size given", "100", "50", {25, 0, 125, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PicturePage page;
    FakePlayers players;
    page.browser.objectWindows = &players;
    page.browser.bookBytes["Film.MPG"] = "bytes";
    tQLXDomNode* para = Element(page.pane, QLX_P);
    Text(para, "Film ");
    tQLXDomNode* image = page.Image({{QLXA_SRC, "Film.MPG"}}, para);
    // An empty string in a case means that the attribute is not set at all, which differs from
    // setting it to nothing.
    if (*c.width) SetAttr(image->Attrs, QLXA_WIDTH, c.width);
    if (*c.height) SetAttr(image->Attrs, QLXA_HEIGHT, c.height);
    Text(para, "danach");
    page.Layout();
    ASSERT_EQ(players.made.size(), 1u);
    // The source is written "Film.MPG", but the player is given the name in lower case.
    EXPECT_EQ(players.made[0], (std::pair<std::string, std::string>{"film.mpg", "bytes"}));
    ASSERT_NE(players.last, nullptr);
    EXPECT_TRUE(players.last->shown);
    EXPECT_EQ(players.last->bounds, c.bounds);
    // At least one, because the number of starts may depend on how many passes show the player.
    EXPECT_GE(players.last->plays, 1);
    EXPECT_EQ(PicturePage::Data(image).Bitmap, nullptr);
    // The text after it starts right of the video.
    const std::vector<std::string> texts = page.Drawn("text");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().rfind("text " + std::to_string(c.bounds.Right) + ",", 0), 0u) << texts.back();
  }
}

// Each round lacks exactly one condition: on screen the bytes are missing, on paper they are there
// but a printed page gets no player.
TEST(Videos, NoPlayerWithoutTheBytesOrOnPaper) {
  for (bool printing : {false, true}) {
    PicturePage page;
    FakePlayers players;
    page.browser.objectWindows = &players;
    page.browser.bookBytes["film.avi"] = "bytes";
    page.Image({{QLXA_SRC, printing ? "film.avi" : "missing.avi"}});
    page.Layout(printing);
    EXPECT_TRUE(players.made.empty()) << printing;
  }
}

// A video of an IMAGE loaded outside layout (copied, printed, saved) gets its hidden panel
// and player too, from the source as written (no document path prefix).
TEST(Videos, LoadImageDataGivesAVideoItsHiddenPlayer) {
  PicturePage page;
  FakePlayers players;
  page.browser.objectWindows = &players;
  page.browser.bookBytes["clip.avi"] = "bytes";
  // The bytes are stored only under the bare name, so a player can be made only if the prefix is
  // left out.
  page.layout.DocumentPathPrefix = "docs/";
  tQLXDomNode* image = page.Image({{QLXA_SRC, "clip.avi"}});
  // The data is returned to the caller and must be kept while the player is examined, because it
  // owns that player.
  std::unique_ptr<TQLXImageData> data = page.layout.LoadImageData(*image, page.canvas, nullptr);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(players.made.size(), 1u);
  EXPECT_EQ(players.made[0], (std::pair<std::string, std::string>{"clip.avi", "bytes"}));
  ASSERT_NE(players.last, nullptr);
  EXPECT_FALSE(players.last->shown);
  EXPECT_EQ(players.last->plays, 0);
  // Confirms that the data holds the very player that was made.
  EXPECT_EQ(dynamic_cast<IMediaPlayer*>(data->Player.get()), players.last);
  EXPECT_EQ(data->Width, 64);  // the player's display size
  EXPECT_EQ(data->Bitmap, nullptr);
}
