// The widgets of a page's form fields: edits, memos, check boxes, radio buttons and push
// buttons on the pane's inner box. Submit and reset buttons save the form.

#include "browser/formfields.h"

#include <algorithm>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <vector>

#include "platform/paintercanvas_qt.h"
#include "platform/text_qt.h"
#include "ui/controlbase.h"

namespace {

QFont FieldFont(const TCanvasFont& font) {
  QFont qfont(plat::ToQString(font.Name));
  // Points become pixels at 96 per inch in whole numbers: 10 gives 960 / 72 = 13. The sign is
  // dropped, and 0 still gives 1, as Qt takes only pixel sizes above zero.
  qfont.setPixelSize(std::max(1, std::abs(font.Size) * 96 / 72));
  qfont.setBold(font.Style & fsBold);
  qfont.setItalic(font.Style & fsItalic);
  return qfont;
}

// Texts keep line breaks as CR, the way the document writes them; the memo shows LF.
QString ToWidgetText(const std::string& text) {
  QString result = plat::ToQString(text);
  // The pairs go first; the pass for single CRs would turn each CR LF into two line breaks.
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}
std::string FromWidgetText(const QString& text) {
  QString result = text;
  result.replace(QLatin1Char('\n'), QLatin1Char('\r'));
  return plat::FromQString(result);
}

class TQtFormField final : public TFormControl {
 public:
  TQtFormField(QWidget* widget, uint8_t kind) : widget_(widget), kind_(kind) {}
  // The pane may have deleted the widget already, as its Qt child; the pointer is then null and
  // the delete does nothing.
  ~TQtFormField() override { delete widget_.data(); }
  TQtFormField(const TQtFormField&) = delete;
  TQtFormField& operator=(const TQtFormField&) = delete;

  void Move(int32_t left, int32_t top) override {
    if (widget_) widget_->move(left, top);
  }
  void SetVisible(bool visible) override {
    if (widget_ && widget_->isVisible() != visible) widget_->setVisible(visible);
  }
  int32_t Width() const override { return widget_ ? widget_->width() : 0; }
  int32_t Height() const override { return widget_ ? widget_->height() : 0; }
  void SetWidth(int32_t width) override {
    if (widget_) widget_->resize(std::max(width, 1), widget_->height());
  }
  void SetHeight(int32_t height) override {
    if (widget_) widget_->resize(widget_->width(), std::max(height, 1));
  }
  void SetColor(uint32_t color) override {
    if (!widget_) return;
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Base, ToQColor(color));
    palette.setColor(QPalette::Window, ToQColor(color));
    widget_->setPalette(palette);
  }
  std::string Text() const override {
    if (auto* edit = qobject_cast<QLineEdit*>(widget_.data())) return plat::FromQString(edit->text());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget_.data())) return FromWidgetText(memo->toPlainText());
    return {};
  }
  void SetText(const std::string& text) override {
    if (auto* edit = qobject_cast<QLineEdit*>(widget_.data())) edit->setText(plat::ToQString(text));
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget_.data())) memo->setPlainText(ToWidgetText(text));
  }
  bool Checked() const override {
    auto* button = qobject_cast<QAbstractButton*>(widget_.data());
    // A push button is not checkable by default, so it reads as unchecked, and SetChecked leaves
    // it alone.
    return button && button->isCheckable() && button->isChecked();
  }
  void SetChecked(bool checked) override {
    auto* button = qobject_cast<QAbstractButton*>(widget_.data());
    if (button && button->isCheckable()) button->setChecked(checked);
  }

 private:
  QPointer<QWidget> widget_;
  uint8_t kind_;
};

}  // namespace

TFormFields::TFormFields(std::function<void()> submit, std::function<void()> reset)
    : submit_(std::move(submit)), reset_(std::move(reset)) {}

// Makes the widget by its kind on the owner's pane, then wraps it in a field that owns it. It
// stays hidden until SetVisible is called. Without an owner or its pane the result is null.
std::unique_ptr<TFormControl> TFormFields::CreateFormControl(const TFormControlSetup& setup,
                                                            const TLayoutOwner* owner) {
  QWidget* parent = owner ? owner->Control.data() : nullptr;
  if (!parent) return nullptr;
  QWidget* widget = nullptr;
  switch (setup.Kind) {
    case ikMemo: {
      auto* memo = new QPlainTextEdit(parent);
      memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      memo->setPlainText(ToWidgetText(setup.Text));
      memo->resize(setup.Width > 0 ? setup.Width : 185, setup.Height > 0 ? setup.Height : 89);
      widget = memo;
      break;
    }
    case ikCheckBox:
    case ikRadio: {
      QAbstractButton* box = setup.Kind == ikCheckBox ? static_cast<QAbstractButton*>(new QCheckBox(parent))
                                                      : static_cast<QAbstractButton*>(new QRadioButton(parent));
      box->setText(plat::ToQString(setup.Text));
      box->setChecked(setup.Checked);
      widget = box;
      break;
    }
    case ikButton:
    case ikSubmit:
    case ikReset: {
      auto* button = new QPushButton(plat::ToQString(setup.Text), parent);
      // An empty callback is not connected, since calling an empty std::function throws. With the
      // button as context the connection ends with it.
      if (setup.Kind == ikSubmit && submit_) QObject::connect(button, &QPushButton::clicked, button, submit_);
      if (setup.Kind == ikReset && reset_) QObject::connect(button, &QPushButton::clicked, button, reset_);
      widget = button;
      break;
    }
    default: {
      auto* edit = new QLineEdit(plat::ToQString(setup.Text), parent);
      if (setup.Kind == ikPassword) edit->setEchoMode(QLineEdit::Password);
      widget = edit;
      break;
    }
  }
  widget->setObjectName(QStringLiteral("FormField"));
  widget->setFont(FieldFont(setup.Font));
  widget->hide();
  if (setup.Kind != ikMemo) {
    // The hint depends on the font set above, so it is asked for only now. A height given by the
    // page counts for memos alone.
    const QSize hint = widget->sizeHint();
    widget->resize(setup.Width > 0 ? setup.Width : hint.width(), hint.height());
  }
  if (widget->focusPolicy() & Qt::TabFocus) PlaceInTabOrder(widget, setup.TabOrder);
  auto field = std::make_unique<TQtFormField>(widget, setup.Kind);
  // Relies on the order of the kind values: those after ikRadio keep the toolkit's palette.
  if (setup.Kind <= ikRadio) field->SetColor(setup.Color);
  return field;
}

void TTabStops::Add(QWidget* field, int order) {
  // Once one field brings an order the flag stays set, and every later field waits in pending_,
  // even without an order, because its place depends on those before it.
  ordered_ = ordered_ || order >= 0;
  if (ordered_) {
    pending_.emplace_back(field, order);
    return;
  }
  // No field has a place of its own yet: each goes last, as the toolkit chains it. Fields
  // of former layouts are dropped now and then.
  if (settled_.size() >= 2 * live_ + 64) {
    // The limit grows with the fields found alive, which keeps these sweeps rare: the first comes
    // at 64 entries, and if 50 survive, the next comes at 164.
    std::erase_if(settled_, [](const QPointer<QWidget>& kept) { return kept.isNull(); });
    live_ = settled_.size();
  }
  settled_.emplace_back(field);
}

// Fields A and B without an order, then C with 0 and D without, ask for places 0, 1, 0 and 3. From
// the back, D takes slot 3, C slot 0, B the second free slot, which is 2, and A slot 1: C, A, B,
// D.
std::vector<QWidget*> TTabStops::Settle() {
  // Every field in the order it was made, with the place it took among those before it;
  // the settled ones went last. Working back from the last, each field takes the free slot
  // its place counts to (a Fenwick tree of the free slots), as the later ones took theirs.
  std::vector<std::pair<QWidget*, size_t>> made;
  made.reserve(settled_.size() + pending_.size());
  for (const QPointer<QWidget>& field : settled_)
    if (field) made.emplace_back(field.data(), made.size());
  // A pending field already gone keeps its entry, so later numbers still count it. No place
  // exceeds the count of fields before it, so a free slot is found for each.
  for (const auto& [field, order] : pending_)
    made.emplace_back(field.data(), order < 0 ? made.size() : std::min(static_cast<size_t>(order), made.size()));
  const size_t n = made.size();
  // Counted from 1, tree[i] holds the free slots in the stretch that ends at i and is as long as
  // the lowest set bit of i. For n = 4 the entries become 1, 2, 1, 4.
  std::vector<size_t> tree(n + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    tree[i] += 1;
    if (const size_t up = i + (i & (~i + 1)); up <= n) tree[up] += tree[i];
  }
  size_t top = 1;
  while (top * 2 <= n) top *= 2;
  std::vector<QWidget*> places(n, nullptr);
  for (size_t k = n; k-- > 0;) {
    // The slot with place + 1 free slots up to it.
    size_t at = 0;
    size_t rest = made[k].second + 1;
    // Passes over a stretch that holds too few free slots. With entries 1, 2, 1, 4 and rest 3,
    // step 4 is refused, step 2 is taken and leaves rest 1, step 1 is refused: at = 2, the slot
    // counted from 0.
    for (size_t step = top; step > 0; step /= 2)
      if (at + step <= n && tree[at + step] < rest) {
        at += step;
        rest -= tree[at];
      }
    places[at] = made[k].first;
    for (size_t i = at + 1; i <= n; i += i & (~i + 1)) --tree[i];
  }
  settled_.clear();
  pending_.clear();
  std::vector<QWidget*> fields;
  for (QWidget* field : places)
    if (field) {
      fields.push_back(field);
      settled_.emplace_back(field);
    }
  live_ = settled_.size();
  return fields;
}

void TFormFields::PlaceInTabOrder(QWidget* field, int order) {
  QWidget* parent = field->parentWidget();
  if (!parent) return;
  // The key is a bare address that a new pane may reuse; the guarded pointer beside it tells
  // whether the entry's own pane still lives.
  auto& [container, stops] = tabStops_[parent];
  if (!container) {
    container = parent;
    stops = TTabStops();  // a container gone, another one made where it was
  }
  stops.Add(field, order);
  // Without a TABINDEX the toolkit's own chain serves. One posted call covers all containers.
  if (applyPosted_ || !stops.Ordered()) return;
  applyPosted_ = true;
  PostCall(&posts_, [this] { ApplyTabOrders(); });
}

void TFormFields::ApplyTabOrders() {
  applyPosted_ = false;
  for (auto at = tabStops_.begin(); at != tabStops_.end();) {
    auto& [container, stops] = at->second;
    if (!container) {
      at = tabStops_.erase(at);
      continue;
    }
    if (stops.Pending() && stops.Ordered()) {
      const std::vector<QWidget*> fields = stops.Settle();
      // Each call puts the second field right behind the first, so the pairs must run from front
      // to back.
      for (size_t i = 1; i < fields.size(); ++i) QWidget::setTabOrder(fields[i - 1], fields[i]);
    }
    ++at;
  }
}
