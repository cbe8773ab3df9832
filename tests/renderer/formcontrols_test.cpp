/*
 * Checks how INPUT elements become form controls and how the form routines read, fill, reset and
 * print their values, with no real widgets involved. FormPage ties a layout to a fake browser and
 * a fake control factory, holds a small document and runs the layout passes; a test finds controls
 * only after Show has run. It then looks up the FakeField of a node and compares what the layout
 * or the form routines wrote into its public members. The printing tests work from stored text
 * instead and need no FormPage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/vocabulary_document.h"
#include "platform/qlbitmap.h"
#include "renderer/browserlayout.h"
#include "renderer/formcontrols.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"
#include "tablepanel_fake.h"

// INPUT laid out with recorded controls on the fixed-metrics canvas; the form routines.

namespace {

using quilltest::Element;
using quilltest::Text;

// The getters answer from the same public members the setters write, so the layout reads back its
// own sizes and a test can look at them or change them directly.
class FakeField final : public TFormControl {
 public:
  // Boxes and buttons start narrower than their captions, edits at a width of their own.
  explicit FakeField(const TFormControlSetup& s)
      : setup(s), text(s.Text), checked(s.Checked), width(s.Kind >= ikCheckBox ? 10 : 121) {}
  void Move(int32_t l, int32_t t) override {
    left = l;
    top = t;
  }
  void SetVisible(bool v) override { visible = v; }
  int32_t Width() const override { return width; }
  int32_t Height() const override { return height; }
  void SetWidth(int32_t w) override { width = w; }
  void SetHeight(int32_t h) override { height = h; }
  void SetColor(uint32_t c) override { color = c; }
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
  bool Checked() const override { return checked; }
  void SetChecked(bool c) override { checked = c; }

  TFormControlSetup setup;
  std::string text;
  bool checked;
  // The -1 tells a field that was never moved from one placed at 0, a position the layout does
  // give.
  int32_t left = -1, top = -1, width, height = 21;
  bool visible = false;
  uint32_t color = 0;
};

class FakeFields final : public IFormControlFactory {
 public:
  std::unique_ptr<TFormControl> CreateFormControl(const TFormControlSetup& setup, const TLayoutOwner*) override {
    auto field = std::make_unique<FakeField>(setup);
    made.push_back(field.get());
    return field;
  }
  std::vector<FakeField*> made;
};

// A page with one centre pane 300 wide. The member order matters: layout is built from browser and
// holds pointers to panels and fields, so these three stand before it and are destroyed after it.
class FormPage {
 public:
  FormPage() : layout(browser) {
    layout.TablePanels = &panels;
    layout.FormControls = &fields;
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, 300, 1000};
    data->Height = 1000;
    data->PaneKind = 5;
    pane->Data = std::move(data);
  }
  // Notes the new node in inputs as well. The form routines are given that list as it stands, so
  // the order of the Input calls is the order of the pairs a test expects from FormValuesText.
  tQLXDomNode* Input(tQLXDomNode* parent, std::initializer_list<std::pair<uint16_t, const char*>> attrs) {
    tQLXDomNode* node = Element(parent, QLX_INPUT, attrs);
    inputs.push_back(node);
    return node;
  }
  // Three passes in a fixed order: one with only the second flag set, one with only the first, the
  // last with neither. The width of 300 repeats the pane's ViewRect, so change both together.
  void Show() {
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, 300, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 300, false);
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, 300, false);
  }
  // Null means either that the node has no input data, as before Show, or that it has data but no
  // control, as with a hidden field. The downcast holds because FakeFields is the factory the
  // layout is given.
  FakeField* Field(tQLXDomNode* node) {
    auto* data = NodeData<TQLXInputData>(node);
    return data ? static_cast<FakeField*>(FieldControl(*data)) : nullptr;
  }

  quilltest::FakeBrowser browser;
  quilltest::FakeTablePanels panels;
  FakeFields fields;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane;
  std::vector<tQLXDomNode*> inputs;
};

// The memo's value holds a backslash and an n, two characters, which become one carriage return,
// and &amp; is decoded to &. An unknown TYPE such as "anything" ends as a text field, just like a
// missing one.
TEST(FormControls, EachTypeGetsItsControlSetUpFromTheAttributes) {
  const struct {
    const char* type;  // nullptr: no TYPE
    const char* value;
    uint8_t kind;
    std::string text;
    bool control;
  } cases[] = {
      {nullptr, "plain", ikText, "plain", true},
      {"password", "secret", ikPassword, "secret", true},
      {"memo", "one\\ntwo", ikMemo, "one\rtwo", true},
      {"checkbox", "Tea &amp; milk", ikCheckBox, "Tea & milk", true},
      {"radio", "A", ikRadio, "A", true},
      {"submit", "Send", ikSubmit, "Send", true},
      {"reset", "Again", ikReset, "Again", true},
      {"hidden", "h", ikHidden, "", false},
      {"anything", "t", ikText, "t", true},
  };
  for (const auto& c : cases) {
    FormPage page;
    tQLXDomNode* node = c.type ? page.Input(page.pane, {{QLXA_TYPE, c.type}, {QLXA_VALUE, c.value}, {QLXA_NAME, "n"}})
                               : page.Input(page.pane, {{QLXA_VALUE, c.value}, {QLXA_NAME, "n"}});
    page.Show();
    auto* data = NodeData<TQLXInputData>(node);
    ASSERT_NE(data, nullptr) << c.value;
    EXPECT_EQ(data->Kind, c.kind) << c.value;
    FakeField* field = page.Field(node);
    ASSERT_EQ(field != nullptr, c.control) << c.value;
    // The hidden field stops here: it has data and a kind but no control, so the empty text in its
    // row is never compared.
    if (!field) continue;
    EXPECT_EQ(field->setup.Text, c.text) << c.value;
    EXPECT_TRUE(field->visible) << c.value;
  }
}

TEST(FormControls, AButtonWhosePictureLoadsGetsNoControl) {
  FormPage page;
  // Null for every name but go.gif plays a picture that cannot be loaded.
  page.browser.pictureLoader = [](const std::string& name) -> std::unique_ptr<TQLBitmap> {
    return name == "go.gif" ? NewBitmap(10, 10, 0) : nullptr;
  };
  tQLXDomNode* picture = page.Input(page.pane, {{QLXA_TYPE, "submit"}, {QLXA_SRC, "go.gif"}});
  tQLXDomNode* missing = page.Input(page.pane, {{QLXA_TYPE, "submit"}, {QLXA_SRC, "none.gif"}});
  page.Show();
  EXPECT_EQ(page.Field(picture), nullptr);
  EXPECT_NE(NodeData<TQLXInputData>(picture)->Bitmap, nullptr);
  EXPECT_NE(page.Field(missing), nullptr) << "a missing picture leaves the button its control";
}

TEST(FormControls, SizesComeFromTheCaptionOrTheAttributesAndFieldsSitInTheFlow) {
  FormPage page;
  tQLXDomNode* p = Element(page.pane, QLX_P);
  Text(p, "Name");
  tQLXDomNode* sized = page.Input(p, {{QLXA_SIZE, "80"}});
  tQLXDomNode* box = page.Input(page.pane, {{QLXA_TYPE, "checkbox"}, {QLXA_VALUE, "Yes"}});
  tQLXDomNode* radio = page.Input(page.pane, {{QLXA_TYPE, "radio"}, {QLXA_VALUE, "Yes"}});
  // Beside the two boxes the row would need (yes + 12) + (yes + 20) + 260 = 292 + 2 * yes, which
  // is over the pane's 300 once the caption is wider than 4.
  tQLXDomNode* wide = page.Input(page.pane, {{QLXA_WIDTH, "260"}, {QLXA_HEIGHT, "30"}});
  page.Show();
  // Measured with the same canvas, so the expected widths do not depend on its metrics. The fake
  // boxes start 10 wide; a match shows that the layout resized them.
  const int32_t yes = page.canvas.TextWidth("Yes");
  EXPECT_EQ(page.Field(sized)->width, 80);
  EXPECT_EQ(page.Field(box)->width, yes + 12);
  EXPECT_EQ(page.Field(radio)->width, yes + 20);
  EXPECT_EQ(page.Field(wide)->width, 260);
  EXPECT_EQ(page.Field(wide)->height, 30);
  EXPECT_EQ(page.Field(sized)->left, page.canvas.TextWidth("Name"));
  // After the paragraph, the box starts a row of its own below it; the wide field no longer
  // fits beside the two boxes and wraps.
  auto* para = NodeData<TQLXPanelData>(p);
  EXPECT_GE(page.Field(box)->top, para->Top + para->Height);
  EXPECT_EQ(page.Field(box)->left, 0);
  EXPECT_EQ(page.Field(radio)->left, yes + 12);
  EXPECT_EQ(page.Field(radio)->top, page.Field(box)->top);
  EXPECT_EQ(page.Field(wide)->left, 0);
  EXPECT_GT(page.Field(wide)->top, page.Field(box)->top);
}

TEST(FormValues, TheFormReadsFillsAndResetsItsFields) {
  FormPage page;
  tQLXDomNode* name = page.Input(page.pane, {{QLXA_NAME, "name"}, {QLXA_VALUE, "doc"}});
  page.Input(page.pane, {{QLXA_NAME, "pw"}, {QLXA_TYPE, "password"}});
  tQLXDomNode* box = page.Input(page.pane, {{QLXA_NAME, "ok"}, {QLXA_TYPE, "checkbox"}, {QLXA_CHECKED, "yes"}});
  tQLXDomNode* r1 = page.Input(page.pane, {{QLXA_NAME, "r1"}, {QLXA_TYPE, "radio"}});
  page.Input(page.pane, {{QLXA_NAME, "r2"}, {QLXA_TYPE, "radio"}});
  page.Input(page.pane, {{QLXA_NAME, "h"}, {QLXA_TYPE, "hidden"}, {QLXA_VALUE, "x"}});
  page.Input(page.pane, {{QLXA_NAME, "go"}, {QLXA_TYPE, "submit"}});
  page.Show();
  // Plays the user typing. The document gives this field no value, so the text read below can only
  // come from the control.
  page.Field(page.inputs[1])->text = "s3cret";
  // Boxes and radio buttons are written as 1 or 0, so an unchecked one still has its pair. The
  // hidden field leaves none although it has a value, and neither does the submit button.
  EXPECT_EQ(FormValuesText(page.inputs), "name=doc,pw=s3cret,ok=1,r1=0,r2=0");
  EXPECT_EQ(FormValuesText(page.inputs, false), "name=doc,ok=1,r1=0,r2=0") << "passwords left out";
  EXPECT_EQ(PasswordFieldNames(page.inputs), std::vector<std::string>{"pw"});

  // A missing value empties a field even when the document gives it one.
  SetFormValuesText(page.inputs, "ok=0,r1=1,\"name=a, b\"");
  // The quotes keep the comma inside the pair, so the value is "a, b" whole. Pairs are matched by
  // name: this one comes last in the text, its field first in the list.
  EXPECT_EQ(page.Field(name)->text, "a, b");
  EXPECT_EQ(page.Field(page.inputs[1])->text, "");
  EXPECT_FALSE(page.Field(box)->checked);
  EXPECT_TRUE(page.Field(r1)->checked);
  SetFormValuesText(page.inputs, "");
  EXPECT_EQ(page.Field(name)->text, "");

  // The name was emptied just before, so "doc" can only come back from the document. The box is
  // checked again through its CHECKED attribute; r1 has none and ends unchecked.
  ResetFormFields(page.inputs);
  EXPECT_EQ(page.Field(name)->text, "doc");
  EXPECT_TRUE(page.Field(box)->checked);
  EXPECT_FALSE(page.Field(r1)->checked);
}

TEST(FormValues, ALaterFieldOfTheSameNameWinsAndAnEmptyOneLeavesNoPair) {
  FormPage page;
  page.Input(page.pane, {{QLXA_NAME, "a"}, {QLXA_VALUE, "first"}});
  page.Input(page.pane, {{QLXA_NAME, "a"}, {QLXA_VALUE, "second"}});
  page.Input(page.pane, {{QLXA_NAME, "empty"}});
  page.Show();
  EXPECT_EQ(FormValuesText(page.inputs), "a=second");
}

TEST(FormValues, PrintedValues) {
  // The password abcd prints as four asterisks, one for each character. The button and the hidden
  // field print nothing although b has a stored value.
  const std::string stored = "t=typed,pw=abcd,c=1,u=0,r=1,b=x";
  const struct {
    uint8_t kind;
    const char* name;
    std::string printed;
  } cases[] = {{ikText, "t", "typed"},       {ikMemo, "t", "typed"},  {ikPassword, "pw", "****"},
               {ikCheckBox, "c", "&nbsp;X&nbsp;"}, {ikCheckBox, "u", ""}, {ikRadio, "r", "&nbsp;X&nbsp;"},
               {ikButton, "b", ""},          {ikHidden, "b", ""},     {ikText, "missing", ""}};
  for (const auto& c : cases) EXPECT_EQ(PrintedFormValue(c.kind, c.name, stored), c.printed) << c.name;
}

TEST(FormValues, APrintedPageShowsTheStoredValuesAsTextAndNeverThePassword) {
  quilltest::FakeBrowser host;
  // This layout is given no control factory; the values to print come from the host's stored text.
  host.formText = "who=Ann,pw=abc,ok=1";
  TQLBrowserLayout layout(host);
  quilltest::FixedCanvas canvas;
  quilltest::FakePrinter printer;
  tQLXDomNode root;
  tQLXDomNode* p = Element(&root, QLX_P);
  Element(p, QLX_INPUT, {{QLXA_NAME, "who"}});
  Element(p, QLX_INPUT, {{QLXA_NAME, "pw"}, {QLXA_TYPE, "password"}});
  Element(p, QLX_INPUT, {{QLXA_NAME, "ok"}, {QLXA_TYPE, "checkbox"}});
  Element(p, QLX_INPUT, {{QLXA_NAME, "go"}, {QLXA_TYPE, "submit"}, {QLXA_VALUE, "Send"}});
  // The same tree is printed with init set, then calc, then neither. Each pass starts with a fresh
  // state, so nothing can be handed on through it.
  for (int pass = 0; pass < 3; ++pass) {
    tPATTRsize state;
    layout.PrintNodes(canvas, nullptr, &root, printer, state, pass == 0, pass == 1);
  }
  std::string printed;
  // Each text is cut from its opening quote on, so a search for 'Ann with the quote finds only a
  // text that begins with Ann.
  for (const std::string& call : printer.Calls)
    if (call.rfind("text ", 0) == 0) printed += call.substr(call.find('\'')) + " ";
  EXPECT_NE(printed.find("'Ann"), std::string::npos) << printed;
  EXPECT_NE(printed.find("'***"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("abc"), std::string::npos) << printed;
  EXPECT_NE(printed.find("X"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Send"), std::string::npos) << printed;
}

}  // namespace
