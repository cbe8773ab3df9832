// INPUT: form fields placed in the flow of the text as controls; on paper, their stored
// values as text. The routines that read, fill and reset a whole form.

#include "renderer/formcontrols.h"

#include <algorithm>

#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "platform/stringlist.h"
#include "platform/text.h"
#include "renderer/browserlayout.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"
#include "renderer/textattr.h"

namespace {

// Carries INPUT fields through the layout passes and moves whole forms in and out of comma text.
// On screen, LayoutFormControl builds a node's data and control in the init pass, measures and
// places them in the calc pass, then moves and shows the control in the draw pass; the passes
// share that node data, so they must run in this order. On paper there is no control: the stored
// form text is looked up by name and laid out as a text run. FormValuesText, SetFormValuesText and
// ResetFormFields reach live controls through ForEachField and pass over fields without one.
bool IsEdit(uint8_t kind) { return kind == ikText || kind == ikMemo || kind == ikPassword || kind == ikHidden; }
bool IsBox(uint8_t kind) { return kind == ikCheckBox || kind == ikRadio; }
bool IsButton(uint8_t kind) { return kind == ikButton || kind == ikSubmit || kind == ikReset; }

// Extra width beside a caption: the box of a check box, the circle of a radio button,
// the frame of a button.
int32_t CaptionExtra(uint8_t kind) {
  switch (kind) {
    case ikCheckBox: return 12;
    case ikRadio: return 20;
    case ikButton:
    case ikSubmit:
    case ikReset: return 6;
    default: return 0;
  }
}

// The pairs of the fields that have controls, in document order.
template <class F>
void ForEachField(const std::vector<tQLXDomNode*>& nodes, F&& f) {
  for (tQLXDomNode* node : nodes)
    if (auto* data = NodeData<TQLXInputData>(node))
      if (TFormControl* control = FieldControl(*data)) f(*data, *control);
}

}  // namespace

std::string MemoText(const std::string& value) {
  std::string text;
  text.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // Only a backslash directly followed by n is replaced, and both characters are consumed: a, \,
    // n, b gives a, CR, b. The bound check keeps a backslash at the very end as it is.
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
      text += '\r';
      ++i;
    } else {
      text += value[i];
    }
  }
  return text;
}

std::string FormValuesText(const std::vector<tQLXDomNode*>& nodes, bool passwords) {
  TStringList pairs;
  ForEachField(nodes, [&](const TQLXInputData& data, const TFormControl& control) {
    if (data.Kind == ikPassword && !passwords) return;
    if (IsEdit(data.Kind))
      pairs.SetValue(data.Name, control.Text());
    else if (IsBox(data.Kind))
      pairs.SetValue(data.Name, control.Checked() ? "1" : "0");
  });
  return pairs.CommaText();
}

// A text made with passwords false holds no pair for the password fields, so filling from it
// empties them.
void SetFormValuesText(const std::vector<tQLXDomNode*>& nodes, const std::string& text) {
  TStringList pairs;
  pairs.SetCommaText(text);
  ForEachField(nodes, [&](const TQLXInputData& data, TFormControl& control) {
    if (IsEdit(data.Kind))
      control.SetText(pairs.Values(data.Name));
    else if (IsBox(data.Kind))
      control.SetChecked(pairs.Values(data.Name) == "1");
  });
}

void ResetFormFields(const std::vector<tQLXDomNode*>& nodes) {
  ForEachField(nodes, [&](const TQLXInputData& data, TFormControl& control) {
    // A memo's VALUE goes through MemoText here just as at creation, so a reset gives the same
    // text as a new control.
    if (IsEdit(data.Kind))
      control.SetText(data.Kind == ikMemo ? MemoText(data.Value) : data.Value);
    else if (IsBox(data.Kind))
      control.SetChecked(data.Checked);
  });
}

std::vector<std::string> PasswordFieldNames(const std::vector<tQLXDomNode*>& nodes) {
  std::vector<std::string> names;
  // Goes by the node data alone, so a password field without a control is listed too, and a
  // repeated name is listed again.
  for (tQLXDomNode* node : nodes)
    if (auto* data = NodeData<TQLXInputData>(node); data && data->Kind == ikPassword) names.push_back(data->Name);
  return names;
}

std::string PrintedFormValue(uint8_t kind, const std::string& name, const std::string& formText) {
  if (name.empty()) return {};
  TStringList pairs;
  pairs.SetCommaText(formText);
  const std::string value = pairs.Values(name);
  switch (kind) {
    case ikText:
    case ikMemo: return value;
    case ikPassword: return std::string(value.size(), '*');
    case ikCheckBox:
    case ikRadio: return value == "1" ? "&nbsp;X&nbsp;" : "";
    default: return {};
  }
}

void TQLBrowserLayout::LayoutFormControl(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner,
                                         tPATTRsize& state, bool init, bool calc) {
  tPATTRsize& S = state;
  if (S.Printing) {
    if (init) {
      FreeNodeData(node);
      const std::string printed = PrintedFormValue(ParseInputType(GetAttr(node.Attrs, QLXA_TYPE)),
                                                   GetAttr(node.Attrs, QLXA_NAME), Host.FormTextForPrinting());
      node.Text = printed;
    }
    // Buttons, hidden fields, nameless fields and those with an empty value leave no text, so on
    // paper they take no room.
    if (!node.Text.empty()) LayoutTextRun(node, canvas, owner, S, init, calc);
    return;
  }

  // Init makes the control anew from VALUE and CHECKED; text typed into an earlier one is not
  // carried over here.
  if (init) {
    FreeNodeData(node);
    auto data = std::make_unique<TQLXInputData>();
    const auto& a = node.Attrs;
    data->ImageSource = GetAttr(a, QLXA_SRC);
    if (!data->ImageSource.empty()) data->Bitmap = ImagePicture(data->ImageSource, false, false);
    data->Name = GetAttr(a, QLXA_NAME);
    data->Width = ParseExtent(GetAttr(a, QLXA_SIZE));
    const std::string width = GetAttr(a, QLXA_WIDTH);
    const std::string height = GetAttr(a, QLXA_HEIGHT);
    // The conditional picks the member to assign: a WIDTH with a percent sign goes to WidthPercent
    // and leaves the width from SIZE, while a plain WIDTH replaces it.
    if (!width.empty()) (width.find('%') != std::string::npos ? data->WidthPercent : data->Width) = ParseExtent(width);
    if (!height.empty())
      (height.find('%') != std::string::npos ? data->HeightPercent : data->Height) = ParseExtent(height);
    data->Value = GetAttr(a, QLXA_VALUE);
    const std::string tab = GetAttr(a, QLXA_TABINDEX);
    if (!tab.empty()) data->TabIndex = ParseInt(tab);
    data->Checked = GetAttr(a, QLXA_CHECKED) == "yes";
    data->Kind = ParseInputType(GetAttr(a, QLXA_TYPE));
    const bool pictureButton = IsButton(data->Kind) && data->Bitmap;
    // Hidden fields and buttons with a loaded picture get data but no control, so the later passes
    // use their stored Width and Height.
    if (FormControls && data->Kind != ikHidden && !pictureButton) {
      TFormControlSetup setup;
      setup.Kind = data->Kind;
      setup.Font = canvas.Font();
      setup.Color = HtmlColorToColor(GetAttr(a, QLXA_BGCOLOR), 0xFFFFFF);
      setup.Width = std::max(data->Width, 0);
      setup.Height = data->Kind == ikMemo ? std::max(data->Height, 0) : 0;
      setup.Text = data->Kind == ikMemo ? MemoText(data->Value)
                   : IsEdit(data->Kind) ? data->Value
                                        : DecodeEntities(data->Value, true);
      setup.TabOrder = data->TabIndex;
      setup.Checked = IsBox(data->Kind) && data->Checked;
      data->Control = FormControls->CreateFormControl(setup, owner);
    }
    node.Data = std::move(data);
    return;
  }

  auto* data = NodeData<TQLXInputData>(&node);
  if (!data) return;
  TFormControl* control = FieldControl(*data);
  // Like text, a field after a block begins a row of its own below it.
  LeaveBlockRow(S, calc);
  if (S.RowCount == 0) NextRow(S);

  if (calc) {
    // Hidden while it is measured; the draw pass shows it again once it has been moved to its
    // final place.
    if (control) control->SetVisible(false);
    // Worked out again in each calc pass, so the field follows the area: 50 percent of an
    // AreaWidth of 600 gives 300.
    if (data->WidthPercent > 0) data->Width = MulDiv(S.AreaWidth, data->WidthPercent, 100);
    int32_t width = data->Width;
    int32_t height = data->Height;
    if (control) {
      // A caption's box or frame never clips it: the control's own width is the least.
      if (width <= 0 && !IsEdit(data->Kind))
        width = std::max(TextWidthAttr(canvas, DecodeEntities(data->Value, true), S) + CaptionExtra(data->Kind),
                         control->Width());
      if (width <= 0) width = control->Width();
      // Edits show one line of their font; the control keeps the room its frame needs.
      if (height < 1 && (data->Kind == ikText || data->Kind == ikPassword))
        height = std::max(TextHeightAttr(canvas, data->Value, S), control->Height());
      if (height < 1) height = control->Height();
      control->SetWidth(width);
      control->SetHeight(height);
      // The measured size is stored, so a later calc pass takes it as given instead of measuring
      // the caption again; a percentage width is still recomputed.
      data->Width = width;
      data->Height = height;
    }
    // Breaks the row when the field would pass its right edge: with Left 0, RowWidth 400 and X
    // 350, a width of 80 reaches 430 and moves down. A field as wide as the row or wider stays,
    // since a new row would not make it fit.
    if (S.X + data->Width > S.Left + S.RowWidth && data->Width < S.RowWidth) {
      if (S.X - S.Left > S.RowRight) S.RowRight = S.X;
      S.MaxRight = std::max(S.MaxRight, S.RowRight);
      S.X = S.Left;
      S.Y = S.Top + SumStateRows(S, S.RowCount - 1);
      NextRow(S);
      CurrentRow(S).Height = std::max(CurrentRow(S).Height, data->Height);
    }
    data->Left = S.X;
    data->Top = S.Y;
    if (control) control->Move(data->Left, data->Top - S.CanvasOffsetY);
    // A percentage width shrinks with the area, so this pass counts only 5 pixels for it as the
    // least width.
    S.MinWidth = std::max(S.MinWidth, data->WidthPercent > 0 ? 5 : data->Width);
    S.MaxRight = std::max(S.MaxRight, data->Left + data->Width);
    tDRow& row = CurrentRow(S);
    row.Width += data->Width;
    ++row.Items;
    S.X += data->Width;
    // A percentage height is resolved only in the draw pass, so the row reserves the height of the
    // text for it here.
    row.Height = std::max(row.Height, data->HeightPercent > 0 ? TextHeightAttr(canvas, data->Value, S) : data->Height);
    return;
  }

  // Draw: the pen follows the calc pass's break.
  if (control && data->Kind == ikCheckBox) control->SetColor(canvas.BrushColor());
  // A Top below the pen means calc put this field on a new row, so the same step is repeated here.
  if (data->Top > S.Y) {
    S.Y = data->Top;
    NextRow(S);
    S.X = S.Left;
  }
  if (data->HeightPercent > 0) {
    data->Height = MulDiv(data->HeightPercent, S.AvailHeight, 100);
    if (control) control->SetHeight(data->Height);
  }
  // Unless the alignment is left, the Left from calc gives way to where the pen stands in this
  // pass.
  if (S.Align != alLeft) data->Left = S.X;
  if (control) {
    control->Move(data->Left, data->Top - S.CanvasOffsetY);
    control->SetVisible(true);
  }
  const int32_t width = control ? control->Width() : data->Width;
  S.MinWidth = std::max(S.MinWidth, width);
  S.MaxRight = std::max(S.MaxRight, data->Left + width);
  S.X = std::max(S.X, data->Left) + width;
}
