#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#ifdef QUILL_TEST_GUI
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#else
#include <QCoreApplication>
#endif
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "support/test_support.h"

namespace quilltest {
std::string& FolderStorage();
}

namespace {

// Each test its own folders, as when it runs in a process of its own (ctest): tests write
// files under fixed names into their folder, the program folder and the home folder, which
// a later test of the same process would otherwise find there.
void UseFolders(const std::string& folder) {
  quilltest::FolderStorage() = folder;
  std::string home = quilltest::SubFolder("home");
  ::setenv("QUILLARIUM_HOME", home.c_str(), 1);
  plat::SetProgramFolder(quilltest::SubFolder("program"));
  if (::chdir(folder.c_str()) != 0) std::abort();
}

// A folder of its own under /tmp, as the process's first one: a test may open it to others.
std::string MadeFolder() {
  char tmpl[] = "/tmp/quilltest.XXXXXX";
  const char* made = ::mkdtemp(tmpl);
  if (!made) std::abort();
  return made;
}

class TFreshFolders : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    // The first test uses the folders main made.
    if (started_++ == 0) return;
    made_.push_back(MadeFolder());
    UseFolders(made_.back() + "/");
  }
  const std::vector<std::string>& Made() const { return made_; }

 private:
  int started_ = 0;
  std::vector<std::string> made_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);

  char tmpl[] = "/tmp/quilltest.XXXXXX";
  const char* made = ::mkdtemp(tmpl);
  if (!made) return 2;
  std::string folder = std::string(made) + "/";
  UseFolders(folder);
  auto* fresh = new TFreshFolders;  // owned by the listeners
  ::testing::UnitTest::GetInstance()->listeners().Append(fresh);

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
  // No print server: the system's printer list is empty, so no test reaches a real printer.
  ::setenv("CUPS_SERVER", (folder + "no-print-server").c_str(), 1);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // A system message box that a test does not answer through its modal runner would wait
  // for a click that never comes offscreen: it is closed, and its text goes to the output.
  QTimer unanswered;
  QObject::connect(&unanswered, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::fprintf(stderr, "unanswered message box closed: %s\n", box->text().toUtf8().constData());
      box->reject();
    }
  });
  unanswered.start(200);
#else
  QCoreApplication app(argc, argv);
#endif
  int result = RUN_ALL_TESTS();

  std::error_code ignored;
  std::filesystem::remove_all(made, ignored);
  for (const std::string& other : fresh->Made()) std::filesystem::remove_all(other, ignored);
  return result;
}
