#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#ifdef QUILL_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <filesystem>
#include <string>

#include "platform/environment.h"
#include "support/test_support.h"

namespace quilltest {
std::string& FolderStorage();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);

  char tmpl[] = "/tmp/quilltest.XXXXXX";
  const char* made = ::mkdtemp(tmpl);
  if (!made) return 2;
  std::string folder = std::string(made) + "/";
  quilltest::FolderStorage() = folder;
  std::string home = quilltest::SubFolder("home");
  ::setenv("QUILLARIUM_HOME", home.c_str(), 1);
  plat::SetProgramFolder(quilltest::SubFolder("program"));
  if (::chdir(folder.c_str()) != 0) return 2;

    // Queued calls and timers need an application object; windows only in GUI programs.
#ifdef QUILL_TEST_GUI
  // The web view's Chromium: no sandbox in the test containers (it refuses to start as root
  // with one), and contexts shared as QtWebEngine asks before the application exists.
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  if (::geteuid() == 0) {
    const char* flags = ::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string all = flags ? std::string(flags) + " --no-sandbox" : std::string("--no-sandbox");
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", all.c_str(), 1);
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  int result = RUN_ALL_TESTS();

  std::error_code ignored;
  std::filesystem::remove_all(made, ignored);
  return result;
}
