#pragma once
// Image plug-ins: outside libraries that draw the picture of an OBJECT TYPE "qlextern".
// A library is named by a document, so only a bare name (letters, digits, "_" and "-") is
// taken, and only from the program's plug-in folder, as NAME.so; nothing else on the disk
// or the search path is ever loaded. The picture a library hands back is a BMP file in
// memory, checked (size, header, length) before it is decoded.
//
// The four C entry points a plug-in exports (externobjectapi.h gives their types):
//   ExternObjectInit, ExternObjectImage, ExternObjectLastError, ExternObjectCleanup.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCanvas;
class TQLBitmap;

class TExternObjects {
 public:
  // folder: the native plug-in folder ("dll/" beside the program).
  explicit TExternObjects(std::string folder);
  ~TExternObjects();  // UnloadExternObjects
  TExternObjects(const TExternObjects&) = delete;
  TExternObjects& operator=(const TExternObjects&) = delete;

  // The library's picture of the object text, drawn with the canvas's font and brush
  // colour; null when the library cannot be used or gives none.
  std::unique_ptr<TQLBitmap> getExternObjectImage(TCanvas& canvas, const std::string& name, const std::string& text);
  // Cleans up and frees every loaded library (program end).
  void UnloadExternObjects();

  // The largest picture file a plug-in may hand back.
  static constexpr int32_t kMaxPictureBytes = 64 * 1024 * 1024;
  // Whether a name may name a library: letters, digits, "_" and "-", 1 to 64 of them.
  static bool ValidName(const std::string& name);
  // Whether bytes hold a whole BMP file: "BM", a file size that the length covers, a known
  // header size and the pixels' offset inside the data.
  static bool ValidBitmapFile(const uint8_t* data, int32_t length);

 private:
  struct TLibrary {
    std::string Name;  // lower-cased
    void* Handle = nullptr;
    bool Ready = false;  // its initialisation answered true; a failed one is not used
  };
  std::string folder_;
  std::vector<TLibrary> libraries_;
};
