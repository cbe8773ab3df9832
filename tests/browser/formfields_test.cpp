// The TAB order of a page's form fields: each field made goes last, one with a TABINDEX
// takes that place among the fields made before it (behind the last when the number is
// larger). Checked against that rule applied field by field.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "browser/formfields.h"

namespace {

// The fields of one container with the TAB order the rule gives, field by field.
struct Container {
  explicit Container(QWidget* window) : box(new QWidget(window)), owner(box) {}
  void Make(TFormFields& factory, int order) {
    TFormControlSetup setup;
    setup.Text = std::to_string(made);
    setup.TabOrder = order;
    controls.push_back(factory.CreateFormControl(setup, &owner));
    const size_t place = order < 0 ? expected.size() : std::min(static_cast<size_t>(order), expected.size());
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(place), std::to_string(made++));
  }
  // Takes the fields made first away, as a layout that drops them.
  void DropFirst(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const std::string text = std::to_string(i);
      controls[i].reset();
      expected.erase(std::find(expected.begin(), expected.end(), text));
    }
  }
  // The fields' texts as TAB walks them from the first.
  std::vector<std::string> TabWalk() const {
    QWidget* field = nullptr;
    for (auto* edit : box->findChildren<QLineEdit*>())
      if (edit->text().toStdString() == expected.front()) field = edit;
    std::vector<std::string> walked;
    while (field && walked.size() < expected.size()) {
      walked.push_back(static_cast<QLineEdit*>(field)->text().toStdString());
      do field = field->nextInFocusChain();
      while (field->parentWidget() != box || !qobject_cast<QLineEdit*>(field));
    }
    return walked;
  }
  QWidget* box;
  TLayoutOwner owner;
  std::vector<std::unique_ptr<TFormControl>> controls;
  std::vector<std::string> expected;
  int made = 0;
};

TEST(FormFieldTabOrder, FieldsTakeThePlacesTheirTabIndexGives) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % range);
  };
  const struct {
    const char* Name;
    int Fields;
    int Every;  // every so many fields has no TABINDEX
  } cases[] = {{"a few", 7, 3}, {"thousands", 3000, 5}, {"all without", 50, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QWidget window;
    TFormFields factory({}, {});
    Container first(&window);
    Container second(&window);
    for (int i = 0; i < c.Fields; ++i) {
      Container& into = i % 2 ? second : first;
      into.Make(factory, i % c.Every == 0 ? -1 : next(static_cast<uint32_t>(c.Fields)) / 2);
    }
    QApplication::processEvents();  // the order is set once the event loop turns
    EXPECT_EQ(first.TabWalk(), first.expected);
    EXPECT_EQ(second.TabWalk(), second.expected);
    // A later layout drops some fields and makes others: they take their places among the
    // fields still there.
    first.DropFirst(static_cast<size_t>(c.Fields) / 8);
    for (int i = 0; i < c.Fields / 4 + 1; ++i) first.Make(factory, i % c.Every == 0 ? -1 : next(8));
    factory.ApplyTabOrders();
    EXPECT_EQ(first.TabWalk(), first.expected);
  }
}

}  // namespace
