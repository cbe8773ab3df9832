#pragma once
// Queries worked out from the model of a book rather than from its files: a query held as
// a tree of operands with the operator words before each, written out as the reader types
// it, and evaluated by brute force over every key of the model's search indexes. Tests
// compare the reader's evaluation of the written text with this one; random books and
// queries come from a seed.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "publisher/corpus.h"
#include "publisher/model.h"

namespace publisher {

// One operand: a term ("index:text", or the text alone for the default index), a group
// "( ... )" or a field group "name: ( ... )" whose plain words search the index name.
struct TQueryItem {
  std::vector<std::string> operators;  // the words before the operand: "UND", "ODER NICHT" as {"ODER","NICHT"}
  std::string index;                   // of a term; empty: the default index, written without a name
  std::string text;                    // of a term, as typed
  bool group = false;
  std::string fieldGroup;  // the index name of a field group
  bool tight = false;      // a group written without blanks inside its brackets
  std::vector<TQueryItem> items;
};
using TQuery = std::vector<TQueryItem>;

std::string RenderQuery(const TQuery& query);

// Site id -> the weights its matching postings carry (0 for an unweighted posting).
using TOracleHits = std::map<int32_t, std::set<int32_t>>;

struct TQueryOracle {
  const TBookModel* book = nullptr;
  // The book is sorted and searched by rank (NST): ranges compare the keys as they are
  // written, entities and all, by the rank table; without it by their expanded letters.
  bool collation = false;
  // Configured types by index name: 2 numeric, 3 word index (qlidx is one by its name).
  std::map<std::string, int> types;
  // The document check of NAHE (first = previous term, second = current) and EXAKT (first =
  // the terms in order, second empty). Texts reach it with everything but letters and
  // digits removed, lower-cased. Without it every document passes.
  std::function<bool(int32_t siteId, const std::string& first, const std::string& second, bool exact)> verify;

  TOracleHits Evaluate(const TQuery& query) const;
  // The postings of every key of the index that the term's text selects.
  TOracleHits MatchTerm(const std::string& index, const std::string& text) const;
};

// Letters and digits of a text, lower-cased: how the oracle and the check compare texts.
std::string VerifyText(const std::string& text);

// A small book for random queries: the word index qlidx with its reversed index rqlidx, the
// field index titel with rtitel, and the numeric index jahr (configured by the product
// configuration the model carries). Site ids are drawn so that their decimal order and
// their numeric order differ. With sameWeights each site id carries one weight (at least 1)
// in every posting, so the weight of a hit is known exactly. With umlauts the words hold
// umlauts and sharp s, written as entities with the letter entities in KeyEntity.cfg; with
// collation the book says NST.
TPublicationModel RandomSearchPublication(TRandom& random, bool sameWeights, bool umlauts = false,
                                          bool collation = false);
TQueryOracle OracleFor(const TPublicationModel& model);

// A random query over the keys of such a book: terms of every form (words, upper case,
// prefixes, suffixes, inner wildcards, quotes, value lists, comparisons), groups, field
// groups and the operator words, nested at most depth deep.
TQuery RandomQuery(TRandom& random, const TBookModel& book, int depth = 2);

}  // namespace publisher
