// Loading the parts' libraries on first use.
#include "browser/partlibraries.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <map>
#include <set>
#include <string>

#include "core/logging.h"
#include "platform/text_qt.h"

void* LoadPart(const char* library, const char* entry) {
  using TEntry = void* (*)();
  // The object each entry gave; loaded libraries stay. A library that failed is tried again
  // on the next use (it may have been put in place since), logged only the first time.
  static std::map<std::string, void*> loaded;
  static std::set<std::string> failed;
  if (const auto found = loaded.find(entry); found != loaded.end()) return found->second;
  // A program that links the library holds its entry already.
  if (auto linked = reinterpret_cast<TEntry>(dlsym(RTLD_DEFAULT, entry))) return loaded[entry] = linked();
  // Beside the program; else where the program's run path leads (a test program's build folder).
  const std::string besides = plat::FromQString(QCoreApplication::applicationDirPath()) + "/" + library;
  void* handle = dlopen(besides.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string error = handle ? std::string() : std::string(dlerror());
  if (!handle) handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle) {
    if (auto function = reinterpret_cast<TEntry>(dlsym(handle, entry))) return loaded[entry] = function();
    error = std::string(library) + ": no " + entry;
  }
  if (failed.insert(entry).second) LogError("Part library not loaded, its part is unavailable: " + error);
  return nullptr;
}

IPdfPart* PdfPart() { return static_cast<IPdfPart*>(LoadPart(kPdfPartLibrary, "QuillPdfPart")); }
IWebPart* WebPart() { return static_cast<IWebPart*>(LoadPart(kWebPartLibrary, "QuillWebPart")); }
IMediaPart* MediaPart() { return static_cast<IMediaPart*>(LoadPart(kMediaPartLibrary, "QuillMediaPart")); }
