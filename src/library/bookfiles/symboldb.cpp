/*
 * Finds a shared symbol picture by name and turns it into a bitmap. LoadPicture asks the database
 * when both files are open: the index gives a record offset, the data file the record, and the
 * unpacked payload is decoded. Where that yields nothing, or the database is not open, the picture
 * comes from the disk. The two streams are opened in the constructor and only read afterwards; a
 * failure shows as empty bytes or a null bitmap.
 */
#include "library/bookfiles/symboldb.h"

#include <vector>

#include "core/settings.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookfiles/bytesource.h"
#include "library/bookfiles/payload.h"
#include "library/bookfiles/picturefiles.h"
#include "library/bookfiles/sortedlines.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

using plat::AnsiLowerCase;

namespace {

constexpr int64_t kSymbolHeaderSize = 8;

std::string FileNamePart(const std::string& name) {
  size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

TSymbolsDB::TSymbolsDB(const std::string& folder) : folder_(folder) {
  IncludeTrailingSlash(folder_);
  if (!folder_.empty() && folder_[0] != '/' && folder_[0] != '\\')
    folder_ = plat::FromNativePath(plat::IncludeTrailingDelimiter(plat::ProgramFolder())) + folder_;
  for (auto [file, stream] : {std::pair{"qlsdb.idx", &idx_}, std::pair{"qlsdb.dat", &dat_}}) {
    std::string path = folder_ + file;
    if (!bookfiles::ExistingNative(path).empty()) OpenFileStream(*stream, path);
  }
}

TSymbolsDB::~TSymbolsDB() = default;

void TSymbolsDB::ReadSymbol(const std::string& name, HBArray& data) const {
  data.clear();
  if (!dat_) return;
  try {
    std::vector<std::string> values = idx_ ? FindKey(TFileByteSource(*idx_), name) : std::vector<std::string>();
    if (values.empty()) return;
    // Going through uint32_t keeps an offset with its top bit set positive: 80000000 becomes
    // 2147483648.
    int64_t offset = static_cast<uint32_t>(Hex8ToInt(values.front()));
    uint8_t header[kSymbolHeaderSize];
    if (dat_->ReadAt(offset, header, kSymbolHeaderSize) != kSymbolHeaderSize) return;
    // The payload length is in bytes 2 to 5, lowest byte first: 10 27 00 00 gives 0x2710, which is
    // 10000.
    int32_t length = static_cast<int32_t>(header[2] | header[3] << 8 | header[4] << 16 | uint32_t{header[5]} << 24);
    // A length beyond the file is damage, not a reason to allocate it.
    if (length < 0 || length > dat_->Size() - offset - kSymbolHeaderSize) return;
    HBArray payload(static_cast<size_t>(length));
    if (dat_->ReadAt(offset + kSymbolHeaderSize, payload.data(), length) != length) return;
    if (header[6] != 0) payload = DecompressBytes(payload);
    if (AnsiLowerCase(bookfiles::ExtractFileExt(name)) == ".qlc") payload = DecompressBytes(payload);
    // The result is handed over only here, so each early return above leaves data empty.
    data = std::move(payload);
  } catch (const std::exception&) { data.clear(); }
}

std::unique_ptr<TQLBitmap> TSymbolsDB::LoadFromDisk(const std::string& name) const {
  std::vector<std::string> roots{folder_, LayoutImageDir, "Images\\"};
  std::optional<std::string> path = ConfinedPicturePath(name, roots);
  if (!path) return nullptr;
  return ::LoadPicture(plat::FromNativePath(*path));
}

std::unique_ptr<TQLBitmap> TSymbolsDB::LoadFolderPicture(const std::string& name) const {
  std::optional<std::string> path = ConfinedPicturePath(ReplaceChar(name, '/', '\\'), {folder_});
  if (!path) return nullptr;
  return ::LoadPicture(plat::FromNativePath(*path));
}

std::unique_ptr<TQLBitmap> TSymbolsDB::LoadPicture(const std::string& name) {
  std::string symbol = ReplaceChar(name, '/', '\\');
  if (size_t comma = symbol.find(','); comma != std::string::npos) symbol.resize(comma);
  if (!IsOpen()) return LoadFromDisk(symbol);
  HBArray data;
  // The database is asked by the bare file name, while the disk fallback below gets the name with
  // its folder part.
  ReadSymbol(FileNamePart(symbol), data);
  std::unique_ptr<TQLBitmap> bitmap;
  if (!data.empty()) bitmap = DecodeNamedPicture(data, symbol);
  // Reached also when the record was found but its bytes did not decode.
  if (!bitmap) bitmap = LoadFromDisk(symbol);
  return bitmap;
}
