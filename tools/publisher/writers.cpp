#include "publisher/writers.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "core/utools.h"
#include "library/collation.h"
#include "library/qlcuncompress.h"
#include "library/valuecodec.h"
#include "platform/files.h"

namespace publisher {

namespace {

void PutLe32(HBArray& out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutString(HBArray& out, const std::string& text) {
  if (text.find('\0') != std::string::npos) throw std::invalid_argument("string holds a NUL byte");
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

std::array<const std::string*, 6> Strings(const TQLDBItem& item) {
  return {&item.LinkTarget, &item.SecondString, &item.Title, &item.ExpandedIcon, &item.CollapsedIcon,
          &item.TopicIcon};
}

void PutFlags3(HBArray& out, const TQLDBItem& item) {
  out.push_back(item.Hidden);
  out.push_back(item.HasChildren);
  out.push_back(item.ShownAsTopic);
}

void PutFlags6(HBArray& out, const TQLDBItem& item) {
  for (uint8_t b : {item.AddedEntry, item.Reference, item.OwnTitle, item.NotInterpreted, item.HitTarget,
                    item.Reserved}) {
    out.push_back(b);
  }
}

void AddItems(const std::vector<TContentsItem>& children, int32_t parentId, int32_t level, TStructureImage& image) {
  for (const TContentsItem& child : children) {
    TQLDBItem item = child.item;
    item.ItemID = static_cast<int32_t>(image.bytes.size());
    item.ParentID = parentId;
    item.Level = level;
    item.HasChildren = child.children.empty() ? 0 : 1;
    HBArray record = EncodeItemRecord(item);
    image.bytes.insert(image.bytes.end(), record.begin(), record.end());
    image.items.push_back(item);
    AddItems(child.children, item.ItemID, level + 1, image);
  }
}

}  // namespace

HBArray CompressPayload(std::span<const uint8_t> content, int level) {
  uLongf bound = compressBound(static_cast<uLong>(content.size()));
  HBArray out(kPayloadHeaderSize + bound);
  out[0] = 0x24;
  out[1] = 0x07;
  out[2] = 0x02;
  out[3] = 0x20;
  if (compress2(out.data() + kPayloadHeaderSize, &bound, content.data(), static_cast<uLong>(content.size()), level) !=
      Z_OK) {
    throw std::runtime_error("zlib could not compress");
  }
  out.resize(kPayloadHeaderSize + bound);
  return out;
}

HBArray CompressPayload(std::string_view content, int level) {
  return CompressPayload(std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()), level);
}

std::string FormatSortedLines(std::vector<TSortedLine> lines, char lineEnd) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const TSortedLine& a, const TSortedLine& b) { return CompareSortedKeys(a.key, b.key) < 0; });
  std::string text;
  for (const TSortedLine& line : lines) {
    if (line.key.find_first_of("\r\n") != std::string::npos) throw std::invalid_argument("key holds a line end");
    text += IntToHex8(line.value);
    text += line.key;
    text += lineEnd;
  }
  return text;
}

namespace {

// The part of an item that the database record and the remote form share.
void PutItemBody(HBArray& out, const TQLDBItem& item) {
  PutFlags3(out, item);
  PutLe32(out, item.SiteID);
  PutLe32(out, item.Level);
  PutLe32(out, item.ParentID);
  PutFlags6(out, item);
  for (const std::string* s : Strings(item)) PutString(out, *s);
}

}  // namespace

TSearchIndexImage BuildSearchIndex(const TSearchIndexModel& index) {
  struct TEntry {
    std::string stored;
    std::string form;
    const TSearchKey* key;
  };
  std::vector<TEntry> entries;
  entries.reserve(index.keys.size());
  for (const TSearchKey& key : index.keys) {
    if (key.key.find_first_of("\r\n\t") != std::string::npos || key.extra.find_first_of("\r\n") != std::string::npos) {
      throw std::invalid_argument("search key holds a line end or TAB: " + key.key);
    }
    std::string stored = index.reversed ? TTools::ReverseKeepEntities(key.key) : key.key;
    std::string form = IndexKeyForm(stored, index.order);
    entries.push_back({std::move(stored), std::move(form), &key});
  }
  std::stable_sort(entries.begin(), entries.end(), [&](const TEntry& a, const TEntry& b) {
    return CompareIndexKeyForms(a.form, b.form, index.order) < 0;
  });

  TSearchIndexImage image;
  for (const TEntry& entry : entries) {
    std::vector<TSearchPosting> postings = entry.key->postings;
    std::stable_sort(postings.begin(), postings.end(),
                     [](const TSearchPosting& a, const TSearchPosting& b) { return a.siteId < b.siteId; });
    TIndexLine line;
    line.key = entry.stored;
    line.extra = entry.key->extra;
    line.keyBetweenTabs = entry.key->keyBetweenTabs;
    if (index.singleIdLines && postings.size() == 1 && postings[0].weight <= 0) {
      line.offset = -1;
      line.count = postings[0].siteId;
    } else {
      if (image.dat.size() > static_cast<size_t>(INT32_MAX)) throw std::invalid_argument("search index too large");
      line.offset = static_cast<int32_t>(image.dat.size());
      int32_t count = 0;
      for (const TSearchPosting& posting : postings) {
        if (posting.weight > 0) {
          PutLe32(image.dat, -posting.weight);
          ++count;
        }
        PutLe32(image.dat, posting.siteId);
        ++count;
      }
      line.count = count;
    }
    image.idx += FormatIndexLine(line);
    image.idx += index.lineEnd;
    image.lines.push_back(std::move(line));
  }
  return image;
}

std::string FormatMainbookIndexes(const TBookModel& book) {
  std::string text;
  for (const TSearchIndexModel& index : book.searchIndexes) {
    if (index.listed) text += index.name + "=1\r\n";
  }
  return text.empty() ? text : "[index]\r\n" + text;
}

HBArray EncodeItemRecord(const TQLDBItem& item) {
  HBArray out(2, 0);
  PutItemBody(out, item);
  if (out.size() > 0xFFFF) throw std::invalid_argument("item record longer than 65535 bytes");
  out[0] = static_cast<uint8_t>(out.size());
  out[1] = static_cast<uint8_t>(out.size() >> 8);
  return out;
}

HBArray SerializeItem(const TQLDBItem& item) {
  HBArray out;
  PutString(out, item.BookKey);
  PutLe32(out, item.ItemID);
  PutItemBody(out, item);
  return out;
}

bool WriteTypedItems(TMemoryStream& stream, const std::vector<TQLDBItem>& items) {
  HBArray payload;
  for (const TQLDBItem& item : items) {
    HBArray one = SerializeItem(item);
    payload.insert(payload.end(), one.begin(), one.end());
  }
  if (payload.size() > INT32_MAX) return false;
  return WriteTypedValue(stream, vtItems, payload.data(), static_cast<int32_t>(payload.size()));
}

TStructureImage BuildStructureDatabase(const TBookModel& book) {
  TStructureImage image;
  TQLDBItem placeholder;
  placeholder.Hidden = 1;
  image.bytes = EncodeItemRecord(placeholder);
  AddItems(book.contents, -1, 0, image);
  for (TQLDBItem& item : image.items) item.BookKey = book.key;
  return image;
}

bool WriteBookFile(const std::string& nativePath, std::string_view bytes, std::string* error) {
  auto slash = nativePath.rfind('/');
  if (slash != std::string::npos && slash > 0 && !plat::CreateFolders(nativePath.substr(0, slash))) {
    if (error) *error = "cannot create the folder of " + nativePath;
    return false;
  }
  std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    if (error) *error = "cannot write " + nativePath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool WritePublication(const TPublicationModel& model, const std::string& nativeFolder, std::string* error) {
  std::string root = nativeFolder;
  if (!root.empty() && root.back() != '/') root += '/';
  auto asText = [](const HBArray& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  if (!WriteRuleFiles(model.rules, root, error)) return false;
  for (const TBookModel& book : model.books) {
    std::string folder = root + plat::NativePath(book.key) + "/";
    if (!plat::CreateFolders(folder)) {
      if (error) *error = "cannot create " + folder;
      return false;
    }
    for (const TDocumentModel& document : book.documents) {
      if (document.compressed) {
        if (!WriteBookFile(folder + plat::NativePath(document.name + ".qlc"), asText(CompressPayload(document.content)),
                           error)) {
          return false;
        }
      } else if (!WriteBookFile(folder + plat::NativePath(document.name), asText(document.content), error)) {
        return false;
      }
    }
    if (!book.contents.empty() &&
        !WriteBookFile(folder + plat::NativePath("QLDB_" + book.base + ".dat"),
                       asText(BuildStructureDatabase(book).bytes), error)) {
      return false;
    }
    for (const TSearchIndexModel& index : book.searchIndexes) {
      TSearchIndexImage image = BuildSearchIndex(index);
      const std::string stem = folder + plat::NativePath("QLB_" + book.base + "_" + index.name);
      if (!WriteBookFile(stem + ".idx", image.idx, error) || !WriteBookFile(stem + ".dat", asText(image.dat), error)) {
        return false;
      }
    }
    if (std::string cfg = FormatMainbookIndexes(book); !cfg.empty() && !WriteBookFile(folder + "mainbook.cfg", cfg, error)) {
      return false;
    }
    for (const TIndexModel& index : book.indexes) {
      if (!WriteBookFile(folder + plat::NativePath(index.fileName), FormatSortedLines(index.lines, index.lineEnd),
                         error)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace publisher
