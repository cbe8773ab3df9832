// The search query builder's string work: templates, field expansion, term variants.
#include "shell/searchquery.h"

#include <algorithm>

#include "core/htmlchar.h"
#include "core/language.h"
#include "core/options.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/search/queryfields.h"
#include "platform/stringlist.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::ReplaceAll;
using plat::Trim;
using plat::TrimRight;

namespace {

// These three bytes keep a quoted phrase together as one token: SplitBlanks does not cut at them
// and ExpandTermList does not put blanks around them. A value that holds kPhrase also skips the
// term expansion in ExpandFieldClassic.
constexpr char kPhrase = '\xFF';  // joins the words of a phrase into one word
constexpr char kOpen = '\xFD';    // "(" inside a phrase
constexpr char kClose = '\xFE';   // ")" inside a phrase
constexpr char kText[] = "%TEXT%";
constexpr char kPhonetic[] = "%PHONETICTEXT%";

bool Contains(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }
bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

bool ContainsText(const std::string& text, std::string_view what) {
  return AnsiLowerCase(text).find(AnsiLowerCase(what)) != std::string::npos;
}

// Every occurrence of what, compared without regard to case.
std::string ReplaceText(const std::string& text, std::string_view what, std::string_view with) {
  // An empty key would match at the same position again and again, and the loop below would not
  // end.
  if (what.empty()) return text;
  // Positions found in the lowered copy are used to cut the original, so lowering must leave each
  // byte at its place.
  const std::string lower = AnsiLowerCase(text);
  const std::string key = AnsiLowerCase(what);
  std::string out;
  size_t from = 0;
  for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, from)) {
    out.append(text, from, at - from);
    out += with;
    from = at + key.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

// Only runs of the blank itself shrink, and one leading and one trailing blank survive: "  a   b "
// becomes " a b ". Tabs stay, which the "#idxkey#" handling relies on.
std::string ReduceBlanks(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

std::string RemoveChars(std::string text, std::string_view chars) {
  std::erase_if(text, [&](char c) { return chars.find(c) != std::string_view::npos; });
  return text;
}

std::vector<std::string> SplitBlanks(const std::string& text) { return plat::SplitSkippingEmpty(text, ' '); }

std::vector<std::string> SplitLines(const std::string& text) { return plat::SplitSkippingEmpty(text, "\r\n"); }

bool IsBracketToken(const std::string& token) { return token == "(" || token == ")"; }

// A "*" after the word, inside the closing brackets that the bracketed value ends in.
void AddTruncation(std::string& token) {
  size_t end = token.size();
  while (end > 0 && token[end - 1] == ')') --end;
  // "(haus)" becomes "(haus*)", while "haus*" and "()" stay as they are.
  if (end == 0 || token[end - 1] == '*' || token[end - 1] == '(') return;
  token.insert(end, "*");
}

// Whether the word stands at pos as a word of its own (blanks or the text's ends around it).
bool WordAt(const std::string& lower, size_t pos, const std::string& word) {
  // Both strings must be lowered already, and pos must not lie beyond the end of the text, or
  // compare throws.
  if (lower.compare(pos, word.size(), word) != 0) return false;
  const size_t end = pos + word.size();
  return (pos == 0 || lower[pos - 1] == ' ') && (end == lower.size() || lower[end] == ' ');
}

}  // namespace

// The TSearchQuery constructor reads the same four keys into FWords, so a changed key has to
// change in both places.
TOperatorWords OperatorWords(const TTools* tools) {
  const TQLLanguage* language = tools ? tools->FLanguage.get() : nullptr;
  return {GetText(language, "b_VTS_UND", "UND"), GetText(language, "b_VTS_ODER", "ODER"),
          GetText(language, "b_VTS_NICHT", "NICHT"), GetText(language, "b_VTS_NAHE", "NAHE")};
}

void ReplaceNoCase(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  const std::string lowerWhat = plat::LowerCase(what);
  for (size_t at = plat::LowerCase(text).find(lowerWhat); at != std::string::npos;) {
    text.replace(at, what.size(), with);
    // The search goes on behind the inserted text. Replacing " UND " by " UND " would otherwise
    // find itself forever. The text is lowered anew because the replacement may have moved the
    // rest.
    at = plat::LowerCase(text).find(lowerWhat, at + with.size());
  }
}

// The blanks belong to the match, so an operator at the very start or end of the query is left
// alone. With words.And set to "AND", "a und b" becomes "a AND b".
std::string TranslateOperators(std::string query, const TOperatorWords& words) {
  ReplaceNoCase(query, " UND ", " " + words.And + " ");
  ReplaceNoCase(query, " ODER ", " " + words.Or + " ");
  ReplaceNoCase(query, " NICHT ", " " + words.Not + " ");
  ReplaceNoCase(query, " NAHE ", " " + words.Near + " ");
  return query;
}

std::string TranslateOperatorWords(const std::string& text, const TTools* tools) {
  return TranslateOperators(text, OperatorWords(tools));
}

// Quotes are dropped and their content is packed into one word: "rotes Haus" in quotes becomes
// rotes, kPhrase, Haus. Outside quotes a hyphen joins in the same way unless a field is involved.
// A quote that is not closed makes a phrase up to the end of the value.
std::string EscapeSearchValue(const std::string& value, bool hasField) {
  // A value that starts with a bracketed list goes through untouched, with its hyphens, quotes and
  // blanks.
  if (value.starts_with('[') && Contains(value, ']')) return value;
  const std::string text = ReduceBlanks(value);
  if (Contains(text, ':')) hasField = true;
  std::string out;
  bool phrase = false;
  for (char c : text) {
    if (c == '"') {
      phrase = !phrase;
    } else if (phrase) {
      // The entity test comes first, so a character that has an entity does not reach the marker
      // cases below.
      const std::string entity = EncodeEntities(std::string_view(&c, 1));
      if (entity.size() > 1) {
        out += entity;
      } else if (c == '\t' || c == ' ' || c == '#' || c == ':') {
        out += kPhrase;
      } else if (c == '(') {
        out += kOpen;
      } else if (c == ')') {
        out += kClose;
      } else {
        out += c;
      }
    } else if (c == '-') {
      out += hasField ? '-' : kPhrase;
    } else {
      out += c;
    }
  }
  return out;
}

std::string BuildSearchQuery(const TSearchQueryContext& context, const std::string& templ) {
  return TSearchQuery(context).Build(templ);
}

TSearchQuery::TSearchQuery(const TSearchQueryContext& context) : FContext(context) {
  const TQLLanguage* language = FContext.Tools ? FContext.Tools->FLanguage.get() : nullptr;
  FWords[0] = GetText(language, "b_VTS_UND", "UND");
  FWords[1] = GetText(language, "b_VTS_ODER", "ODER");
  FWords[2] = GetText(language, "b_VTS_NICHT", "NICHT");
  FWords[3] = GetText(language, "b_VTS_NAHE", "NAHE");
  const TBookSet* books = FContext.Tools ? FContext.Tools->FBookSet.get() : nullptr;
  // Fixed once per object; ExpandFieldTemplate uses it to choose between ExpandQueryFields and
  // ExpandFieldClassic.
  FNewTechnique = Option(Opt::NEWSEARCHTECH) == "1" || (books && books->NST());
}

std::string TSearchQuery::Option(const char* key) const {
  return FContext.Tools ? FContext.Tools->FOptions.Values(key) : std::string();
}

TSearchOptionBox TSearchQuery::Box(TSearchOptionKind kind) const {
  return FContext.Form ? FContext.Form->OptionBox(kind) : TSearchOptionBox();
}

bool TSearchQuery::TitleOnly() const {
  const TSearchOptionBox box = Box(TSearchOptionKind::Title);
  return box.Exists && box.Checked;
}

// A box without a YesValue is on when it is ticked, and a box whose NoValue is "1" is on when it
// is not ticked.
bool TSearchQuery::DoubleTruncBoxOn() const {
  const TSearchOptionBox box = Box(TSearchOptionKind::DoubleTrunc);
  return box.Exists && ((box.YesValue.empty() && box.Checked) || (box.NoValue == "1" && !box.Checked));
}

bool TSearchQuery::WordRootOn() const {
  const TSearchOptionBox box = Box(TSearchOptionKind::WordRoot);
  return box.Exists && box.Checked;
}

bool TSearchQuery::PhoneticAvailable() const { return FContext.Tools && FContext.Tools->HasPhoneticIndex(); }

bool TSearchQuery::IsWordIndex(const std::string& name) const {
  const TBookSet* books = FContext.Tools ? FContext.Tools->FBookSet.get() : nullptr;
  return books && books->GetIndexType(name) == 3;
}

bool TSearchQuery::HasOperatorWord(const std::string& text) const {
  return std::any_of(std::begin(FWords), std::end(FWords), [&](const std::string& w) { return Contains(text, w); });
}

// The blanks on both sides are required, so an operator that begins or ends the text does not
// count.
bool TSearchQuery::HasSpacedOperatorWord(const std::string& text, bool ignoreCase) const {
  return std::any_of(std::begin(FWords), std::end(FWords), [&](const std::string& w) {
    return ignoreCase ? ContainsText(text, " " + w + " ") : Contains(text, " " + w + " ");
  });
}

// The template is a list of parts separated by "+" or line breaks, whose results are strung
// together without a separator. A part is a quoted literal, an option, an option test, a form
// component's value or plain text, tried in that order. ExpandFieldTemplate and ExpandFieldClassic
// come back here through fresh objects, which leaves this object's FDoubleTruncation alone.
std::string TSearchQuery::Build(const std::string& templ) {
  if (templ.empty()) return {};
  std::string parts = templ;
  ReplaceAll(parts, "+", "\n");
  std::string result;
  for (const std::string& part : plat::SplitSkippingEmpty(parts, "\r\n")) {
    // One apostrophe anywhere makes the whole part a literal, even if it begins with "OPTION:".
    if (Contains(part, '\'')) {
      result += RemoveChars(part, "'");
      continue;
    }
    if (part.starts_with("OPTION:")) {
      result += Option(part.substr(part.find(':') + 1).c_str());
      continue;
    }
    if (part.starts_with("CHECKOPT:")) {
      result += CheckOptionExpr(part.substr(part.find(':') + 1));
      continue;
    }
    std::string value;
    if (FContext.Form && FContext.Form->ComponentValue(part, *this, value)) {
      // No field is passed on, so a hyphen in the value becomes a phrase mark unless the value
      // itself has a colon.
      result += EscapeSearchValue(value, false);
    } else {
      result += part;
    }
    // A CR becomes a blank and an LF vanishes, so a CRLF inside a value leaves one blank: "a\r\nb"
    // gives "a b".
    ReplaceAll(result, "\r", " ");
    ReplaceAll(result, "\n", "");
  }
  return ReduceBlanks(result);
}

std::string TSearchQuery::CheckOptionExpr(const std::string& expression) const {
  // "<>" has to be tried first: with "<" in front, "KEY<>1" would be read as KEY less than ">1".
  // The comparison is by text and not by number, so an option of "10" counts as less than "9". An
  // expression without an operator gives "0".
  for (const char* op : {"<>", "<", ">", "="}) {
    const size_t at = expression.find(op);
    if (at == std::string::npos) continue;
    const std::string key = expression.substr(0, at);
    const std::string given = expression.substr(at + std::char_traits<char>::length(op));
    // Byte order: char_traits<char> compares as unsigned char.
    const int order = Option(key.c_str()).compare(given);
    const std::string_view o(op);
    const bool hit = o == "<>" ? order != 0 : o == "<" ? order < 0 : o == ">" ? order > 0 : order == 0;
    return hit ? "1" : "0";
  }
  return "0";
}

std::string TSearchQuery::ExpandFieldTemplate(const std::string& templ, const std::string& fieldText) {
  std::string t = templ;
  if (Contains(t, "NAME:")) t = TSearchQuery(FContext).Build(t);
  if (!FNewTechnique) return ExpandFieldClassic(t, fieldText);

  const TSearchOptionBox phoneticBox = Box(TSearchOptionKind::Phonetic);
  // Without a box the phonetic index is used whenever there is one; with a box its tick decides.
  // ExpandFieldClassic differs here: without a box it goes by the template's placeholder.
  const bool phonetic = PhoneticAvailable() && (!phoneticBox.Exists || phoneticBox.Checked);
  std::string result;
  ExpandQueryFields(t, fieldText, TitleOnly(), phonetic, Option(Opt::SEARCHRIGHTTRUNK) == "1", DoubleTruncBoxOn(),
                    Option(Opt::USEEMPTYSEARCHFIELDS) == "1", result);
  const std::string merge = Option(Opt::SEARCHMERGE);
  const std::string trimmed = TrimRight(result);
  // A result that already ends in an operator word gets no second one: "titel:haus" with the merge
  // option "UND" becomes "titel:haus UND", and "titel:haus ODER" stays.
  const bool joined = std::any_of(std::begin(FWords), std::end(FWords),
                                  [&](const std::string& w) { return trimmed.ends_with(" " + w); });
  // An empty field adds no operator: the form's query would begin with it or repeat it.
  if (!merge.empty() && !joined && !Trim(result).empty()) result = trimmed + " " + merge;
  return result;
}

// The value passes through in a fixed order: phrases are quoted, replace rules run, blanks become
// operators, the value is escaped, a trailing operator is split off, variants are expanded, and
// the result is put into the template. From the escaping on, w is the working value and v is kept
// for the star test.
std::string TSearchQuery::ExpandFieldClassic(std::string t, std::string v) {
  const std::string merge = Option(Opt::SEARCHMERGE);
  const bool rightTrunc = Option(Opt::SEARCHRIGHTTRUNK) == "1";

  // Value fields: the words between operator words are phrases.
  if (const size_t colon = t.find(':');
      !v.empty() && colon != std::string::npos && !ContainsText(Trim(v), "#idxkey#")) {
    const std::string field = RemoveChars(t.substr(0, colon), "'\"");
    if (field.find_first_of(" ()[]") == std::string::npos && !IsWordIndex(field)) {
      for (const std::string& w : FWords) {
        const std::string word = AnsiLowerCase(w);
        std::string lower = AnsiLowerCase(v);
        for (size_t at = 0; at + word.size() <= lower.size();) {
          if (!WordAt(lower, at, word)) {
            ++at;
            continue;
          }
          const std::string quoted = "\" " + w + " \"";
          v.replace(at, word.size(), quoted);
          // The lowered copy gets the same text, so its positions keep matching those in v.
          lower.replace(at, word.size(), quoted);
          at += quoted.size();
        }
      }
      // With a plain field, rotes haus UND dach first becomes "rotes haus " UND " dach". Dropping
      // the blanks next to quotes gives "rotes haus"UND"dach", and the last loop sets the operator
      // free again: "rotes haus" UND "dach". Collapsing doubled quotes covers values that were
      // typed with quotes.
      v = "\"" + v + "\"";
      while (Contains(v, "\"\"")) ReplaceAll(v, "\"\"", "\"");
      ReplaceAll(v, "\" ", "\"");
      ReplaceAll(v, " \"", "\"");
      for (const std::string& w : FWords) ReplaceAll(v, "\"" + w + "\"", "\" " + w + " \"");
    }
  }

  // ExpandTermVariants reads this member, so a setting from an earlier call must not carry over.
  FDoubleTruncation = false;
  if (ContainsText(t, "%PHONETICDOUBLETEXT%")) {
    FDoubleTruncation = true;
    t = ReplaceText(t, "%PHONETICDOUBLETEXT%", kPhonetic);
  }
  std::string out = t;

  const std::string tv = Trim(v);
  // An index key is taken literally: its blanks go and the replace rules are not applied to it.
  if (tv.starts_with("#idxkey#") && tv.ends_with("##") && !HasSpacedOperatorWord(v, false)) {
    std::erase(v, ' ');
  } else if (FContext.Tools) {
    v = FContext.Tools->ApplyReplaceRules(v);
  }
  // Plain words are linked by the merge option: "rotes haus" with "UND" becomes "rotes UND haus".
  // A value that starts with a quote or has an operator between its words is left as typed.
  if (!v.starts_with('"') && !HasSpacedOperatorWord(v, true)) ReplaceAll(v, " ", " " + merge + " ");
  // An operator of one character may stand without blanks; "a&b" becomes "a & b" if "&" is such a
  // word, so that later splitting at blanks finds it.
  for (const std::string& w : FWords)
    if (w.size() == 1) ReplaceAll(v, w, " " + w + " ");
  if (TitleOnly()) out = ReplaceText(out, kText, std::string("titel:") + kText);

  std::string w = EscapeSearchValue(Trim(v), Contains(out, ':'));

  std::string joiner;
  // An operator at the end of the value is taken off here and joins this field to what follows, in
  // place of the merge option.
  if (Contains(w, ' ')) {
    for (const std::string& word : FWords) {
      if (w.ends_with(" " + word)) {
        joiner = " " + word;
        w.erase(w.size() - joiner.size());
        break;
      }
    }
  }

  bool phonetic = false;
  if (PhoneticAvailable()) {
    phonetic = ContainsText(out, kPhonetic);
    if (const TSearchOptionBox box = Box(TSearchOptionKind::Phonetic); box.Exists) {
      // The tick overrules the template: a ticked box also sends plain %TEXT% through the
      // expansion, and an unticked one turns the phonetic lookup off even for a phonetic
      // placeholder.
      phonetic = box.Checked;
      if (box.Checked) out = ReplaceText(out, kText, kPhonetic);
    }
  }

  const bool starred = v.size() >= 1 && v.starts_with('*') && v.ends_with('*') && !Contains(v, ' ');
  // Fragment and word root searches need ExpandTermList, which runs only for the phonetic
  // placeholder, so %TEXT% is changed into it. The stars can go afterwards because
  // FDoubleTruncation now carries their meaning.
  if (FDoubleTruncation || WordRootOn() || DoubleTruncBoxOn() || starred) {
    FDoubleTruncation = true;
    out = ReplaceText(out, kText, kPhonetic);
  }
  if (starred) {
    std::erase(v, '*');
    std::erase(w, '*');
  }

  // An empty field gives a single blank and no joiner, so no operator is left without an operand.
  // With USEEMPTYSEARCHFIELDS at "1" a template that is not empty is filled in all the same.
  if (Trim(w).empty() && !(Option(Opt::USEEMPTYSEARCHFIELDS) == "1" && !out.empty())) return " ";

  std::string expansion;
  if (ContainsText(out, kPhonetic)) {
    if (!Contains(w, kPhrase)) {
      if (!Contains(w, '"') && Option(Opt::DEEPPHONSEARCH) != "0") {
        // Each word is put into the template by itself, so that its field name travels with it:
        // "rot UND haus" in "titel:%PHONETICTEXT%" becomes "titel:rot UND titel:haus". Apostrophes
        // from the template are removed at the end.
        std::string spaced = w;
        ReplaceAll(spaced, "(", " ( ");
        ReplaceAll(spaced, ")", " ) ");
        std::string rebuilt;
        for (const std::string& token : SplitBlanks(spaced)) {
          if (!rebuilt.empty()) rebuilt += ' ';
          rebuilt += IsBracketToken(token) || HasOperatorWord(token) ? token : ReplaceText(out, kPhonetic, token);
        }
        w = RemoveChars(rebuilt, "'");
      }
      expansion = ExpandTermList(w, phonetic);
    } else {
      expansion = w;
    }
  }

  if (ContainsText(w, "#idxkey#") && Contains(w, '\t')) {
    const size_t tab = w.rfind('\t');
    std::string tail = w.substr(tab + 1);
    std::erase(tail, ' ');
    w = w.substr(0, tab + 1) + tail;
  }
  // Several words in a template without a field are bracketed; in a field they are quoted if no
  // operator is among them. The quote matters below, where a value that starts with one is put in
  // whole and not word by word.
  if (const std::string tw = Trim(w); tw.size() > 1 && tw.find(' ', 1) != std::string::npos) {
    const bool indexKey = ContainsText(w, "#idxkey#");
    if ((!Contains(out, ':') || ContainsText(out, "qlidx:")) && !indexKey) {
      w = "(" + w + ")";
    } else if (!indexKey && !HasOperatorWord(w)) {
      w = "\"" + w + "\"";
    }
  }

  // The joiner is the operator typed at the end, else the merge option, else ODER, with one blank
  // on each side.
  if (Trim(joiner).empty()) joiner = merge;
  if (Trim(joiner).empty()) {
    joiner = " " + Oder() + " ";
  } else {
    joiner = " " + Trim(joiner) + " ";
  }
  if (expansion.empty()) expansion = w;

  // A field name is named when the template has a ":"; a word index takes trailing stars.
  const auto truncates = [&](const std::string& o) {
    const size_t colon = o.find(':');
    return colon == std::string::npos || IsWordIndex(o.substr(0, colon));
  };
  // The terms reach the template in one of four ways. If the expansion has no blank although the
  // value has several words, the template is repeated for each word. Without a field the expansion
  // is pasted in. If only the template names a field, SubstituteFieldTerms gives it to each term.
  // If the expansion has field names of its own, it replaces the template, which also holds for a
  // %TEXT% template.
  if (ContainsText(out, kPhonetic) && Contains(Trim(w), ' ') && !w.starts_with('"') && !Contains(expansion, ' ')) {
    const std::string old = out;
    out.clear();
    for (const std::string& token : SplitBlanks(w))
      out += (HasOperatorWord(token) ? token : ReplaceText(old, kPhonetic, token)) + " ";
  } else if (!Contains(out, ':')) {
    out = ReplaceText(out, kPhonetic, expansion);
  } else if (!Contains(expansion, ':')) {
    out = SubstituteFieldTerms(out, expansion);
  } else {
    out = expansion;
  }
  if (ContainsText(out, kText) && Contains(w, ' ') && !w.starts_with('"') &&
      !(w.size() > 1 && AnsiLowerCase(w.substr(1)).starts_with("#idxkey#"))) {
    const std::string old = out;
    const bool addStar = rightTrunc && truncates(old);
    out.clear();
    // Brackets still cling to the words here, which AddTruncation allows for: "(rot UND haus)" in
    // "%TEXT%" with right truncation becomes "(rot* UND haus*) ".
    for (std::string token : SplitBlanks(w)) {
      if (std::find(std::begin(FWords), std::end(FWords), token) != std::end(FWords)) {
        out += token + " ";
        continue;
      }
      if (addStar) AddTruncation(token);
      out += ReplaceText(old, kText, token) + " ";
    }
  } else {
    if (rightTrunc && truncates(out)) AddTruncation(w);
    out = ReplaceText(out, kText, w);
  }

  const std::string trimmed = Trim(out);
  const bool endsWithOperator = std::any_of(std::begin(FWords), std::end(FWords),
                                            [&](const std::string& word) { return trimmed.ends_with(word); });
  // The text already ends in an operator, so a joiner would double it.
  if (endsWithOperator) return TSearchQuery(FContext).Build(out);
  if (!Contains(out, ' ')) return TSearchQuery(FContext).Build(out) + joiner;
  // The brackets make the joiner apply to the whole field and not just to its last term.
  return TSearchQuery(FContext).Build("(" + trimmed + ") ") + joiner;
}

// A single token is replaced by its variants. With several tokens, only those beside NAHE, UND or
// ODER are expanded, through ExpandOperatorPair; the others stay as typed.
std::string TSearchQuery::ExpandTermList(const std::string& text, bool phonetic) {
  std::string spaced;
  bool phrase = false;
  for (char c : text) {
    if (c == '"') phrase = !phrase;
    if (!phrase && (c == '(' || c == ')')) {
      spaced += ' ';
      spaced += c;
      spaced += ' ';
    } else {
      spaced += c;
    }
  }
  std::vector<std::string> tokens = SplitBlanks(ReduceBlanks(spaced));

  if (tokens.size() == 1) {
    const std::string& t = tokens[0];
    std::vector<std::string> variants = ExpandTermVariants(t, phonetic);
    if (phonetic) {
      // The variants may come back without the typed stars, so these are put back: for "haus*" at
      // the end, for "*haus" at the front, and for "ha*s" at position 2 of each variant. The
      // search starts at 1 to pass over a leading star.
      const size_t star = t.find('*', 1);
      for (std::string& variant : variants) {
        if (variant.empty()) continue;
        if (t.starts_with('*') && !variant.starts_with('*')) variant.insert(0, "*");
        if (std::count(t.begin(), t.end(), '*') == 1 && t.ends_with('*')) {
          if (!variant.ends_with('*')) variant += '*';
        } else if (star != std::string::npos && star <= variant.size() &&
                   (star == variant.size() || variant[star] != '*')) {
          variant.insert(star, "*");
        }
      }
    }
    std::erase(variants, std::string());
    // The stars can make two spellings one.
    for (size_t i = 1; i < variants.size();) {
      // The first of two equal spellings stays, which keeps the order of the rest.
      if (std::find(variants.begin(), variants.begin() + static_cast<ptrdiff_t>(i), variants[i]) !=
          variants.begin() + static_cast<ptrdiff_t>(i)) {
        variants.erase(variants.begin() + static_cast<ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (variants.size() > 1) {
      std::string joined;
      for (const std::string& variant : variants) joined += (joined.empty() ? "" : " " + Oder() + " ") + variant;
      tokens[0] = "(" + joined + ")";
    } else if (variants.size() == 1) {
      tokens[0] = variants[0];
    }
  } else {
    for (size_t i = 0; i < tokens.size();) {
      const std::string token = Trim(tokens[i]);
      if (token == Nahe() || token == Und() || token == Oder()) {
        // The call changes the length of the list, so the next index has to come from its result.
        i = ExpandOperatorPair(tokens, i, phonetic);
      } else {
        ++i;
      }
    }
  }

  std::string out;
  for (const std::string& token : tokens) out += token + " ";
  return TrimRight(out);
}

// Each variant on the left is paired with each on the right. With rot and rote before UND and haus
// after it, the three tokens become ( ( rot UND haus ) ODER ( rote UND haus ) ). These are 13
// tokens, so with index 1 the result is 13, the position just behind them.
size_t TSearchQuery::ExpandOperatorPair(std::vector<std::string>& tokens, size_t index, bool phonetic) {
  if (index == 0 || index + 1 >= tokens.size()) return index + 1;
  const std::string left = tokens[index - 1];
  const std::string right = tokens[index + 1];
  // A bracket is no term, and a token with "[" is already a list of variants, so the operator
  // between them is passed over.
  const auto blocks = [](const std::string& t) { return IsBracketToken(t) || Contains(t, '['); };
  if (blocks(left) || blocks(right)) return index + 1;
  std::vector<std::string> pairs;
  const std::vector<std::string> lefts = ExpandTermVariants(left, phonetic);
  const std::vector<std::string> rights = ExpandTermVariants(right, phonetic);
  for (const std::string& l : lefts) {
    if (l.empty()) continue;
    for (const std::string& r : rights) {
      if (r.empty()) continue;
      if (!pairs.empty()) pairs.push_back(Oder());
      pairs.insert(pairs.end(), {"(", l, tokens[index], r, ")"});
    }
  }
  if (pairs.empty()) return index + 1;
  pairs.insert(pairs.begin(), "(");
  pairs.push_back(")");
  tokens.erase(tokens.begin() + static_cast<ptrdiff_t>(index - 1), tokens.begin() + static_cast<ptrdiff_t>(index + 2));
  tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(index - 1), pairs.begin(), pairs.end());
  return index - 1 + pairs.size();
}

std::vector<std::string> TSearchQuery::ExpandTermVariants(const std::string& whole, bool phonetic) {
  // These tokens are keys and not words, so no variants are looked up.
  if (ContainsText(whole, "srchgrpidx:") || ContainsText(whole, "#idxkey#")) return {whole};
  std::string prefix, term = whole;
  // The field name would spoil the lookups, so it is cut off here and put back in front of the
  // results.
  if (const size_t colon = term.find(':'); colon != std::string::npos) {
    prefix = term.substr(0, colon + 1);
    term.erase(0, colon + 1);
  }
  const bool fragments = DoubleTruncBoxOn() || FDoubleTruncation;
  if (fragments) {
    for (char c : Option(Opt::WILDCARDS))
      if (const size_t at = term.find(c); at != std::string::npos) term.erase(at, 1);
  }
  const TTools* tools = FContext.Tools;
  const auto addLines = [](std::string& to, const std::string& more) {
    if (!to.empty() && !to.ends_with('\n') && !to.ends_with('\r')) to += "\r\n";
    to += more;
  };
  std::string r;
  if (phonetic && tools) {
    r = tools->ExpandPhonetic(fragments && !term.ends_with('*') ? term + "*" : term);
    r = RemoveChars(r, "<>=");
  }
  if (WordRootOn() && tools) {
    addLines(r, tools->ExpandWordRoot(term));
    r = RemoveChars(r, "<>=");
  }
  if (fragments) {
    // The sources are collected before r grows, so words found by the fragment lookup are not
    // looked up again.
    std::vector<std::string> sources = plat::SplitSkippingEmpty(term, "\r\n ");
    for (std::string& line : plat::SplitSkippingEmpty(r, "\r\n ")) sources.push_back(std::move(line));
    for (const std::string& line : sources) {
      if (tools) {
        addLines(r, tools->ExpandWordFragment(line));
      } else {
        addLines(r, line + "*");
      }
    }
    r = RemoveChars(r, "<>=");
    // A lone result of fewer than three characters is widened, "ab" to "ab*".
    if (!Contains(r, ' ') && r.size() < 3) r += '*';
  } else if (term.size() > 2 && term.starts_with('*') && term.ends_with('*')) {
    term = term.substr(1, term.size() - 2);
    addLines(r, tools ? tools->ExpandWordFragment(term) : term + "*");
  }
  // Without a result the term stands for itself.
  if (r.empty()) r = term;

  TStringList unique;
  unique.SetSorted(true);
  unique.SetDuplicates(dupIgnore);
  for (const std::string& line : SplitLines(r)) unique.Add(line);
  std::vector<std::string> lines(unique.begin(), unique.end());
  // The list is sorted and free of duplicates, so the term has to be moved: rose, rot, rote for
  // the term rot becomes rot, rose, rote. A single result is returned as it is, even if it differs
  // from the term.
  if (lines.size() > 1) {
    // The term leads; a copy of it further down would only repeat it.
    std::erase(lines, term);
    lines.insert(lines.begin(), term);
  }

  // Fragment variants are returned as one bracketed list, such as "titel:[haus,hausbau]". As it is
  // a single entry, ExpandTermList adds no ODER to it.
  if (fragments && Option(Opt::DEEPPHONSEARCH) != "0") {
    std::string joined;
    for (const std::string& line : lines)
      if (!line.empty()) joined += (joined.empty() ? "" : ",") + line;
    if (Contains(joined, ',')) joined = "[" + joined + "]";
    if (!prefix.empty() && !Contains(joined, prefix)) joined = prefix + joined;
    return {joined};
  }
  for (std::string& line : lines) line = prefix + line;
  return lines;
}

std::string TSearchQuery::SubstituteFieldTerms(const std::string& templ, const std::string& terms) const {
  const std::string key = AnsiLowerCase(std::string(":") + kPhonetic);
  std::string s = templ;
  // Which bytes were put in from the terms: a placeholder the reader typed is text, never
  // expanded (each round would put it in anew, without end).
  std::vector<bool> put(s.size(), false);
  const auto fromTemplate = [&](size_t at, size_t length) {
    const auto first = put.begin() + static_cast<std::ptrdiff_t>(at);
    return std::find(first, first + static_cast<std::ptrdiff_t>(length), true) == first + static_cast<std::ptrdiff_t>(length);
  };
  // Every occurrence of what (lower case) whose last tail bytes came from the template, as
  // ReplaceText replaces them; false when there was none.
  const auto replace = [&](const std::string& what, size_t tail, const std::string& with) {
    const std::string lower = AnsiLowerCase(s);
    std::string out;
    std::vector<bool> outPut;
    size_t from = 0;
    bool replaced = false;
    for (size_t found = lower.find(what); found != std::string::npos; found = lower.find(what, found + 1)) {
      // Only the last tail bytes must come from the template, as the field name in front of them
      // may stand in text already put in. The first test skips a match that overlaps the one just
      // replaced.
      if (found < from || !fromTemplate(found + what.size() - tail, tail)) continue;
      out.append(s, from, found - from);
      outPut.insert(outPut.end(), put.begin() + static_cast<std::ptrdiff_t>(from), put.begin() + static_cast<std::ptrdiff_t>(found));
      out += with;
      outPut.insert(outPut.end(), with.size(), true);
      from = found + what.size();
      replaced = true;
    }
    if (!replaced) return false;
    out.append(s, from, std::string::npos);
    outPut.insert(outPut.end(), put.begin() + static_cast<std::ptrdiff_t>(from), put.end());
    s = std::move(out);
    put = std::move(outPut);
    return true;
  };
  // Each round replaces at least the placeholder it found, and inserted bytes are marked, so the
  // placeholders left from the template become fewer and the loop ends.
  for (;;) {
    const std::string lower = AnsiLowerCase(s);
    size_t at = lower.find(key);
    while (at != std::string::npos && !fromTemplate(at, key.size())) at = lower.find(key, at + 1);
    if (at == std::string::npos) break;
    size_t start = at;
    // The name reaches back over small letters, digits and underscores and ends at the first other
    // byte.
    while (start > 0) {
      const char c = s[start - 1];
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) break;
      --start;
    }
    const std::string name = s.substr(start, at - start);
    if (name.empty() || !replace(name + key, key.size(), PrefixFieldName(name, terms))) break;
  }
  const std::string placeholder = AnsiLowerCase(kPhonetic);
  // What is left has no field name directly before it, so the terms go in bare:
  // "titel:(%PHONETICTEXT%)" becomes "titel:(rot ODER rote)".
  replace(placeholder, placeholder.size(), terms);
  return s;
}

// The field is put before each term but not before brackets or operators: "(rot ODER rote)" for
// titel becomes "(titel:rot ODER titel:rote)".
std::string TSearchQuery::PrefixFieldName(const std::string& name, const std::string& terms) const {
  const bool wordIndex = IsWordIndex(name);
  const std::string field = name + ":";
  // In a word index a phrase mark also ends a word and is written as a blank, so each word of the
  // phrase gets the field. In other fields the phrase stays one term with one field name.
  const auto ends = [&](char c) { return c == ' ' || c == '(' || c == ')' || (wordIndex && c == kPhrase); };
  std::string out;
  bool inWord = false;
  for (size_t i = 0; i < terms.size();) {
    const char c = terms[i];
    if (ends(c)) {
      out += wordIndex && c == kPhrase ? ' ' : c;
      inWord = false;
      ++i;
      continue;
    }
    if (!inWord) {
      inWord = true;
      bool passed = false;
      for (const std::string* w : {&Und(), &Oder(), &Nahe(), &Nicht()}) {
        const size_t end = i + w->size();
        // The operator must end where the word ends, so a term such as UNDINE is not taken for
        // UND.
        if (!w->empty() && terms.compare(i, w->size(), *w) == 0 && (end == terms.size() || ends(terms[end]))) {
          out += *w;
          i = end;
          passed = true;
          break;
        }
      }
      if (passed) continue;
      // A term that already carries this field does not get it twice.
      if (terms.compare(i, field.size(), field) != 0) out += field;
    }
    out += c;
    ++i;
  }
  return out;
}
