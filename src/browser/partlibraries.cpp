// Loading the parts' libraries on first use.
#include "browser/partlibraries.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QLibrary>
#include <map>
#include <string>

#include "core/logging.h"
#include "platform/text_qt.h"

void* LoadPart(const char* library, const char* entry) {
  using TEntry = void* (*)();
  // The object each entry gave, null for a library that failed; loaded libraries stay.
  static std::map<std::string, void*> loaded;
  if (const auto found = loaded.find(entry); found != loaded.end()) return found->second;
  void*& part = loaded[entry];
  // A program that links the library holds its entry already.
  if (auto linked = reinterpret_cast<TEntry>(dlsym(RTLD_DEFAULT, entry))) return part = linked();
  QLibrary file(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromLatin1(library));
  // Every symbol now: one the program lacks fails the load here, not a call later.
  file.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (auto function = reinterpret_cast<TEntry>(file.resolve(entry))) return part = function();
  LogError(std::string("Part library not loaded, its part is unavailable: ") + plat::FromQString(file.errorString()));
  return nullptr;
}

IPdfPart* PdfPart() { return static_cast<IPdfPart*>(LoadPart(kPdfPartLibrary, "QuillPdfPart")); }
IWebPart* WebPart() { return static_cast<IWebPart*>(LoadPart(kWebPartLibrary, "QuillWebPart")); }
IMediaPart* MediaPart() { return static_cast<IMediaPart*>(LoadPart(kMediaPartLibrary, "QuillMediaPart")); }
