// Loading the parts' libraries on first use.
#include "browser/partlibraries.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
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
  // Beside the program; else where the program's run path leads (a test program's build folder).
  const std::string besides = plat::FromQString(QCoreApplication::applicationDirPath()) + "/" + library;
  void* handle = dlopen(besides.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string error = handle ? std::string() : std::string(dlerror());
  if (!handle) handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle) {
    if (auto function = reinterpret_cast<TEntry>(dlsym(handle, entry))) return part = function();
    error = std::string(library) + ": no " + entry;
  }
  LogError("Part library not loaded, its part is unavailable: " + error);
  return nullptr;
}

// Qt's context that every OpenGL context of the program shares (not in Qt's public headers).
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// QtWebEngine composes its pages in OpenGL contexts shared with the windows' own, which Qt
// arranges only when asked before the application object exists. No window the program
// shows at start needs OpenGL, and asking then loads the whole OpenGL stack on every start:
// the web library asks for the shared context when it is first loaded instead.
void ShareOpenGLContexts() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  auto* shared = new QOpenGLContext(QCoreApplication::instance());
  if (shared->create())
    qt_gl_set_global_share_context(shared);
  else
    delete shared;  // no OpenGL here: the web view draws in software
}

}  // namespace

IPdfPart* PdfPart() { return static_cast<IPdfPart*>(LoadPart(kPdfPartLibrary, "QuillPdfPart")); }
IWebPart* WebPart() {
  static const bool shared = (ShareOpenGLContexts(), true);
  (void)shared;
  return static_cast<IWebPart*>(LoadPart(kWebPartLibrary, "QuillWebPart"));
}
IMediaPart* MediaPart() { return static_cast<IMediaPart*>(LoadPart(kMediaPartLibrary, "QuillMediaPart")); }
