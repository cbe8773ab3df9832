/*
 * Forwards the transformation's document reads to the book set, held by reference, which must
 * outlive this object.
 */
#include "library/bookset/xsltbookset.h"

#include "library/bookset/bookset.h"

void TBookSetXSLTDocuments::ReadDocument(const std::string& book, int32_t siteId, bool skipUpdates, HBArray& data) {
  FBookSet.ReadDocument(book, siteId, skipUpdates, data);
}

void TBookSetXSLTDocuments::ReadALTItem(const std::string& book, int32_t siteId, HBArray& data) {
  FBookSet.ReadALTItem(book, siteId, data);
}
