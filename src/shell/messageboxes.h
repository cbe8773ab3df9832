#pragma once
// Message boxes built from the layout's popup windows, used in place of the system's.

#include <string>

class QWidget;
class TFQLV1Main;

// The popup window of that name, the fallbacks of TPopupWindowList::Find applied.
QWidget* FindPopupWindow(const TFQLV1Main& form, const std::string& name);
// Shows the text ("#key" for a language text) in the named window and returns its modal
// result: 1 func_ok, 7 func_no, 2 func_cancel, Esc or a click on the pane. Without a window,
// 1 when def is true, else 2.
int ShowLayoutMessageBox(TFQLV1Main& form, const std::string& windowName, const std::string& text, bool def);
// The same in "YESNOMESSAGEBOX"; 1 means yes.
int YesNoMessageBox(TFQLV1Main& form, const std::string& text, bool def);
