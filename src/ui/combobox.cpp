/*
 * Appends captions and their values in step, so that one index finds both.
 */
#include "ui/combobox.h"

#include "platform/text_qt.h"

int TQLComboBox::AddItem(const std::string& caption, const std::string& value) {
  addItem(plat::ToQString(caption));
  FValues.Add(value);
  return count() - 1;
}
