// The program started with "install_protokoll" in a home of its own: the desktop entries
// it writes validate, the desktop names it as the handler of "ql7q7:" addresses, and the
// menu gets the program's entry with its icon.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

struct TRun {
  int code = -1;
  QString out;
};

TRun RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  TRun run;
  if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) return run;
  run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAll()).trimmed();
  return run;
}

TEST(ProtocolInstall, DesktopNamesTheReaderForQl7q7Addresses) {
  if (!quilltest::HaveProgram("desktop-file-validate") || !quilltest::HaveProgram("xdg-mime"))
    GTEST_SKIP() << "desktop-file-utils or xdg-utils missing (scripts/setup installs them)";
  const QString home = QString::fromStdString(quilltest::SubFolder("home"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The desktop's own folders, all below the test's folder.
  env.remove("QUILLARIUM_HOME");
  env.remove("XDG_CURRENT_DESKTOP");
  env.insert("HOME", home);
  env.insert("XDG_DATA_HOME", home + "data");
  env.insert("XDG_CONFIG_HOME", home + "config");
  env.insert("XDG_DATA_DIRS", home + "shared");
  env.insert("QT_QPA_PLATFORM", "offscreen");

  // Twice: the second run leaves the same entries.
  for (int i = 0; i < 2; ++i) {
    const TRun install = RunProgram(QUILL_PROGRAM, {"install_protokoll"}, env);
    ASSERT_EQ(install.code, 0) << install.out.toStdString();
  }
  const QString applications = home + "data/applications/";
  for (const QString& entry : {applications + "quillarium-ql7q7.desktop", applications + "quillarium.desktop"}) {
    const TRun valid = RunProgram("desktop-file-validate", {entry}, env);
    EXPECT_EQ(valid.code, 0) << entry.toStdString() << ": " << valid.out.toStdString();
    EXPECT_EQ(valid.out, QString()) << entry.toStdString();
  }
  const std::string handler = quilltest::ReadFile((applications + "quillarium-ql7q7.desktop").toStdString());
  EXPECT_NE(handler.find("MimeType=x-scheme-handler/ql7q7;\n"), std::string::npos) << handler;
  EXPECT_NE(handler.find(std::string("Exec=\"") + QUILL_PROGRAM + "\" %u\n"), std::string::npos) << handler;
  const std::string menu = quilltest::ReadFile((applications + "quillarium.desktop").toStdString());
  EXPECT_NE(menu.find("Icon=quillarium\n"), std::string::npos) << menu;
  EXPECT_NE(menu.find("Categories=Office;Viewer;\n"), std::string::npos) << menu;

  const TRun query = RunProgram("xdg-mime", {"query", "default", "x-scheme-handler/ql7q7"}, env);
  EXPECT_EQ(query.code, 0);
  EXPECT_EQ(query.out, QString("quillarium-ql7q7.desktop"));

  const QImage icon(home + "data/icons/hicolor/48x48/apps/quillarium.png");
  EXPECT_EQ(icon.size(), QSize(48, 48));
}

// The program in a folder whose name lies outside Windows-1252, or holds a backslash: the
// handler's entry names that very program and validates.
TEST(ProtocolInstall, TheEntryNamesTheProgramInAnyFolder) {
  if (!quilltest::HaveProgram("desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils missing (scripts/setup installs it)";
  for (const std::string name : {"B\xC3\xBC" "cher \xE2\x98\x83 \xE6\x9B\xB8", "a\\b"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path folder = std::filesystem::path(quilltest::SubFolder("programs")) / name;
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / "quillarium";
    std::error_code error;
    // The program itself, not a symbolic link: the system names the program by the path it started from.
    std::filesystem::create_hard_link(QUILL_PROGRAM, program, error);
    if (error) std::filesystem::copy_file(QUILL_PROGRAM, program, error);
    ASSERT_FALSE(error) << error.message();
    const QString home = QString::fromStdString(quilltest::SubFolder("home-" + std::to_string(name.size())));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLARIUM_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const TRun install = RunProgram(QString::fromStdString(program.string()), {"install_protokoll"}, env);
    ASSERT_EQ(install.code, 0) << install.out.toStdString();
    const QString entry = home + "applications/quillarium-ql7q7.desktop";
    const TRun valid = RunProgram("desktop-file-validate", {entry}, env);
    EXPECT_EQ(valid.code, 0) << valid.out.toStdString();
    EXPECT_EQ(valid.out, QString());
    std::string escaped;
    for (char c : program.string()) escaped += c == '\\' ? std::string("\\\\\\\\") : std::string(1, c);
    const std::string text = quilltest::ReadFile(entry.toStdString());
    EXPECT_NE(text.find("Exec=\"" + escaped + "\" %u\n"), std::string::npos) << text;
    std::filesystem::remove(program);
  }
}

// A folder whose name holds a control character cannot be named by a desktop entry: no
// entry is written, and whoever ran the program hears why and gets a failing status, without
// the name's control characters reaching the terminal.
TEST(ProtocolInstall, AFolderWithAControlCharacterIsRefusedAloud) {
  for (const std::string name : {"a\x01" "b", "esc\x1B[31m", "del\x7F", "zwei\nZeilen"}) {
    SCOPED_TRACE(testing::PrintToString(name));
    const std::filesystem::path folder = std::filesystem::path(quilltest::SubFolder("control")) / name;
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / "quillarium";
    std::error_code error;
    std::filesystem::create_hard_link(QUILL_PROGRAM, program, error);
    if (error) std::filesystem::copy_file(QUILL_PROGRAM, program, error);
    ASSERT_FALSE(error) << error.message();
    const QString home = QString::fromStdString(quilltest::SubFolder("home-control"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLARIUM_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const TRun install = RunProgram(QString::fromStdString(program.string()), {"install_protokoll"}, env);
    EXPECT_EQ(install.code, 1) << install.out.toStdString();
    EXPECT_TRUE(install.out.contains("Das Protokoll ql7q7 wurde nicht eingerichtet: the program's path holds a "
                                     "control character"))
        << install.out.toStdString();
    EXPECT_FALSE(install.out.contains(QChar(0x1B)));
    EXPECT_FALSE(std::filesystem::exists(home.toStdString() + "applications/quillarium-ql7q7.desktop"));
    std::filesystem::remove(program);
  }
}

}  // namespace
