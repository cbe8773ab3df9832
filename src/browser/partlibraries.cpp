// Loading the parts' libraries on first use.
#include "browser/partlibraries.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <cstdio>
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
// Qt's global share context (exported by QtGui, declared by none of its public headers).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

// QtWebEngine renders through a context shared with Qt's global one, which must exist
// before its library loads. Made here rather than at start, where the attribute would make
// every start load the OpenGL driver for a view most readers never open.
void ShareOpenGLContexts() {
  if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  auto* context = new QOpenGLContext;
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();  // without a driver it stays invalid, and the web view draws in software
  qt_gl_set_global_share_context(context);
  // Deleted while the platform still exists: the application's destructor runs post routines first.
  qAddPostRoutine([] {
    QOpenGLContext* made = qt_gl_global_share_context();
    qt_gl_set_global_share_context(nullptr);
    delete made;
  });
  // Later GL widgets (the web view's QQuickWidget) share with it. Qt warns that the attribute
  // comes after the application object, which is the point here: that one line is dropped.
  static QtMessageHandler former = nullptr;
  former = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& where, const QString& text) {
    if (text.contains(QLatin1String("AA_ShareOpenGLContexts"))) return;
    if (former)
      former(type, where, text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, where, text)));
  });
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  qInstallMessageHandler(former);
}

}  // namespace

IWebPart* WebPart() {
  ShareOpenGLContexts();
  return static_cast<IWebPart*>(LoadPart(kWebPartLibrary, "QuillWebPart"));
}
IMediaPart* MediaPart() { return static_cast<IMediaPart*>(LoadPart(kMediaPartLibrary, "QuillMediaPart")); }
