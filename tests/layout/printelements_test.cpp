// The print and preview elements as a layout builds them through the print panes' factory:
// the choices of the select group, the preview's own tools, the delete-marks box and the
// print panels' look, and the preview's bar, label and range linked at the first show.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "build_fixture.h"
#include "core/language.h"
#include "output/previewpane.h"
#include "output/printcommands.h"
#include "output/printdialog.h"
#include "panes/panefactory.h"
#include "support/screenshots_qt.h"

namespace layouttest {
namespace {

class PrintElementsTest : public BuildTest {
 protected:
  void SetUp() override {
    BuildTest::SetUp();
    tools.FLanguage = std::make_unique<TQLLanguage>(
        "", false, "[Quillarium7Q7]\r\nQL-Key=Sprachtext\r\nQL-Page=Seite %d von %d\r\nQL-Delete=Marken weg\r\n", "QL");
  }
  bool BuildForm(const std::string& body, const std::string& windows = {}) {
    return Build("<SCREEN><MAINWINDOW WIDTH=\"400\" HEIGHT=\"300\">" + body + "</MAINWINDOW>" + windows + "</SCREEN>",
                 &print);
  }
  template <class T>
  T* As(const char* name) const {
    return dynamic_cast<T*>(Find(name));
  }

  TPaneFactory panes{nullptr, &tools};
  TPrintPaneFactory print{&panes, &tools, nullptr};
};

// Empty entries between carets are dropped; a "#" entry is its language text; the values
// stay as written; SHOWSUM "no" alone hides the counts.
TEST_F(PrintElementsTest, TheSelectGroupsChoices) {
  ASSERT_TRUE(BuildForm(R"(<PRINTSELECTGROUP NAME="group" WIDTH="200" HEIGHT="80" ITEMS="Eins^^#Key^"
                             VALUES="PRT_DOKUMENT^PRT_SELECTION" SHOWSUM="no"/>
                           <PRINTSELECTGROUP NAME="counted" ITEMS="Eins" SHOWSUM="yes"/>)"));
  auto* group = As<TPrintSelectGroup>("group");
  ASSERT_TRUE(group);
  EXPECT_EQ(group->FItemsText, "Eins^Sprachtext");
  EXPECT_EQ(group->FValuesText, "PRT_DOKUMENT^PRT_SELECTION");
  EXPECT_FALSE(group->FShowCounts);
  EXPECT_TRUE(As<TPrintSelectGroup>("counted")->FShowCounts);
  group->BuildItems();
  ASSERT_EQ(group->ChoiceCount(), 2);
  EXPECT_EQ(group->FChoiceButtons[1]->text(), "Sprachtext");
  EXPECT_TRUE(group->FCountLabels[1]->isHidden());
  EXPECT_EQ(group->FChoiceJobs[1], PRT_SELECTION);
}

TEST_F(PrintElementsTest, ThePreviewShowsItsOwnToolsUnlessTheLayoutSuppliesThem) {
  ASSERT_TRUE(BuildForm(R"(<PRINTPREVIEW NAME="own" WIDTH="200" HEIGHT="100" TYPE="tools"/>
                           <PRINTPREVIEW NAME="ext" WIDTH="200" HEIGHT="100" TYPE="exttools" VSCROLL="no"
                                         BGCOLOR="#00FF00"/>)"));
  auto* own = As<TQLPrintPreview>("own");
  auto* ext = As<TQLPrintPreview>("ext");
  ASSERT_TRUE(own && ext);
  EXPECT_FALSE(own->ToolBar()->isHidden());
  EXPECT_TRUE(ext->ToolBar()->isHidden());
  EXPECT_EQ(own->Color(), clWhite);  // white by default, not the window's colour
  EXPECT_EQ(ext->Color(), static_cast<TColor>(0x00FF00));
  EXPECT_TRUE(own->FVertScrollBar && own->FHorzScrollBar);
  EXPECT_FALSE(ext->FVertScrollBar);
  EXPECT_TRUE(ext->FHorzScrollBar);
}

TEST_F(PrintElementsTest, TheDeleteMarksBoxStartsCheckedWithItsLanguageText) {
  ASSERT_TRUE(BuildForm(R"(<PRINTDELETEMARKS NAME="del" CAPTION="#Delete" TOOLTIP="#Key" CHECKED="no"/>
                           <PRINTDELETEMARKS NAME="plain" CAPTION="L&ouml;schen"/>)"));
  auto* del = As<QCheckBox>("del");
  ASSERT_TRUE(del);
  EXPECT_TRUE(del->isChecked());
  EXPECT_EQ(del->text(), "Marken weg");
  EXPECT_EQ(del->toolTip(), "Sprachtext");
  EXPECT_TRUE(As<QCheckBox>("plain")->isChecked());
  EXPECT_EQ(As<QCheckBox>("plain")->text(), QString::fromUtf8("L\u00f6schen"));
}

// A transparent panel lets its parent show; an opaque one paints its whole face. Bevels
// come from INBORDER and OUTBORDER.
TEST_F(PrintElementsTest, ThePrintPanelsLook) {
  ASSERT_TRUE(BuildForm(R"(<PRINTRANGE NAME="clear" TRANSPARENT="yes" WIDTH="120" HEIGHT="30"/>
                           <PRINTRANGE NAME="solid" INBORDER="lowered" OUTBORDER="raised" WIDTH="120" HEIGHT="30"/>
                           <PRINTCOPIES NAME="copies" TRANSPARENT="yes" WIDTH="120" HEIGHT="30"/>
                           <PRINTERSELECT NAME="printer" WIDTH="120" HEIGHT="30"/>)"));
  for (const char* name : {"clear", "copies"}) {
    auto* panel = As<TQLPanel>(name);
    ASSERT_TRUE(panel) << name;
    EXPECT_TRUE(panel->FTransparent) << name;
    EXPECT_FALSE(panel->autoFillBackground()) << name;
  }
  for (const char* name : {"solid", "printer"}) {
    auto* panel = As<TQLPanel>(name);
    ASSERT_TRUE(panel) << name;
    EXPECT_FALSE(panel->FTransparent) << name;
    EXPECT_TRUE(panel->autoFillBackground()) << name;
  }
  EXPECT_EQ(As<TQLPanel>("solid")->BevelInner(), TBevelCut::bvLowered);
  EXPECT_EQ(As<TQLPanel>("solid")->BevelOuter(), TBevelCut::bvRaised);
  // Each panel advances the flow by its width.
  EXPECT_EQ(Find("solid")->x(), 120);
  EXPECT_EQ(Find("copies")->x(), 240);
  EXPECT_TRUE(main->Controls.Placeholders.empty());
}

// In the preview window: the label's "#" format text stays a key for the page numbers;
// at the first show the preview gets the bar, the label and the range, and the main
// window's range field is cleared.
TEST_F(PrintElementsTest, ThePreviewWindowIsLinkedAtTheFirstShow) {
  ASSERT_TRUE(BuildForm("", R"(<PRINTPREVIEWWINDOW WIDTH="500" HEIGHT="400">
      <PANEL NAME="top" ALIGN="top" HEIGHT="34"><PRINTPREVIEWBUTTONS NAME="bar" FIRST="f.bmp" PPREV="p.bmp" IMGCNT="3"/>
      <PRINTPREVIEWLABEL NAME="page" CAPTION="#Page" WIDTH="120" HEIGHT="18"/></PANEL>
      <PRINTRANGE NAME="range" ALIGN="bottom" HEIGHT="30"/>
      <PRINTPREVIEW NAME="preview" ALIGN="client" TYPE="exttools"/></PRINTPREVIEWWINDOW>)"));
  auto* window = dynamic_cast<TFPrintPreviewWindow*>(main->FPrintPreviewWindow);
  ASSERT_TRUE(window);
  auto* label = window->findChild<TPrintPreviewLabel*>("page");
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->text().isEmpty());
  EXPECT_EQ(label->toolTip(), "Page");
  auto* bar = window->findChild<TPrintPreviewButtons*>("bar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(label->x(), bar->x() + bar->width());
  ASSERT_TRUE(main->Controls.Panes.FPrintRange);
  main->FirstShow();
  EXPECT_FALSE(main->Controls.Panes.FPrintRange);
  TQLPrintPreview* preview = window->GetPrintPreview();
  ASSERT_TRUE(preview);
  preview->UpdatePageControls();
  window->resize(500, 400);
  window->grab().save(quilltest::ScreenshotDir() + "/print-preview-window-layout.png");
}

}  // namespace
}  // namespace layouttest
