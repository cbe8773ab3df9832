/*
 * Works out which site ids a query finds by going over the keys of a book model, with no index
 * file read. Evaluate hands the query tree to TEvaluation, which resolves terms through MatchTerm
 * and groups by recursion, then combines the hits from left to right. RenderQuery writes the same
 * tree as text to type, so both sides of a comparison start from one TQuery. For random tests the
 * publication is made first, then its oracle and queries over its keys.
 */
#include "publisher/queryoracle.h"

#include <algorithm>
#include <cctype>

#include "core/htmlchar.h"
#include "core/routines.h"
#include "library/bookfiles/collation.h"
#include "platform/text.h"
#include "publisher/indexconfig.h"
#include "publisher/writers.h"

using plat::AnsiLowerCase;
using plat::AnsiSameText;
using plat::AnsiUpperCase;
using plat::SplitSkippingEmpty;

namespace publisher {

namespace {

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Groups recurse, and operator words go before their operand: operators {ODER, NICHT}, index titel
// and text abe* give "ODER NICHT titel:abe*". A set fieldGroup wins over the group flag, here as
// in TEvaluation.
std::string RenderItems(const std::vector<TQueryItem>& items) {
  std::vector<std::string> parts;
  for (const TQueryItem& item : items) {
    std::string operand;
    if (!item.fieldGroup.empty()) {
      operand = item.fieldGroup + ": ( " + RenderItems(item.items) + " )";
    } else if (item.group) {
      operand = item.tight ? "(" + RenderItems(item.items) + ")" : "( " + RenderItems(item.items) + " )";
    } else {
      operand = (item.index.empty() ? std::string() : item.index + ":") + item.text;
    }
    std::string ops = Join(item.operators);
    parts.push_back(ops.empty() ? operand : ops + " " + operand);
  }
  return Join(parts);
}

void Unite(TOracleHits& into, const TOracleHits& from) {
  for (const auto& [id, weights] : from) into[id].insert(weights.begin(), weights.end());
}

const TSearchIndexModel* FindIndex(const TBookModel& book, const std::string& name) {
  for (const TSearchIndexModel& index : book.searchIndexes)
    if (AnsiSameText(index.name, name)) return &index;
  return nullptr;
}

}  // namespace

std::string RenderQuery(const TQuery& query) { return RenderItems(query); }

std::string VerifyText(const std::string& text) {
  std::string out;
  // Bytes from 128 up are dropped along with blanks and punctuation, so "Bär 7" becomes "br7". A
  // verify callback has to reduce document texts the same way before it compares.
  for (unsigned char c : text)
    if (c < 128 && std::isalnum(c)) out += static_cast<char>(std::tolower(c));
  return out;
}

// The form of the text decides the search, tested in a fixed order: quotes, value list,
// comparison, lone *, then plain words and wildcards. An unknown index gives no hits rather than
// an error.
TOracleHits TQueryOracle::MatchTerm(const std::string& indexName, const std::string& text) const {
  TOracleHits hits;
  const TSearchIndexModel* index = FindIndex(*book, indexName);
  if (!index) return hits;
  auto type = types.find(AnsiLowerCase(indexName));
  const bool numeric = type != types.end() && type->second == 2;
  std::string t = AnsiLowerCase(text);
  // Keys are matched by their words; ranges compare as the book is sorted.
  auto collect = [&](auto&& selects) {
    for (const TSearchKey& key : index->keys) {
      if (!selects(AnsiUpperCase(DecodeEntities(key.key, true)), key.key)) continue;
      for (const TSearchPosting& posting : key.postings) hits[posting.siteId].insert(posting.weight);
    }
  };
  auto equals = [&](const std::string& key, const std::string& term) {
    return numeric ? ParseInt(key) == ParseInt(term) : key == AnsiUpperCase(term);
  };

  // The size test keeps a single quote mark from counting as both ends. A * before the closing
  // quote is dropped, so "abe*" in quotes finds just the key abe.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
    std::string inner = t.substr(1, t.size() - 2);
    if (!inner.empty() && inner.back() == '*') inner.pop_back();
    collect([&](const std::string& key, const std::string&) { return equals(key, inner); });
    return hits;
  }
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
    std::vector<std::string> items = SplitSkippingEmpty(t.substr(1, t.size() - 2), ',');
    collect([&](const std::string& key, const std::string&) {
      return std::any_of(items.begin(), items.end(), [&](const std::string& item) { return equals(key, item); });
    });
    return hits;
  }
  // The two-character operators come first: with "<" ahead of them, "<=1960" would be cut to the
  // term "=1960".
  for (const char* op : {"<=", ">=", "<", ">", "="}) {
    if (!t.starts_with(op)) continue;
    const std::string term = t.substr(std::string(op).size());
    const std::string upper = AnsiUpperCase(term);
    const std::string encoded = AnsiUpperCase(EncodeEntities(term));
    collect([&](const std::string& key, const std::string& written) {
      // Negative, zero or positive as the key lies before, at or after the term: the numeric key
      // 1975 against 1960 gives 1 - 0 = 1, so ">" and ">=" select it. With collation the rank
      // decides even on a numeric index, and the term is encoded because the keys are compared as
      // written.
      const int d = numeric && !collation ? (ParseInt(key) > ParseInt(term)) - (ParseInt(key) < ParseInt(term))
                    : collation           ? RankCompare(AnsiUpperCase(AnsiLowerCase(written)), encoded)
                                          : key.compare(upper);
      const std::string o = op;
      if (o == "<=") return d <= 0;
      if (o == ">=") return d >= 0;
      if (o == "<") return d < 0;
      if (o == ">") return d > 0;
      return d == 0;
    });
    return hits;
  }
  // Taken before the wildcard branches, since with collation the branch for a star at both ends
  // finds nothing.
  if (t == "*") {
    collect([](const std::string&, const std::string&) { return true; });
    return hits;
  }
  const std::string upper = AnsiUpperCase(t);
  const size_t star = upper.find('*');
  if (star == std::string::npos) {
    collect([&](const std::string& key, const std::string&) { return equals(key, t); });
  } else if (upper.back() == '*' && star == 0 && collation) {
    // Sorted by rank, the leading wildcard stays part of the prefix, which no key has.
  } else if (upper.back() == '*') {
    // A leading wildcard as well: searched by the prefix between them.
    const std::string prefix = upper.substr(star == 0 ? 1 : 0, upper.size() - (star == 0 ? 2 : 1));
    collect([&](const std::string& key, const std::string&) { return key.starts_with(prefix); });
  } else if (star == 0) {
    const std::string suffix = upper.substr(1);
    collect([&](const std::string& key, const std::string&) { return key.ends_with(suffix); });
  } else {
    const std::string prefix = upper.substr(0, star);
    const std::string suffix = upper.substr(star + 1);
    collect(
        [&](const std::string& key, const std::string&) { return key.starts_with(prefix) && key.ends_with(suffix); });
  }
  return hits;
}

namespace {

struct TEvaluation {
  const TQueryOracle& oracle;

  // Folds the operands from left to right without precedence: a ODER b UND c is (a ODER b) UND c.
  // Each group is a call of its own, with its own flags and EXAKT chain.
  TOracleHits Items(const std::vector<TQueryItem>& items, const std::string& defaultIndex, std::string* text) const {
    TOracleHits result;
    bool first = true, conjunction = true, negate = false, nearby = false, exact = false;
    std::string previous, chain;
    for (const TQueryItem& item : items) {
      // The words set the flags in turn, so {ODER, NICHT} leaves conjunction false and negate
      // true. A word not listed here changes nothing.
      for (const std::string& word : item.operators) {
        if (word == "UND") {
          conjunction = true;
          nearby = exact = false;
        } else if (word == "NAHE") {
          conjunction = nearby = true;
          exact = false;
        } else if (word == "EXAKT") {
          conjunction = exact = true;
          nearby = false;
        } else if (word == "ODER") {
          conjunction = nearby = exact = false;
        } else if (word == "NICHT") {
          negate = true;
        }
      }
      TOracleHits hits;
      std::string current;
      if (!item.fieldGroup.empty()) {
        // Plain words inside search the group's own index. For the document check the whole group
        // counts as one text: titel holding ab ODER cd becomes "titelabodercd".
        hits = Items(item.items, item.fieldGroup, nullptr);
        current = VerifyText(item.fieldGroup + RenderItems(item.items));
      } else if (item.group) {
        hits = Items(item.items, defaultIndex, nullptr);
        current = VerifyText(RenderItems(item.items));
      } else {
        const std::string index = !item.index.empty() ? item.index : !defaultIndex.empty() ? defaultIndex : "qlidx";
        hits = oracle.MatchTerm(index, item.text);
        current = VerifyText(item.text);
      }
      // The first operand is taken as it is; operator words before it, NICHT included, have no
      // earlier result to act on.
      if (first) {
        result = std::move(hits);
        first = false;
      } else {
        if (!conjunction) {
          Unite(result, hits);
        } else {
          TOracleHits combined;
          for (auto& [id, weights] : result) {
            auto other = hits.find(id);
            // Drops a site when negate equals found: a plain conjunction drops those missing from
            // hits, NICHT those present. So other points to an entry whenever its weights are
            // merged below; under NICHT it is end() and must not be read.
            if (negate == (other != hits.end())) continue;
            combined[id] = weights;
            if (!negate) combined[id].insert(other->second.begin(), other->second.end());
          }
          result = std::move(combined);
        }
        if (nearby && oracle.verify)
          std::erase_if(result, [&](const auto& hit) { return !oracle.verify(hit.first, previous, current, false); });
        // Grows over successive EXAKT: for a EXAKT b EXAKT c it is "ab", then "abc". The check
        // waits until the loop is done, so that the whole sequence is tested in one call.
        if (exact) chain = (chain.empty() ? previous : chain) + current;
      }
      previous = current;
      // Operands with no operator word between them form a conjunction, and NICHT covers a single
      // operand.
      conjunction = true;
      negate = false;
    }
    if (!chain.empty() && oracle.verify)
      std::erase_if(result, [&](const auto& hit) { return !oracle.verify(hit.first, chain, "", true); });
    if (text) *text = VerifyText(RenderItems(items));
    return result;
  }
};

std::string RandomWord(TRandom& random, bool umlauts) {
  static const char kLetters[] = "abeiklmnorst";
  static const char kUmlauts[] = "abeiklmnorst\xE4\xF6\xFC\xDF";
  const char* letters = umlauts ? kUmlauts : kLetters;
  const size_t count = umlauts ? sizeof kUmlauts - 1 : sizeof kLetters - 1;
  std::string word;
  // Two to six letters; RandomText needs at least two to cut a key.
  const int length = 2 + static_cast<int>(random.Below(5));
  for (int i = 0; i < length; ++i) word += letters[random.Below(count)];
  return word;
}

std::vector<std::string> RandomWords(TRandom& random, size_t count, bool umlauts) {
  // A key that reads like an operator word could change the meaning of a rendered query, so such
  // words are drawn again, as are repeats.
  static const std::set<std::string> kOperatorLike = {"und", "oder", "nicht", "nahe", "exakt", "all"};
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (words.size() < count) {
    std::string word = RandomWord(random, umlauts);
    if (kOperatorLike.count(word) || !seen.insert(word).second) continue;
    words.push_back(word);
  }
  return words;
}

}  // namespace

TOracleHits TQueryOracle::Evaluate(const TQuery& query) const { return TEvaluation{*this}.Items(query, "", nullptr); }

TPublicationModel RandomSearchPublication(TRandom& random, bool sameWeights, bool umlauts, bool collation) {
  std::vector<int32_t> ids;
  std::map<int32_t, int32_t> weightOf;
  while (ids.size() < 24) {
    const int32_t id = 1 + static_cast<int32_t>(random.Below(3000));
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    ids.push_back(id);
    weightOf[id] = 1 + static_cast<int32_t>(random.Below(60));
  }
  // One to six draws from the shared ids. A repeated id is skipped, so a key may get fewer
  // postings than drawn but has at least the first.
  auto postings = [&]() {
    std::vector<TSearchPosting> list;
    std::set<int32_t> used;
    const int count = 1 + static_cast<int>(random.Below(6));
    for (int i = 0; i < count; ++i) {
      const int32_t id = ids[random.Below(ids.size())];
      if (!used.insert(id).second) continue;
      const int32_t weight = sameWeights            ? weightOf[id]
                             : random.Below(3) == 0 ? 0
                                                    : 1 + static_cast<int32_t>(random.Below(40));
      list.push_back({id, weight});
    }
    return list;
  };
  auto index = [&](const std::string& name, const std::vector<std::string>& keys, TIndexKeyOrder order) {
    TSearchIndexModel model;
    model.name = name;
    model.order = order;
    model.singleIdLines = random.Below(2) == 0;
    for (const std::string& key : keys) model.keys.push_back({EncodeEntities(key), "", false, postings()});
    return model;
  };
  // Works on a copy, so the forward index stays as it is and both carry the same keys and
  // postings. Calling index again would draw different ones.
  auto reversed = [](TSearchIndexModel model, const std::string& name) {
    model.name = name;
    model.reversed = true;
    return model;
  };

  TBookModel book;
  book.folder = "mainbook";
  TDocumentModel document;
  document.name = "a.xml";
  document.content = HBArray{'a'};
  book.documents = {document};
  if (collation) book.config = "[Search]\r\nNST=1\r\n";
  std::vector<std::string> words = RandomWords(random, 34, umlauts);
  // The 34 different words are split into 20 for qlidx and 14 for titel, which words[0] then
  // brings to 15. The titles must be copied out before resize cuts them off.
  std::vector<std::string> titles(words.begin() + 20, words.end());
  words.resize(20);
  titles.push_back(words[0]);  // one word in both indexes
  TSearchIndexModel qlidx = index("qlidx", words, TIndexKeyOrder::Ansi);
  TSearchIndexModel titel = index("titel", titles, TIndexKeyOrder::Ansi);
  std::vector<std::string> years;
  while (years.size() < 8) {
    std::string year = std::to_string(1950 + random.Below(70));
    if (std::find(years.begin(), years.end(), year) == years.end()) years.push_back(year);
  }
  // The postings of jahr are drawn here, after those of qlidx and titel. Changing the order of the
  // draws gives another book for the same seed.
  book.searchIndexes = {qlidx, reversed(qlidx, "rqlidx"), titel, reversed(titel, "rtitel"),
                        index("jahr", years, TIndexKeyOrder::Numeric)};
  TPublicationModel model;
  model.books = {book};
  if (umlauts) model.rules.keyEntities = LetterKeyEntities();
  model.productConfig = "[Quillarium]\r\nProjectName=P\r\n" +
                        FormatIndexConfig({{"1", "jahr", "Jahr", {{"mainbook", "jahr", "2", "8"}}}});
  return model;
}

// The oracle keeps a pointer into the model, so the model must outlive it and its books must stay
// in place. verify is left empty, so NAHE and EXAKT act as plain conjunctions until a caller sets
// it.
TQueryOracle OracleFor(const TPublicationModel& model) {
  TQueryOracle oracle;
  oracle.book = &model.books.at(0);
  oracle.types = {{"jahr", 2}};
  oracle.collation = KeyOrderingOf(model).collation;
  return oracle;
}

namespace {

const std::vector<std::string>& KeysOf(const TBookModel& book, const std::string& name,
                                       std::vector<std::string>& keys) {
  keys.clear();
  for (const TSearchIndexModel& index : book.searchIndexes)
    if (index.name == name)
      for (const TSearchKey& key : index.keys) keys.push_back(DecodeEntities(key.key, true));
  return keys;
}

// The keys' words cut anywhere; ranges only on field indexes.
std::string RandomText(TRandom& random, const std::vector<std::string>& keys, bool wordIndex) {
  const std::string& key = keys[random.Below(keys.size())];
  const size_t cut = 1 + random.Below(key.size() - 1);  // keys have two letters at least
  switch (random.Below(12)) {
    case 0: return AnsiUpperCase(key);
    case 1: return "zz" + key;  // found nowhere
    case 2:
    case 3: return key.substr(0, cut) + "*";
    case 4: return "*" + key.substr(cut);
    // The star stands for no letter or one: the key abeik with cut 2 gives ab*eik or ab*ik. The
    // min keeps at least one letter after the star.
    case 5: return key.substr(0, cut) + "*" + key.substr(std::min(key.size() - 1, cut + random.Below(2)));
    case 6: return "\"" + key + "\"";
    case 7: return "[" + key + "," + keys[random.Below(keys.size())] + "]";
    case 8: return "*" + key.substr(0, cut) + "*";
    case 9: {
      static const char* kOps[] = {"<", "<=", ">", ">="};
      return wordIndex ? key : kOps[random.Below(4)] + (random.Below(2) == 0 ? key : key.substr(0, cut));
    }
    default: return key;
  }
}

std::vector<std::string> RandomOperators(TRandom& random, bool first) {
  if (first) return random.Below(10) == 0 ? std::vector<std::string>{"NICHT"} : std::vector<std::string>{};
  static const std::vector<std::vector<std::string>> kChoices = {
      {},       {},       {},        {"UND"},          {"UND"},           {"ODER"},
      {"ODER"}, {"ODER"}, {"NICHT"}, {"UND", "NICHT"}, {"ODER", "NICHT"}, {"NAHE"},
      {"NAHE"}, {"EXAKT"}};
  return kChoices[random.Below(kChoices.size())];
}

// The recursion ends because a group is made only while depth is above 0 and passes on one less. A
// field group draws its terms from its own index, with no groups or index names inside.
void RandomItems(TRandom& random, const TBookModel& book, int depth, std::vector<TQueryItem>& items,
                 const std::string& fieldGroup) {
  std::vector<std::string> keys;
  const int count = 1 + static_cast<int>(random.Below(4));
  for (int i = 0; i < count; ++i) {
    TQueryItem item;
    item.operators = RandomOperators(random, i == 0);
    const uint64_t kind = random.Below(10);
    if (fieldGroup.empty() && depth > 0 && kind < 2) {
      item.group = true;
      item.tight = random.Below(2) == 0;
      RandomItems(random, book, depth - 1, item.items, "");
    } else if (fieldGroup.empty() && depth > 0 && kind == 2) {
      item.fieldGroup = "titel";
      RandomItems(random, book, 0, item.items, "titel");
    } else if (!fieldGroup.empty()) {
      item.text = RandomText(random, KeysOf(book, fieldGroup, keys), false);
    } else {
      const uint64_t which = random.Below(10);
      if (which < 6) {
        item.index = random.Below(5) == 0 ? "qlidx" : "";
        item.text = RandomText(random, KeysOf(book, "qlidx", keys), true);
      } else if (which < 8) {
        item.index = "titel";
        item.text = RandomText(random, KeysOf(book, "titel", keys), false);
      } else {
        item.index = "jahr";
        KeysOf(book, "jahr", keys);
        const std::string year =
            random.Below(2) == 0 ? keys[random.Below(keys.size())] : std::to_string(1950 + random.Below(70));
        static const char* kOps[] = {"", "", "<", "<=", ">", ">=", "="};
        // 7 makes a value list and 0 to 6 pick from kOps, where the two empty entries give the
        // plain year two of the eight draws.
        const uint64_t op = random.Below(8);
        item.text = op == 7 ? "[" + year + "," + keys[random.Below(keys.size())] + "]" : kOps[op] + year;
      }
    }
    items.push_back(std::move(item));
  }
}

}  // namespace

TQuery RandomQuery(TRandom& random, const TBookModel& book, int depth) {
  TQuery query;
  RandomItems(random, book, depth, query, "");
  return query;
}

}  // namespace publisher
