#pragma once
// The pictures a layout names: the per-load cache, so that each file is read once however
// many controls name it, and the uncached load for pictures a control keeps for itself.
// Names come from the layout file: they resolve inside their folder, matching names on
// disk without regard to case, and never lead out of it.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/qlbitmap.h"

// The picture file named inside the folder (both Windows-1252); null for an empty name, a
// name leading out of the folder, or a file that is missing or cannot be decoded.
std::unique_ptr<TQLBitmap> LoadConfinedPicture(const std::string& folder, const std::string& name);

class TLayoutImageCache {
 public:
  // imageFolder gives the layout's image folder at the moment of each load (the SCREEN
  // element may set it during the build).
  explicit TLayoutImageCache(std::function<std::string()> imageFolder = nullptr);
  ~TLayoutImageCache();
  TLayoutImageCache(const TLayoutImageCache&) = delete;
  TLayoutImageCache& operator=(const TLayoutImageCache&) = delete;

  // Borrowed from the cache until it goes (copy it to keep it); null for an empty name or
  // a picture that did not load, which is logged once
  // ("Grafik konnte nicht geladen werden:" and the name). The key is the lower-cased name.
  const TQLBitmap* LoadLayoutImage(const std::string& fileName);
  void SetImageFolder(std::function<std::string()> imageFolder) { imageFolder_ = std::move(imageFolder); }
  int Count() const { return static_cast<int>(cache_.size()); }

 private:
  std::function<std::string()> imageFolder_;
  std::map<std::string, std::unique_ptr<TQLBitmap>> cache_;
};
