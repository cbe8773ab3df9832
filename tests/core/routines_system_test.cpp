/*
 * Checks the helpers of core/routines.h that reach outside the process, together with the platform
 * layer below them: performance counter, debug log, registry, version data, system version, URL
 * handler and browser opener. Most tests call a helper and then look at its effect by another way,
 * such as the registry keys, the log file or the text of the desktop entry. Files go to the test
 * folder or to the user's applications folder. The opener test puts a recording function in place
 * of the real opener, so no browser is started.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <iostream>
#include <regex>

#include "core/logging.h"
#include "core/routines.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using quilltest::LogCapture;
using quilltest::TestFolder;

// A start value of 0 stands for no reading and gives empty text. The elapsed value depends on the
// machine, so only its form is checked: digits, a point and exactly five decimals.
TEST(PerfCounter, ElapsedTextNeedsAFirstReading) {
  EXPECT_EQ(PerfElapsedText(0), "");
  int64_t start = GetPerfCounter();
  EXPECT_TRUE(std::regex_match(PerfElapsedText(start), std::regex(R"(\d+\.\d{5})"))) << PerfElapsedText(start);
}

TEST(Registry, RegistryErrorsGoToTheDebugLevel) {
  LogCapture log;
  LogRegistryError("GlobalRead", "HKEY_CURRENT_USER\\x");
  EXPECT_TRUE(log.Lines().empty());  // debug is off
  LogDebugEnabled = true;
  InitLogFiles(TestFolder() + "Quillarium7q7.log", true);
  LogRegistryError("GlobalRead", "HKEY_CURRENT_USER\\x");
  // Closing comes before reading the file back, so the check does not depend on lines that are
  // still buffered.
  CloseLogFiles();
  // Debug lines go to a file of their own, with _DEBUG put before the extension of the name given
  // to InitLogFiles.
  std::string text = quilltest::ReadFile(TestFolder() + "Quillarium7q7_DEBUG.log");
  EXPECT_NE(text.find("-DEBUG:RegistryError in Gruppe \"GlobalRead\":HKEY_CURRENT_USER\\x\r\n"), std::string::npos)
      << text;
}

TEST(Registry, ReadUserRegistryStringTakesTheDefaultOnlyForAMissingKey) {
  {
    // The values are written through an object of its own, which is closed and gone before the
    // cases read them. The second argument of OpenKey lets it create the key.
    plat::TRegistry registry(plat::RootKey::CurrentUser);
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Group\\Project", true));
    ASSERT_TRUE(registry.WriteString("UserName", "M\xFCller"));
    ASSERT_TRUE(registry.WriteInteger("Count", 7));
    registry.CloseKey();
  }
  const struct {
    const char* key;
    const char* value;
    const char* expected;
  } cases[] = {
      {"\\SOFTWARE\\Group\\Project", "UserName", "M\xFCller"},
      {"\\software\\group\\project", "username", "M\xFCller"},  // names ignore case
      {"SOFTWARE\\Group\\Project", "UserName", "M\xFCller"},      // the leading delimiter is optional
      {"\\SOFTWARE\\Group\\Project", "Missing", ""},             // the key exists: no default
      {"\\SOFTWARE\\Group\\Project", "Count", ""},               // not a string
      {"\\SOFTWARE\\Group\\Other", "UserName", "def"},
      {"\\SOFTWARE\\Group\\Project\\Sub", "UserName", "def"},
  };
  LogCapture log;
  for (const auto& c : cases) EXPECT_EQ(ReadUserRegistryString(c.key, c.value, "def"), c.expected) << c.key;
  // A missing key, a missing value and a value of another type are ordinary results here and leave
  // no line in the log.
  EXPECT_TRUE(log.Lines().empty());
}

TEST(VersionBlock, OnlyTheProgramHasOne) {
  std::string program = plat::FromNativePath(plat::ProgramFile());
  std::string value = "unchanged";
  EXPECT_TRUE(GetFileVersionString(program, "ProductName", value));
  EXPECT_EQ(value, "Quillarium");
  value = "unchanged";
  // The result tells whether the file has a version block, not whether the name is in it: "Server"
  // gives true and leaves value alone.
  EXPECT_TRUE(GetFileVersionString(program, "Server", value));
  EXPECT_EQ(value, "unchanged");

  std::string fileVersion, company, product;
  EXPECT_TRUE(GetFileVersionFields(program, fileVersion, company, product));
  EXPECT_TRUE(std::regex_match(fileVersion, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << fileVersion;
  EXPECT_FALSE(company.empty());
  EXPECT_EQ(product, "Quillarium");

  // A file with nothing but the two opening bytes of a Windows program, and a file that does not
  // exist, both give false and leave value alone.
  quilltest::WriteFile(TestFolder() + "other.exe", "MZ");
  value = "unchanged";
  EXPECT_FALSE(GetFileVersionString(TestFolder() + "other.exe", "ProductName", value));
  EXPECT_FALSE(GetFileVersionString(TestFolder() + "missing.exe", "ProductName", value));
  EXPECT_EQ(value, "unchanged");
}

TEST(OsVersion, ReportsTheKernel) {
  // The numbers start at -1, so one that the call leaves unset fails its check. The kernel version
  // differs between machines, so major, minor and build are only held to a range.
  int32_t platformId = -1, major = -1, minor = -1, build = -1;
  std::string servicePack = "x";
  GetOSVersionInfo(platformId, major, minor, build, servicePack);
  EXPECT_EQ(platformId, 2);
  EXPECT_GT(major, 0);
  EXPECT_GE(minor, 0);
  EXPECT_GE(build, 0);
  EXPECT_LE(servicePack.size(), 128u);
  EXPECT_TRUE(IsWinNT());
}

TEST(UrlProtocol, RegistersInTheSettingsStoreAndTheDesktop) {
  // The space in the folder name makes the quotes necessary: without them the command would fall
  // apart into two arguments.
  std::string program = TestFolder() + "prog dir/quillarium";
  RegisterUrlProtocol("ql7q7", program);

  plat::TRegistry registry(plat::RootKey::ClassesRoot);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\ql7q7"));
  EXPECT_EQ(registry.ReadString(""), "URL: ql7q7 Protocol");
  // Windows takes a key for a URL protocol when this value is present, so its presence is checked
  // and not its content.
  EXPECT_TRUE(registry.ValueExists("URL Protocol"));
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\ql7q7\\DefaultIcon"));
  EXPECT_EQ(registry.ReadString(""), program);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\ql7q7\\shell\\open\\command"));
  EXPECT_EQ(registry.ReadString(""), "\"" + program + "\" \"%1\"");
  // What was registered through ClassesRoot must lie in the current user's part of the registry.
  plat::TRegistry user(plat::RootKey::CurrentUser);
  EXPECT_TRUE(user.KeyExists("\\Software\\Classes\\ql7q7"));

  std::string entry = plat::UserApplicationsFolder() + plat::UrlHandlerEntryName("ql7q7");
  std::string text = quilltest::ReadFile(entry);
  EXPECT_NE(text.find("MimeType=x-scheme-handler/ql7q7;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=\"" + program + "\" %u\n"), std::string::npos) << text;
  ASSERT_TRUE(quilltest::HaveProgram("desktop-file-validate"));
  // Starts at -1, so a run that reports no exit code is not taken for a success.
  int code = -1;
  std::string output = quilltest::RunCommand("desktop-file-validate '" + entry + "' 2>&1", &code);
  EXPECT_EQ(code, 0) << output;
  // The validator can print warnings and still exit with 0, so its output must be empty as well.
  EXPECT_EQ(output, "");
  // The default-handler choice stays in the reader's own home folder.
  if (quilltest::HaveProgram("xdg-mime")) {
    EXPECT_NE(quilltest::ReadFile(std::string(std::getenv("QUILLARIUM_HOME")) + "/config/mimeapps.list")
                  .find("x-scheme-handler/ql7q7=quillarium-ql7q7.desktop"),
              std::string::npos);
  }
}

// A program folder outside Windows-1252 or with a backslash in its name: the desktop entry
// names the program as it lies, not a lossy copy of its path.
TEST(UrlProtocol, TheDesktopEntryNamesAProgramInAnyFolder) {
  // The first name is UTF-8 with characters that Windows-1252 lacks, the others hold a backslash
  // and a TAB. Its literal is split after \xBC because the c of "cher" would be read as another
  // hex digit.
  for (const std::string folder : {"B\xC3\xBC" "cher \xE2\x98\x83 \xE6\x9B\xB8", "a\\b", "mit\tTab"}) {
    SCOPED_TRACE(folder);
    const std::string program = TestFolder() + folder + "/quillarium";
    RegisterUrlProtocol("ql7q7", program);
    const std::string entry = plat::UserApplicationsFolder() + plat::UrlHandlerEntryName("ql7q7");
    const std::string text = quilltest::ReadFile(entry);
    // Holds the path as it must appear in the file. One backslash becomes four there; the literal
    // below shows eight because C++ needs two for each.
    std::string escaped;
    // A backslash is escaped for the Exec rules and again for the key file; a TAB, which a
    // key file's string may not hold, is written "\t".
    for (char c : program)
      escaped += c == '\\' ? std::string("\\\\\\\\") : c == '\t' ? std::string("\\t") : std::string(1, c);
    EXPECT_NE(text.find("Exec=\"" + escaped + "\" %u\n"), std::string::npos) << text;
    // The text of the entry has been checked by now, so a missing validator only skips the rest of
    // this round.
    if (!quilltest::HaveProgram("desktop-file-validate")) {
      std::cout << "desktop-file-validate missing: the entry is not validated\n";
      continue;
    }
    int code = -1;
    const std::string output = quilltest::RunCommand("desktop-file-validate '" + entry + "' 2>&1", &code);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output, "");
  }
}

TEST(UrlProtocol, ProgramPathsWithShellCharactersStayOneArgument) {
  // Quote, dollar, backtick and backslash are special inside a quoted Exec argument, and %f is a
  // field code that a desktop would replace with a file name.
  std::string program = TestFolder() + "a \"b\" $c `d` \\e %f";
  ASSERT_TRUE(plat::InstallUrlHandler("ql7q7", plat::NativePath(program)));
  std::string entry = plat::UserApplicationsFolder() + plat::UrlHandlerEntryName("ql7q7");
  int code = -1;
  std::string output = quilltest::RunCommand("desktop-file-validate '" + entry + "' 2>&1", &code);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(quilltest::ReadFile(entry).find("Exec=\""), std::string::npos);
  // A name with a slash could lead out of the applications folder, and a line break in the path
  // would start a second Exec line. Both are refused and not escaped.
  EXPECT_FALSE(plat::InstallUrlHandler("ql7q7/../x", "/bin/true"));
  EXPECT_FALSE(plat::InstallUrlHandler("ql7q7", "/bin/true\nExec=evil"));
  // Other control characters have no form in a key file.
  EXPECT_FALSE(plat::InstallUrlHandler("ql7q7", "/opt/a\x01" "b/quillarium"));
  EXPECT_FALSE(plat::InstallMenuEntry("/opt/a\x7f" "b/quillarium", {}, 48));
}

TEST(OpenUrlInBrowser, HandsOnlyWebAndMailAddressesToTheDesktop) {
  std::vector<std::string> opened;
  // Records each address that would have been opened and reports success.
  plat::SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  LogCapture log;
  struct Case {
    const char* address;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"http://example.org/a?b=c", "http://example.org/a?b=c"},
      {"https://example.org/x\"y", "https://example.org/x%22y"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"mailto:someone@example.org?subject=attach%20me&body=attachment", "mailto:someone@example.org?subject=attach%20me&body=attachment"},
      // Parameters that make mail programs attach a file, written out or escaped.
      {"mailto:someone@example.org?attach=/etc/passwd", nullptr},
      {"MAILTO:someone@example.org?subject=x&Attachment=file:///etc/passwd", nullptr},
      {"mailto:someone@example.org?%61ttach=/etc/passwd", nullptr},
      {"mailto:someone@example.org?%2561ttach=/etc/passwd", nullptr},
      {"mailto:someone@example.org%3Fattach=/etc/passwd", nullptr},
      {"mailto:someone@example.org?subject=x;%20attachments=/etc/passwd", nullptr},
      {"mailto:someone@example.org?x-attach=/etc/passwd", nullptr},
      {"www.example.org", "http://www.example.org"},
      {"  http://example.org/  ", "http://example.org/"},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"ql7q7:server|a|b", nullptr},
      {"/etc/passwd", nullptr},
      {"http://", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    opened.clear();
    // The log grows over the whole loop, so each round compares with the count before its own
    // call: no new line for an opened address, exactly one for a refused one.
    size_t before = log.Lines().size();
    OpenUrlInBrowser(c.address);
    if (c.expected) {
      ASSERT_EQ(opened.size(), 1u) << c.address;
      EXPECT_EQ(opened[0], c.expected);
      EXPECT_EQ(log.Lines().size(), before) << c.address;
    } else {
      EXPECT_TRUE(opened.empty()) << c.address;
      ASSERT_EQ(log.Lines().size(), before + 1) << c.address;
      EXPECT_NE(log.Lines().back().find("Outside target refused ("), std::string::npos) << log.Lines().back();
    }
  }
  // The recording function holds a reference to the local vector, so it is taken out before the
  // vector goes away.
  plat::SetUrlOpener(nullptr);
}

}  // namespace
