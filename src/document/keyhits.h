#pragma once
// Filling of HIT elements: documents pulled into an overview show the words of their
// search hit (the hit itself, some words before or after it, or the reader's note), and
// links with the hit placeholder lead to the document with the query.

#include <functional>
#include <string>

#include "document/domnode.h"

// The reader's note on a document reference ("book/file#anchor?query"); empty for none.
using TKeyHitsNoteLookup = std::function<std::string(const std::string& reference)>;

// True when the tree holds at least one HIT element.
bool HasHits(const tQLXDomNode& tree);

// Fills the HIT elements of target from the hit found in marked (the same tree, or a second
// reading of the document with its hit marked) and replaces "QL7Q7HIT" in LINK and AREA
// references by link["?" query]. link is "book/file", optionally "#" and keywords joined
// by "^"; query the search text (leading "?" ignored). Without a note lookup notes are
// empty. Returns target.
tQLXDomNode& DoKeyHits(tQLXDomNode& target, tQLXDomNode& marked, const std::string& link, const std::string& query,
                       const TKeyHitsNoteLookup& findNote = {});
