#pragma once
// The book set as the stylesheet transformation reads documents through it. Whoever owns
// the book set installs one of these with SetXSLTBookSet for as long as the set lives.

#include "document/xslt.h"

class TBookSet;

class TBookSetXSLTDocuments : public IXSLTBookSet {
 public:
  explicit TBookSetXSLTDocuments(TBookSet& bookSet) : FBookSet(bookSet) {}
  void ReadDocument(const std::string& book, int32_t siteId, bool skipUpdates, HBArray& data) override;
  void ReadALTItem(const std::string& book, int32_t siteId, HBArray& data) override;

 private:
  TBookSet& FBookSet;
};
