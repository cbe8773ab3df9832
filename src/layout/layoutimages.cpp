// Layout pictures.
#include "layout/layoutimages.h"

#include <exception>

#include "core/logging.h"
#include "library/bookfiles/picturefiles.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

using plat::AnsiLowerCase;

std::unique_ptr<TQLBitmap> LoadConfinedPicture(const std::string& folder, const std::string& name) {
  if (name.empty() || folder.empty()) return nullptr;
  const auto path = plat::ConfinedJoin(plat::NativePath(folder), name);
  if (!path || !plat::FileExists(*path)) return nullptr;
  return LoadPicture(plat::FromNativePath(*path));
}

TLayoutImageCache::TLayoutImageCache(std::function<std::string()> imageFolder) : imageFolder_(std::move(imageFolder)) {}

TLayoutImageCache::~TLayoutImageCache() = default;

const TQLBitmap* TLayoutImageCache::LoadLayoutImage(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  try {
    const std::string key = AnsiLowerCase(fileName);
    if (auto found = cache_.find(key); found != cache_.end()) return found->second.get();
    // The key stays lower-cased; the file is looked up as written, its case matched on
    // disk, since the layouts were made on a file system that ignores case.
    std::unique_ptr<TQLBitmap> picture = LoadConfinedPicture(imageFolder_ ? imageFolder_() : std::string(), fileName);
    if (!picture) LogError("Grafik konnte nicht geladen werden:" + key);
    return cache_.emplace(key, std::move(picture)).first->second.get();
  } catch (const std::exception&) { return nullptr; }
}
