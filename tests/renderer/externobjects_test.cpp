// Image plug-ins: libraries built beside the tests, loaded by bare name from a plug-in
// folder only; their pictures checked before decoding and drawn into a page.

#include "renderer/externobjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/logging.h"
#include "document/vocabulary_document.h"
#include "platform/bitmapcanvas.h"
#include "platform/qlbitmap.h"
#include "renderer/browserlayout.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using quilltest::Element;
using quilltest::Text;

namespace {

namespace fs = std::filesystem;

class Plugins : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied once per process: a library once loaded may stay mapped, so it is never rewritten.
    folder_ = quilltest::SubFolder("dll");
    const fs::path built(QUILL_TEST_PLUGINS);
    fs::copy_file(built / "testbild.so", fs::path(folder_) / "testbild.so", fs::copy_options::skip_existing);
    fs::copy_file(built / "kaputt.so", fs::path(folder_) / "kaputt.so", fs::copy_options::skip_existing);
    // The same library outside the plug-in folder: never loaded from there.
    fs::copy_file(built / "testbild.so", fs::path(quilltest::SubFolder("elsewhere")) / "fremd.so",
                  fs::copy_options::skip_existing);
    // Lines reach the status line only while their log files are open.
    ResetLogStateForTests();
    LogDebugEnabled = LogWarningEnabled = LogErrorEnabled = true;
    InitLogFiles(quilltest::SubFolder("logs") + "plugins.log", false);
    TCanvasFont font;
    font.Name = "Arial";
    font.Size = 10;
    font.Style = fsBold | fsItalic;
    font.Color = 0x0000FF;  // red
    canvas_.SetFont(font);
  }
  void TearDown() override { ResetLogStateForTests(); }
  // A centre pane of 300 x 200 under root.
  static tQLXDomNode* Pane(tQLXDomNode& root) {
    tQLXDomNode* pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto pageData = std::make_unique<TQLXDcData>();
    pageData->ViewRect = {0, 0, 300, 200};
    pageData->Height = 200;
    pane->Data = std::move(pageData);
    return pane;
  }
  // The pane laid out and drawn by the three passes on a white page in the fixture's font;
  // fontAfter, when given, takes the canvas's font after them.
  std::unique_ptr<TQLBitmap> Render(TQLBrowserLayout& layout, tQLXDomNode* pane, TCanvasFont* fontAfter = nullptr) {
    std::unique_ptr<TQLBitmap> page = NewBitmap(300, 200, 0xFFFFFF);
    TBitmapCanvas paper(*page);
    TCanvas& canvas = paper.Canvas();
    canvas.SetFont(canvas_.Font());
    canvas.SetBrushColor(0xFFFFFF);
    canvas.SetClipRect({0, 0, 300, 200});
    for (auto [init, calc] : {std::pair{true, false}, {false, true}, {false, false}})
      layout.RenderPaintBox(canvas, pane, calc, init, nullptr, 300, false);
    if (fontAfter) *fontAfter = canvas.Font();
    return page;
  }
  // The lines of the level ("ERROR", "WARNING", "DEBUG") that hold the text.
  static int Count(const quilltest::LogCapture& log, const std::string& level, const std::string& text) {
    return static_cast<int>(std::count_if(log.Lines().begin(), log.Lines().end(), [&](const std::string& line) {
      return line.find("-" + level + ":") != std::string::npos && line.find(text) != std::string::npos;
    }));
  }

  std::string folder_;
  quilltest::FixedCanvas canvas_;
};

TEST_F(Plugins, APictureInTheFontColourWithTheCallsArguments) {
  TExternObjects plugins(folder_);
  quilltest::LogCapture log;
  std::unique_ptr<TQLBitmap> picture = plugins.getExternObjectImage(canvas_, "testbild", "rot");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 40);
  EXPECT_EQ(picture->Height(), 30);
  EXPECT_EQ(picture->Pixel(5, 5), 0xFF0000u);
  EXPECT_EQ(Count(log, "DEBUG", "getExternObjectImage(,testbild):font Arial 10 [bi] ff0000 on ffffff at 96"), 1)
      << ::testing::PrintToString(log.Lines());
  EXPECT_EQ(Count(log, "ERROR", "getExternObjectImage(,testbild):load DLL"), 1);
}

TEST_F(Plugins, OnlyBareNamesOfThePluginFolder) {
  for (const std::string name :
       {"fremd", "../elsewhere/fremd", "testbild.so", "/usr/lib/x86_64-linux-gnu/libc.so.6", "test bild", "", "libc"}) {
    SCOPED_TRACE(name);
    TExternObjects plugins(folder_);
    quilltest::LogCapture log;
    EXPECT_EQ(plugins.getExternObjectImage(canvas_, name, "rot"), nullptr);
    EXPECT_EQ(Count(log, "ERROR", "getExternObjectImage(," + name + "):Cannot load DLL:"), 1);
  }
}

TEST_F(Plugins, OneLoadWhateverTheCaseAndUnloadedAtTheEnd) {
  quilltest::LogCapture log;
  {
    TExternObjects plugins(folder_);
    EXPECT_NE(plugins.getExternObjectImage(canvas_, "TestBild", "rot"), nullptr);
    EXPECT_NE(plugins.getExternObjectImage(canvas_, "testbild", "rot"), nullptr);
    EXPECT_EQ(Count(log, "ERROR", ":load DLL"), 1);
    EXPECT_EQ(Count(log, "ERROR", "getExternObjectImage(,testbild):use DLL"), 1);
  }
  EXPECT_EQ(Count(log, "ERROR", "getExternObjectImage(,testbild):unload DLL"), 1);
  EXPECT_EQ(Count(log, "ERROR", "Cleanup fails"), 0);
}

TEST_F(Plugins, AFailedInitialisationGivesNoPictureNowOrLater) {
  TExternObjects plugins(folder_);
  quilltest::LogCapture log;
  EXPECT_EQ(plugins.getExternObjectImage(canvas_, "kaputt", "rot"), nullptr);
  EXPECT_EQ(Count(log, "ERROR", "getExternObjectImage(,kaputt):init fails"), 1);
  EXPECT_EQ(plugins.getExternObjectImage(canvas_, "kaputt", "rot"), nullptr);
  EXPECT_EQ(Count(log, "ERROR", ":load DLL"), 1);
}

TEST_F(Plugins, TheBitmapIsCheckedBeforeDecodingAndMessagesGoByTheirLevel) {
  struct Case {
    const char* text;
    bool picture;
  } cases[] = {{"short", false}, {"nobm", false}, {"none", false}, {"warn", true}};
  TExternObjects plugins(folder_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    quilltest::LogCapture log;
    EXPECT_EQ(plugins.getExternObjectImage(canvas_, "testbild", c.text) != nullptr, c.picture);
  }
  quilltest::LogCapture log;
  ASSERT_NE(plugins.getExternObjectImage(canvas_, "testbild", "warn"), nullptr);
  EXPECT_EQ(Count(log, "WARNING", "getExternObjectImage(,testbild):careful"), 1);
  EXPECT_EQ(Count(log, "ERROR", "getExternObjectImage(,testbild):broken"), 1);
  EXPECT_EQ(Count(log, "DEBUG", "getExternObjectImage(,testbild):detail"), 1);
  EXPECT_EQ(Count(log, "DEBUG", "getExternObjectImage(,testbild):plain words"), 1);
}

TEST(PluginBitmaps, HeaderSizeAndLengthAreChecked) {
  // A 1 x 1 24-bit file: 14 + 40 header bytes and one padded row of 4.
  std::vector<uint8_t> good(58, 0);
  good[0] = 'B';
  good[1] = 'M';
  good[2] = 58;
  good[10] = 54;
  good[14] = 40;
  EXPECT_TRUE(TExternObjects::ValidBitmapFile(good.data(), 58));
  EXPECT_TRUE(TExternObjects::ValidBitmapFile(good.data(), 58 + 10));  // more than the file: ignored
  EXPECT_FALSE(TExternObjects::ValidBitmapFile(good.data(), 57));      // cut
  EXPECT_FALSE(TExternObjects::ValidBitmapFile(nullptr, 58));
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[at] = value;
    return TExternObjects::ValidBitmapFile(bytes.data(), 58);
  };
  EXPECT_FALSE(with(0, 'X'));   // no signature
  EXPECT_FALSE(with(14, 41));   // unknown header size
  EXPECT_FALSE(with(10, 20));   // pixels inside the header
  EXPECT_FALSE(with(10, 200));  // pixels past the file
  EXPECT_FALSE(with(2, 10));    // a file size too small for its headers
}

TEST_F(Plugins, APluginPictureIsDrawnIntoThePage) {
  TExternObjects plugins(folder_);
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout(browser);
  layout.Context.ExternObjects = &plugins;
  tQLXDomNode root;
  tQLXDomNode* pane = Pane(root);
  tQLXDomNode* para = Element(pane, QLX_P);
  Text(para, "Bild ");
  tQLXDomNode* object = Element(para, QLX_OBJECT, {{QLXA_TYPE, "qlextern"}, {QLXA_VALUE, "TestBild"}, {QLXA_SRC, "rot"}});

  std::unique_ptr<TQLBitmap> page = Render(layout, pane);
  auto* data = NodeData<TQLXObjectData>(object);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->ImageNode, nullptr);
  auto* picture = NodeData<TQLXImageData>(data->ImageNode.get());
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture->Bitmap, nullptr);
  EXPECT_EQ(page->Pixel(picture->Left + 20, picture->Top + 15), 0xFF0000u);
  EXPECT_EQ(page->Pixel(picture->Left + 45, picture->Top + 15), 0xFFFFFFu);
}

// The plug-in is asked in the init pass, with the font its words have there: the colour of
// a FONT around the OBJECT, or the page's own.
TEST_F(Plugins, APluginPictureTakesTheColourOfTheFontAroundIt) {
  TExternObjects plugins(folder_);
  struct TCase {
    const char* color;  // of the FONT; null: none around the OBJECT
    uint32_t drawn;     // the page's pixel, red in the high byte
  };
  for (const TCase& c : {TCase{nullptr, 0xFF0000u}, TCase{"#1F3A93", 0x1F3A93u}, TCase{"#00FF00", 0x00FF00u}}) {
    SCOPED_TRACE(c.color ? c.color : "no FONT");
    quilltest::FakeBrowser browser;
    TQLBrowserLayout layout(browser);
    layout.Context.ExternObjects = &plugins;
    tQLXDomNode root;
    tQLXDomNode* pane = Pane(root);
    tQLXDomNode* para = Element(pane, QLX_P);
    Text(para, "Bild ");
    tQLXDomNode* around = c.color ? Element(para, QLX_FONT, {{QLXA_COLOR, c.color}}) : para;
    tQLXDomNode* object =
        Element(around, QLX_OBJECT, {{QLXA_TYPE, "qlextern"}, {QLXA_VALUE, "testbild"}, {QLXA_SRC, "x"}});
    Text(para, " danach");
    TCanvasFont after;
    std::unique_ptr<TQLBitmap> page = Render(layout, pane, &after);
    // The font is the page's again after the FONT.
    EXPECT_EQ(after.Color, canvas_.Font().Color);
    auto* data = NodeData<TQLXObjectData>(object);
    ASSERT_TRUE(data && data->ImageNode);
    auto* picture = NodeData<TQLXImageData>(data->ImageNode.get());
    ASSERT_TRUE(picture && picture->Bitmap);
    EXPECT_EQ(page->Pixel(picture->Left + 20, picture->Top + 15), c.drawn);
  }
}

}  // namespace
