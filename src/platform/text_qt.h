#pragma once
// Windows-1252 text at the Qt boundary (windows, file names, the settings file).

#include <QString>
#include <string>
#include <string_view>

namespace plat {

QString ToQString(std::string_view text1252);
std::string FromQString(const QString& text);

}  // namespace plat
