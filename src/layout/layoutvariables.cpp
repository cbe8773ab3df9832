// Layout variables and display texts.
#include "layout/layoutvariables.h"

#include <sys/stat.h>

#include <fstream>

#include "core/htmlchar.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/memini.h"
#include "platform/files.h"
#include "platform/stringlist.h"

// Fills the variable list from a file or a definition and turns raw attribute texts into final
// ones. Names are looked up in the "name=value" list both when defining and when expanding.
// ExpandLayoutText works without that list: it takes a language key or plain text and decodes
// entities. A file that cannot be found leaves the list empty, while a directory or an unreadable
// file throws.
void LoadLayoutVariables(TStringList& variables, const std::string& fileName) {
  variables.Clear();
  const std::string native = plat::NativePath(fileName);
  struct stat info {};
  if (::stat(native.c_str(), &info) != 0) return;
  // The INI store reads an unreadable file as an empty one; here that is an error.
  std::ifstream probe(native, std::ios::binary);
  if (!S_ISREG(info.st_mode) || !probe) throw ELayoutVariables("cannot read " + fileName);
  probe.close();
  TMemIniFile ini(fileName);
  TStringList lines;
  ini.ReadSectionValues("vars", lines);
  for (int i = 0; i < lines.Count(); ++i) {
    if (lines[i].find('=') != std::string::npos) variables.Add(lines[i]);
  }
}

std::string ExpandLayoutVariables(const TStringList& variables, const std::string& text) {
  std::string out = text;
  // 0-based here: p and q index the two '%' of a placeholder.
  size_t p = out.find('%');
  int replacements = 0;
  while (p != std::string::npos) {
    const size_t q = out.find('%', p + 1);
    if (q == std::string::npos) break;
    const int index = variables.IndexOfName(std::string_view(out).substr(p + 1, q - p - 1));
    if (index >= 0) {
      // The length is measured before the replacement, so the result may exceed the limit by one
      // value.
      if (++replacements > LayoutExpansionLimit || out.size() > LayoutExpansionMaxLength) {
        LogError("Layout variables do not end in:" + text.substr(0, 200));
        break;
      }
      out.replace(p, q - p + 1, variables.ValueFromIndex(index));
    } else {
      p = q + 1;
    }
    // With a = "x%b%" and b = "1", "%a%" becomes "x%b%", the search resumes at index 1 and the
    // result is "x1".
    p = out.find('%', p + 1);
  }
  return out;
}

bool DefineLayoutVariable(TStringList& variables, const std::string& name, const std::string& value) {
  if (value.empty() || variables.IndexOfName(name) >= 0) return false;
  variables.Add(name + "=" + value);
  return true;
}

std::string ExpandLayoutText(const TQLLanguage* language, const std::string& text) {
  if (language && !text.empty() && text[0] == '#') return DecodeEntities(language->GetText(text.substr(1), ""), true);
  return DecodeEntities(text, true);
}
