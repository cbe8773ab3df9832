#pragma once
// Windows-1252 text at the Qt boundary (windows, file names, the settings file).

#include <QString>
#include <string>
#include <string_view>

namespace plat {

QString ToQString(std::string_view text1252);
std::string FromQString(const QString& text);

// The order in which the reader's language sorts two words (umlauts among their letters,
// case aside): <0, 0 or >0. A system without a language of its own ("C") sorts as German,
// the language of the program's own texts.
int LocaleCompareText(std::string_view a, std::string_view b);

}  // namespace plat
