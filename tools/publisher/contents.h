#pragma once
// Building contents trees and sub-books in the publication model, and reading the model's
// contents the way tests work out what the structure reader should return.

#include <cstdint>
#include <string>
#include <vector>

#include "publisher/model.h"

namespace publisher {

// An item of the contents tree with a title, a link (empty: a heading) and children.
TContentsItem ContentsEntry(const std::string& title, const std::string& link,
                            std::vector<TContentsItem> children = {});

// Makes sub a sub-book of parent named name, hung below parent's contents item of the
// document mountDocument: sub's key, folder and base become those the book set derives
// from parent's ("mainbook/mainbook" in "mainbook" with the name extra gives the key
// "mainbook/extra/extra" in "mainbook/extra", base "extra": the book set opens it from
// the parent's folder + extra/extra), and parent's configuration
// gets the [SubBooks] line of the document's site id. Call it once parent's documents
// and title are final, as they decide the site id. Returns the site id, or -1 (and
// changes nothing) when parent has no such document.
int32_t MountSubBook(TBookModel& parent, TBookModel& sub, const std::string& name, const std::string& mountDocument);

// The items from the top of book's contents down to the first item (depth-first) whose
// link is link exactly; empty when none has it. The index in the result is the level.
std::vector<const TContentsItem*> ContentsPath(const TBookModel& book, const std::string& link);

}  // namespace publisher
