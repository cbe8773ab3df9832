/*
 * Forwards document and ALT item reads unchanged to the wrapped book set, which gets the caller's
 * data buffer.
 */
#include "library/xsltbookset.h"

#include "library/ubookset.h"

void TBookSetXSLTDocuments::ReadDocument(const std::string& book, int32_t siteId, bool skipUpdates, HBArray& data) {
  FBookSet.ReadDocument(book, siteId, skipUpdates, data);
}

void TBookSetXSLTDocuments::ReadALTItem(const std::string& book, int32_t siteId, HBArray& data) {
  FBookSet.ReadALTItem(book, siteId, data);
}
