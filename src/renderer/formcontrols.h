#pragma once
// Form fields of a document (INPUT): the widget the window side makes for each, as the
// renderer places and reads it, and the routines that read and fill a whole form.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "renderer/layoutdata.h"

// INPUT TYPE codes (ParseInputType).
inline constexpr uint8_t ikText = 0;
inline constexpr uint8_t ikMemo = 1;
inline constexpr uint8_t ikPassword = 2;
inline constexpr uint8_t ikCheckBox = 3;
inline constexpr uint8_t ikRadio = 4;
inline constexpr uint8_t ikButton = 5;
inline constexpr uint8_t ikSubmit = 6;
inline constexpr uint8_t ikReset = 7;
inline constexpr uint8_t ikHidden = 8;

// A form field's widget. Positions are in the owner control's content pixels.
class TFormControl : public TEmbeddedControl {
 public:
  virtual void Move(int32_t left, int32_t top) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual void SetColor(uint32_t color) = 0;
  // The edit's text (edits and memos).
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  // Check boxes and radio buttons.
  virtual bool Checked() const = 0;
  virtual void SetChecked(bool checked) = 0;
};

// The field's control, or null.
inline TFormControl* FieldControl(const TQLXInputData& data) { return dynamic_cast<TFormControl*>(data.Control.get()); }

// What a new control is made with.
struct TFormControlSetup {
  uint8_t Kind = ikText;
  TCanvasFont Font;
  uint32_t Color = 0xFFFFFF;  // BGCOLOR; not used by buttons
  int32_t Width = 0;          // 0: the control's own
  int32_t Height = 0;
  std::string Text;  // edits: the text; boxes and buttons: the caption
  int32_t TabOrder = -1;
  bool Checked = false;
};

// Makes the controls on the window side; the browser gives submit and reset their clicks.
class IFormControlFactory {
 public:
  virtual ~IFormControlFactory() = default;
  virtual std::unique_ptr<TFormControl> CreateFormControl(const TFormControlSetup& setup, const TLayoutOwner* owner) = 0;
};


// The form of the page as comma text of name=value pairs, in document order (a later
// field of the same name wins; an empty value leaves no pair): edits give their text,
// boxes "1" or "0". With passwords false, password fields are left out.
std::string FormValuesText(const std::vector<tQLXDomNode*>& nodes, bool passwords = true);
// Fills the fields from such a text: edits get the value under their name ("" when
// missing), boxes are checked exactly when it is "1".
void SetFormValuesText(const std::vector<tQLXDomNode*>& nodes, const std::string& text);
// Every field back to the document's VALUE and CHECKED.
void ResetFormFields(const std::vector<tQLXDomNode*>& nodes);
// The names of the password fields among the nodes.
std::vector<std::string> PasswordFieldNames(const std::vector<tQLXDomNode*>& nodes);
// What a field prints from the stored form text: the value of an edit or memo, one "*"
// per character of a password, "&nbsp;X&nbsp;" for a box stored as "1"; "" otherwise.
std::string PrintedFormValue(uint8_t kind, const std::string& name, const std::string& formText);
// "\n" written as two characters in a memo's VALUE becomes a line break.
std::string MemoText(const std::string& value);
