// The search query builder: command templates of a layout's search forms over fields whose
// text the reader types, with the options a settings file may hold. Every template must end.
// Input lines: the template; a field's name, "=", its SEARCH template, a tab and its text;
// "opt:" and a "KEY=value" option; "box:" and four flags (phonetic, word root, double
// truncation, title: "1" checked, "0" unchecked, anything else absent).
#include <map>
#include <string>
#include <string_view>

#include "core/options.h"
#include "core/settings.h"
#include "shell/searchquery.h"

namespace {

struct TField {
  std::string templ, text;
};

class TFuzzForm : public ISearchQueryForm {
 public:
  std::map<std::string, TField> fields;
  TSearchOptionBox boxes[4];
  int depth = 0;

  bool ComponentValue(const std::string& reference, TSearchQuery& query, std::string& value) override {
    if (!reference.starts_with("NAME:")) return false;
    const auto it = fields.find(reference.substr(5));
    if (it == fields.end()) return false;
    // The layout's form reads a field that is being read as empty; so does this one.
    if (depth > 0) {
      value.clear();
      return true;
    }
    ++depth;
    value = it->second.templ.empty() ? it->second.text : query.ExpandFieldTemplate(it->second.templ, it->second.text);
    --depth;
    return true;
  }
  TSearchOptionBox OptionBox(TSearchOptionKind kind) const override { return boxes[static_cast<int>(kind)]; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  TTools tools;
  tools.ApplyOptionDefaults();
  TFuzzForm form;
  std::string templ;
  bool first = true;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    const std::string line(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (first) {
      templ = line;
      first = false;
    } else if (line.starts_with("box:")) {
      for (size_t i = 0; i < 4 && 4 + i < line.size(); ++i)
        if (line[4 + i] == '0' || line[4 + i] == '1') form.boxes[i] = {true, line[4 + i] == '1', "ja", "nein"};
    } else if (const size_t equals = line.find('='); equals != std::string::npos) {
      if (line.starts_with("opt:")) {
        tools.FOptions.SetValue(line.substr(4, equals - 4), line.substr(equals + 1));
        continue;
      }
      const size_t tab = line.find('\t', equals);
      form.fields[line.substr(0, equals)] = {
          line.substr(equals + 1, tab == std::string::npos ? std::string::npos : tab - equals - 1),
          tab == std::string::npos ? std::string() : line.substr(tab + 1)};
    }
  }
  (void)BuildSearchQuery({&tools, &form}, templ);
  (void)EscapeSearchValue(templ, templ.size() % 2);
  (void)TranslateOperatorWords(templ, &tools);
  return 0;
}
