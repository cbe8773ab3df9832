// The browser's named conditions: flags that filter blocks of a document and that the
// layout's buttons follow, and the basket and note questions a condition text may ask.

#include "browser/browser.h"
#include "library/bookset/bookset.h"
#include "platform/text.h"

namespace {

// Compared exactly, case included, when ClearConditions() is asked to keep the built-in names.
const char* const kBuiltInConditions[] = {"Print",       "Copy",       "Save",   "Note",         "Printmark",
                                          "Bookmark",    "Basket",     "Search", "First",        "Last",
                                          "FirstOnPage", "LastOnPage", "Online", "Sitelistjump", "Sitelistcount"};

// The argument of "name(argument)": trimmed, cut before the last ")" when there is one.
std::string CallArgument(const std::string& text) {
  // Without a "(" find() gives npos, and adding 1 wraps to 0, so the whole text is taken.
  // "func_inbasket( a^3 )" gives "a^3".
  std::string argument = plat::Trim(text.substr(text.find('(') + 1));
  const size_t close = argument.rfind(')');
  if (close != std::string::npos) argument = plat::Trim(argument.substr(0, close));
  return argument;
}

}  // namespace

void TQLBrowser::SetCondition(const std::string& name) { FConditions.insert(name); }

void TQLBrowser::ClearCondition(const std::string& name) { FConditions.erase(name); }

void TQLBrowser::ClearConditions(bool keepBuiltIns) {
  if (!keepBuiltIns) {
    FConditions.clear();
    return;
  }
  for (auto it = FConditions.begin(); it != FConditions.end();) {
    bool builtIn = false;
    for (const char* name : kBuiltInConditions) builtIn = builtIn || *it == name;
    // erase() returns the following element, so the loop advances in both cases without touching a
    // removed one.
    it = builtIn ? std::next(it) : FConditions.erase(it);
  }
}

// Every name is followed by a line break, the last one too; no conditions give an empty text.
std::string TQLBrowser::GetConditions() const {
  std::string text;
  for (const std::string& name : FConditions) text += name + "\r\n";
  return text;
}

// Only the function name is matched without regard to case. The argument is cut from the original
// text and keeps its case, and a plain condition name must match exactly. Without a book set both
// questions answer false.
bool TQLBrowser::TestCondition(const std::string& text) const {
  const std::string lower = plat::AnsiLowerCase(text);
  if (lower.rfind("func_inbasket(", 0) == 0) {
    const std::string argument = CallArgument(text);
    // "a^3" asks for basket "a" and page "3"; without a caret the whole argument is the basket and
    // the page is empty.
    const size_t caret = argument.find('^');
    const std::string basket = argument.substr(0, caret);
    const std::string page = caret == std::string::npos ? std::string() : argument.substr(caret + 1);
    return FContext.BookSet && FContext.BookSet->IsInBasket(basket, page);
  }
  if (lower.rfind("func_innote(", 0) == 0) {
    std::string key = CallArgument(text);
    // The prefix is eight characters long with its caret and is matched in lower case only.
    if (key.rfind("schmerz^", 0) == 0) key.erase(0, 8);
    if (!FContext.BookSet) return false;
    std::string note;
    FContext.BookSet->FindNote(key, "", note);
    return !note.empty();
  }
  return FConditions.count(text) > 0;
}
