// Image plug-ins: loading by bare name from the plug-in folder, the picture call with its
// messages, and unloading at program end.

#include "renderer/externobjects.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>

#include "core/logging.h"
#include "platform/canvas.h"
#include "platform/paths.h"
#include "platform/qlbitmap.h"
#include "platform/text.h"
#include "renderer/externobjectapi.h"

namespace {

// Obtains pictures of text from plug-in libraries that are loaded on first use and kept until
// unloading. A request looks up the lower-cased name, loads and initialises the library if it is
// new, passes it the canvas's font and colours, and checks the returned bytes before decoding a
// copy. The library's own messages are then passed on to the log. The list of loaded libraries is
// the shared state: it prevents a second initialisation and tells the unloading step what to clean
// up and close.
std::string Prefix(const std::string& name) { return "getExternObjectImage(," + name + "):"; }

// Bits above the low 24 are dropped: 0x123456 gives "563412". The buffer holds the six digits and
// the terminator.
std::string HexColor(uint32_t color) {
  // The canvas keeps colours red in the low byte.
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  return text;
}

// Bold is "b" here, as the plug-in interface expects, unlike the "f" of FontStyleLetters, so the
// two cannot be swapped.
std::string StyleLetters(uint8_t style) {
  std::string letters;
  if (style & fsBold) letters += 'b';
  if (style & fsItalic) letters += 'i';
  if (style & fsUnderline) letters += 'u';
  if (style & fsStrikeOut) letters += 's';
  return letters;
}

// Puts four bytes together lowest first, whatever the alignment or the machine's byte order: 36 00
// 00 00 in hex gives 54. The caller must make sure that four bytes are there.
uint32_t Read32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The function is optional in a library; without it, or with a null text, nothing is logged. Each
// line's leading word picks the log level, and lines without a known one go to the debug log.
void LogLastError(void* handle, const std::string& name) {
  auto lastError = reinterpret_cast<TExternObjectLastError>(dlsym(handle, "ExternObjectLastError"));
  if (!lastError) return;
  const char* text = lastError();
  if (!text) return;
  for (const std::string& raw : plat::SplitSkippingEmpty(text, "\r\n")) {
    const std::string line = plat::Trim(raw);
    if (line.empty()) continue;
    // The number is the length of the leading word with its colon: 6 turns "ERROR: no font" into
    // "no font".
    auto without = [&](size_t n) { return Prefix(name) + plat::Trim(line.substr(n)); };
    if (line.rfind("ERROR:", 0) == 0)
      LogError(without(6));
    else if (line.rfind("WARNING:", 0) == 0)
      LogWarning(without(8));
    else if (line.rfind("DEBUG:", 0) == 0)
      LogDebug(without(6));
    else
      LogDebug(Prefix(name) + line);
  }
}

}  // namespace

TExternObjects::TExternObjects(std::string folder) : folder_(std::move(folder)) {}

TExternObjects::~TExternObjects() { UnloadExternObjects(); }

bool TExternObjects::ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  // The unsigned type matters, since isalnum is undefined for negative values. The 0x80 limit
  // keeps the result independent of the locale, and without dots or slashes a name cannot form a
  // path.
  for (unsigned char c : name)
    if (!(std::isalnum(c) && c < 0x80) && c != '_' && c != '-') return false;
  return true;
}

bool TExternObjects::ValidBitmapFile(const uint8_t* data, int32_t length) {
  constexpr int32_t kFileHeader = 14;
  // At least 26 bytes are needed, which also covers the header reads below, up to byte 17.
  // Negative lengths fail here too, so the later cast to unsigned is exact.
  if (!data || length < kFileHeader + 12 || length > kMaxPictureBytes) return false;
  if (data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t fileSize = Read32(data + 2);
  const uint32_t offset = Read32(data + 10);
  const uint32_t header = Read32(data + 14);
  if (fileSize > static_cast<uint32_t>(length) || fileSize < kFileHeader + 12) return false;
  // This has to come before the offset test: with the header at most 124, the sum there cannot
  // wrap around.
  if (header != 12 && header != 40 && header != 52 && header != 56 && header != 108 && header != 124) return false;
  // Pixel data may start right after the headers at the earliest, so a 40-byte header needs an
  // offset of 54 or more.
  return offset >= kFileHeader + header && offset <= fileSize;
}

std::unique_ptr<TQLBitmap> TExternObjects::getExternObjectImage(TCanvas& canvas, const std::string& name,
                                                                const std::string& text) {
  try {
    const std::string key = plat::LowerCase(name);
    void* handle = nullptr;
    bool ready = true;
    for (const TLibrary& library : libraries_)
      if (library.Name == key) {
        handle = library.Handle;
        ready = library.Ready;
      }
    if (handle) {
      LogError(Prefix(name) + "use DLL");
    } else {
      // A document names the library: a bare name, in our folder only, or nothing.
      std::optional<std::string> file;
      if (ValidName(name) && !folder_.empty()) file = plat::ConfinedJoin(folder_, name + ".so");
      if (file && plat::FileExists(*file)) handle = dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        // The loader's message is asked for only when the file was there to load; otherwise it
        // could be null or belong to another call.
        const char* reason = file && plat::FileExists(*file) ? dlerror() : nullptr;
        LogError(Prefix(name) + "Cannot load DLL:" + (reason ? reason : "no such library in the plug-in folder"));
        return nullptr;
      }
      // Listed as not ready before initialisation, so a library whose init throws is still closed
      // at unloading and is not initialised again by a later request.
      libraries_.push_back({key, handle, false});
      LogError(Prefix(name) + "load DLL");
      auto init = reinterpret_cast<TExternObjectInit>(dlsym(handle, "ExternObjectInit"));
      ready = init && init();
      libraries_.back().Ready = ready;
      if (!ready) LogError(Prefix(name) + "init fails");
    }
    // A library that failed to initialise stays loaded, and each later request for it ends here.
    if (!ready) return nullptr;

    std::unique_ptr<TQLBitmap> picture;
    auto image = reinterpret_cast<TExternObjectImage>(dlsym(handle, "ExternObjectImage"));
    if (image) {
      const TCanvasFont& font = canvas.Font();
      // Named strings keep the text behind the c_str pointers alive during the call.
      const std::string style = StyleLetters(font.Style);
      const std::string fontColor = HexColor(font.Color);
      const std::string backColor = HexColor(canvas.BrushColor());
      const uint8_t* data = nullptr;
      int32_t length = 0, unused1 = 0, unused2 = 0;
      if (image(font.Name.c_str(), font.Size, style.c_str(), fontColor.c_str(), backColor.c_str(), 0, 0, 96,
                text.c_str(), &data, &length, &unused1, &unused2) &&
          data && length > 0) {
        // The bytes are the library's: copied, and judged before any decoder sees them.
        if (ValidBitmapFile(data, length)) {
          // The size stated in the file decides, not the reported length: 1000 bytes reported with
          // 900 stated copies 900.
          const std::vector<uint8_t> copy(data, data + Read32(data + 2));
          picture = DecodePicture(std::span<const uint8_t>(copy), TPictureFormat::Bmp);
        }
        if (!picture) LogError(Prefix(name) + "no valid bitmap returned");
      }
    } else {
      LogError("getExternObjectImage(," + name + "," + text + "):Cannot find function");
    }
    // Messages are fetched after success as well, and a failure while logging them must not cost
    // the caller the picture.
    try {
      LogLastError(handle, name);
    } catch (...) {}
    return picture;
  } catch (const std::exception& error) {
    LogError("getExternObjectImage(," + name + "," + text + "):" + error.what());
    return nullptr;
  }
}

void TExternObjects::UnloadExternObjects() {
  for (const TLibrary& library : libraries_) {
    // Each library has its own try block, so one that throws does not keep the rest from being
    // unloaded. Cleanup runs before dlclose because its code lives in the library.
    try {
      auto cleanup = reinterpret_cast<TExternObjectCleanup>(dlsym(library.Handle, "ExternObjectCleanup"));
      if (cleanup && !cleanup()) LogError(Prefix(library.Name) + "Cleanup fails");
      dlclose(library.Handle);
      LogError(Prefix(library.Name) + "unload DLL");
    } catch (...) {}
  }
  // With the list empty, the destructor finds nothing to close after an explicit unload, and a
  // later request loads the library afresh.
  libraries_.clear();
}
