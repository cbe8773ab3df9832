#pragma once
// One item of a book's structure (its table of contents) and the record form in which the
// structure database QLDB_<base>.dat stores it. An item id is the byte offset of the item's
// record; -1 is the parent of top-level items.

#include <cstdint>
#include <span>
#include <string>

#include "library/bookfiles/bytesource.h"

class TMemoryStream;

constexpr int kItemRecordHeaderSize = 23;

class TQLDBItem {
 public:
  std::string BookKey;
  int32_t ItemID = 0;
  uint8_t Hidden = 0;
  uint8_t HasChildren = 0;
  uint8_t ShownAsTopic = 0;
  int32_t SiteID = -1;
  int32_t Level = 0;
  int32_t ParentID = -1;
  uint8_t AddedEntry = 0;
  uint8_t Reference = 0;
  uint8_t OwnTitle = 0;
  uint8_t NotInterpreted = 0;
  uint8_t HitTarget = 0;
  uint8_t Highlight = 0;  // the panes write the caption in their mark colour
  std::string LinkTarget;
  std::string SecondString;
  std::string Title;
  std::string ExpandedIcon;
  std::string CollapsedIcon;
  std::string TopicIcon;
  // Set by the panes that show the item; never owned.
  void* TreeNode = nullptr;
  int32_t Number = 0;

  // Reads one item in the serialised form of remote replies; false, reading nothing, when
  // the stream is missing or at its end. Strings end at a NUL byte or the end of the stream.
  bool ReadFromStream(TMemoryStream* stream);
};

// Fills the record fields of item from bytes that start with a record (more may follow).
// False, leaving item unchanged, when the bytes hold no complete record: fewer than 23
// bytes, a length below 23 or beyond the bytes.
bool ParseItemRecord(std::span<const uint8_t> bytes, TQLDBItem& item);
// Reads the record at the offset of a structure database; the item id becomes the offset.
// The record's length is checked against the file before it is read.
bool ReadItemRecordAt(const TByteSource& file, int64_t offset, TQLDBItem& item);
