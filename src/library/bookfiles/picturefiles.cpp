/*
 * Loads, decodes, encodes and locates picture files. LoadPicture resolves a name to a native path,
 * reads the bytes, unpacks them for ".qlc" and hands them to Decode, which picks the decoder by
 * the lower-cased extension. DecodeNamedPicture joins at that last step with bytes already in
 * hand, and SavePictureToStream goes the other way. ConfinedPicturePath returns only paths that
 * ConfinedJoin built from one of the given roots. Detected failures come back as null, false or
 * nullopt.
 */
#include "library/bookfiles/picturefiles.h"

#include "core/logging.h"
#include "core/routines.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookfiles/payload.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

using plat::AnsiLowerCase;

namespace {

bool IsJpegExt(const std::string& ext) { return ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif"; }

// Only a leading separator counts: "D:\a.gif" is relative here.
bool IsAbsolute(const std::string& name) { return !name.empty() && (name[0] == '/' || name[0] == '\\'); }

// The native path of a name as LoadPicture reads it: absolute names as given, relative ones
// below the program folder.
std::string NativeOf(const std::string& name) {
  if (IsAbsolute(name)) {
    std::string native = plat::NativePath(name);
    if (plat::FileExists(native)) return native;
    std::string found = plat::ResolveCaseInsensitive(native);
    // A miss returns the path as given, and the caller's own test for existence then fails.
    return found.empty() ? native : found;
  }
  // A name that ConfinedJoin refuses becomes an empty string, which LoadPicture treats as missing.
  return plat::ConfinedJoin(plat::ProgramFolder(), name).value_or(std::string());
}

std::string LowerExt(const std::string& name) { return AnsiLowerCase(bookfiles::ExtractFileExt(name)); }

// For an extension not listed here, anyOther chooses between DecodePictureByExtension and a null
// without a log line. The name serves only the log.
std::unique_ptr<TQLBitmap> Decode(std::span<const uint8_t> bytes, const std::string& ext, bool anyOther,
                                  const std::string& name) {
  std::unique_ptr<TQLBitmap> bitmap;
  std::string error;
  if (ext == ".gif") {
    bitmap = DecodePicture(bytes, TPictureFormat::Gif, &error);
  } else if (IsJpegExt(ext)) {
    bitmap = DecodePicture(bytes, TPictureFormat::Jpeg, &error);
  } else if (ext == ".wmf") {
    bitmap = DecodePicture(bytes, TPictureFormat::Wmf, &error);
  } else if (ext == ".emf") {
    bitmap = DecodePicture(bytes, TPictureFormat::Emf, &error);
  } else if (ext == ".bmp") {
    bitmap = DecodePicture(bytes, TPictureFormat::Bmp, &error);
  } else if (anyOther) {
    bitmap = DecodePictureByExtension(bytes, ext, &error);
  } else {
    return nullptr;
  }
  if (!bitmap) LogWarning("Cannot load picture " + name + ": " + error);
  return bitmap;
}

std::unique_ptr<TQLBitmap> DecodeFile(const std::string& native, const std::string& ext, const std::string& name) {
  HBArray bytes = LoadFileToBytes(plat::FromNativePath(native));
  if (bytes.empty()) return nullptr;
  return Decode(bytes, ext, true, name);
}

// Lower-cased, '/'-separated, without a trailing '/': for prefix tests between folders.
std::string FolderKey(const std::string& native) {
  std::string key = AnsiLowerCase(plat::FromNativePath(native));
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

std::unique_ptr<TMemoryStream> LoadCompressedFile(const std::string& fileName) {
  HBArray bytes = LoadFileToBytes(fileName);
  if (bytes.empty()) return nullptr;
  TMemoryStream source(std::move(bytes));
  auto result = std::make_unique<TMemoryStream>();
  try {
    QlcUnCompressStream(source, *result);
  } catch (const EDecompressError& e) {
    LogWarning("Cannot decompress " + fileName + ": " + e.what());
    return nullptr;
  }
  result->Seek(0);
  return result;
}

std::unique_ptr<TQLBitmap> LoadPicture(const std::string& fileName) {
  try {
    std::string name = GetExactFileName(fileName);
    std::string ext = LowerExt(name);
    std::string native = NativeOf(name);
    // "a.gif" missing from the program folder is retried as "Images\a.gif", while "sub\a.gif"
    // already names its folder and is not.
    if (name.find('\\') == std::string::npos && (native.empty() || !plat::FileExists(native))) {
      name = "Images\\" + name;
      native = NativeOf(name);
    }
    if (native.empty() || !plat::FileExists(native)) return nullptr;

    if (ext == ".qlc") {
      std::unique_ptr<TMemoryStream> stream = LoadCompressedFile(plat::FromNativePath(native));
      // Null means empty or damaged content. Content without the magic number arrives as an empty
      // stream and goes on to Decode.
      if (!stream) return nullptr;
      // The name is known to end in ".qlc", so cutting four characters turns "logo.gif.qlc" into
      // "logo.gif" and gives ".gif".
      std::string inner = LowerExt(name.substr(0, name.size() - 4));
      return Decode(stream->Bytes(), inner, false, name);
    }
    return DecodeFile(native, ext, name);
  } catch (const std::exception& e) {
    LogWarning("Cannot load picture " + fileName + ": " + e.what());
    return nullptr;
  }
}

bool SavePictureToStream(std::string& fileName, const TQLBitmap* picture, TMemoryStream* stream) {
  if (!picture || !stream) return false;
  // Changes the caller's string even when the format is refused afterwards: "a.wmf.qlc" becomes
  // "a.wmf" and the result is false.
  if (LowerExt(fileName) == ".qlc") fileName.resize(fileName.size() - 4);
  std::string ext = LowerExt(fileName);
  TPictureFormat format;
  if (ext == ".gif") {
    format = TPictureFormat::Gif;
  } else if (IsJpegExt(ext)) {
    format = TPictureFormat::Jpeg;
  } else if (ext == ".bmp") {
    format = TPictureFormat::Bmp;
  } else {
    return false;
  }
  // Encoded into a buffer of its own, so a failing encoder leaves the stream untouched.
  std::vector<uint8_t> bytes;
  std::string error;
  if (!EncodePicture(*picture, format, bytes, &error)) {
    LogError("Exception in SavePictureToStream:" + error);
    return false;
  }
  stream->Write(bytes);
  stream->Seek(0);
  return true;
}

std::unique_ptr<TQLBitmap> DecodeNamedPicture(std::span<const uint8_t> bytes, const std::string& name) {
  std::string ext = LowerExt(name);
  if (ext == ".qlc") ext = LowerExt(name.substr(0, name.size() - 4));
  if (bytes.empty()) return nullptr;
  return Decode(bytes, ext, true, name);
}

std::optional<std::string> ConfinedPicturePath(const std::string& name, const std::vector<std::string>& roots) {
  if (name.empty()) return std::nullopt;
  std::string whole = plat::NativePath(name);
  // Joined as plain text, so ".." may still be in it. It serves the prefix test and supplies the
  // rest of the name, but is never returned itself.
  if (!IsAbsolute(name)) whole = plat::IncludeTrailingDelimiter(plat::ProgramFolder()) + whole;
  for (const std::string& root : roots) {
    // An empty root would otherwise stand for the program folder itself.
    if (root.empty()) continue;
    std::string rootNative = plat::NativePath(root);
    if (!IsAbsolute(root)) rootNative = plat::IncludeTrailingDelimiter(plat::ProgramFolder()) + rootNative;
    // The closing slash keeps the test to whole folder names: root "/b/pic" matches "/b/pic/a.gif"
    // but not "/b/pictures/a.gif".
    std::string rootKey = FolderKey(rootNative) + "/";
    std::optional<std::string> path;
    // The path names a file in the root (its case as the disk may not have it).
    std::string whole1252 = plat::FromNativePath(whole);
    // Compared in lower case, but the rest is cut from whole1252 and keeps its spelling: root
    // "/b/Pic" and "/b/pic/A.gif" leave "A.gif" to join. This needs lower-casing to preserve
    // lengths.
    if (AnsiLowerCase(whole1252).rfind(rootKey, 0) == 0) {
      path = plat::ConfinedJoin(rootNative, whole1252.substr(rootKey.size()));
    }
    // Second try, with the name taken below this root. Roots are tried in order and the first
    // existing file wins.
    if (!path || !plat::FileExists(*path)) path = plat::ConfinedJoin(rootNative, name);
    if (path && plat::FileExists(*path)) return path;
  }
  return std::nullopt;
}
