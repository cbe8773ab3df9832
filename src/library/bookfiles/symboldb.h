#pragma once
// TSymbolsDB: the symbol pictures shared by all books, by name, from "qlsdb.idx" (a
// sorted-line file of hex8 record offsets and file names) and "qlsdb.dat" (records of an
// 8-byte header and a payload) in the symbols folder. A name the database does not hold,
// or whose bytes do not decode, is loaded from the disk, but only from the symbols folder,
// the layout's image folder or the program's "Images" folder.

#include <cstdint>
#include <memory>
#include <string>

#include "core/routines.h"
#include "platform/filestream.h"
#include "platform/qlbitmap.h"

class TSymbolsDB {
 public:
  // Folder: Windows-1252, relative ones from the program folder. Files that are missing
  // stay unopened; files that cannot be opened are logged.
  explicit TSymbolsDB(const std::string& folder);
  ~TSymbolsDB();
  TSymbolsDB(const TSymbolsDB&) = delete;
  TSymbolsDB& operator=(const TSymbolsDB&) = delete;

  // A new 24-bit bitmap, or null. "symbols/alpha.gif,12" looks up "alpha.gif".
  std::unique_ptr<TQLBitmap> LoadPicture(const std::string& name);
  // A picture file of that name in the symbol folder itself, or null; the database is not asked.
  std::unique_ptr<TQLBitmap> LoadFolderPicture(const std::string& name) const;
  // The bytes of a symbol, decompressed as stored and again for a ".qlc" name; empty when
  // the database lacks it or its record is damaged.
  void ReadSymbol(const std::string& name, HBArray& data) const;

  bool IsOpen() const { return dat_ && idx_; }

 private:
  std::unique_ptr<TQLBitmap> LoadFromDisk(const std::string& name) const;

  std::string folder_;  // Windows-1252, with a trailing delimiter
  std::unique_ptr<plat::TFileStream> dat_;
  std::unique_ptr<plat::TFileStream> idx_;
};
