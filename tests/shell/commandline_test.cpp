// The command line: the forms the start recognises, the "ql7q7:" address, the programs the
// settings name, and the update check's date.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "core/datetime.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "shell/commandline.h"
#include "shell/startup.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using Args = std::vector<std::string>;

// Zero, two or three slashes after the scheme lead to the same server, and backslashes separate as
// slashes do. A third field is dropped: \x\y\z gives x and y. In the gateway form "book" becomes
// Path1, while "rest" does not reach Path2.
TEST(ProtocolUrl, TakesServerPortAndFields) {
  struct Case {
    const char* arg;
    const char* server;
    // The port is compared as text. 1541 comes back both when the address gives no port and when
    // it gives an unusable one.
    const char* port;
    const char* path1;
    const char* path2;
  };
  const Case cases[] = {
      {"ql7q7:///host:1600/a/b", "host", "1600", "a", "b"},
      {"ql7q7:host", "host", "1541", "", ""},
      {"QL7Q7://Host.example.org\\x\\y\\z", "Host.example.org", "1541", "x", "y"},
      // A gateway address: the server is everything before the question mark.
      {"ql7q7://srv/QUILLARIUM7Q7_CGI.EXE?book?rest", "srv/QUILLARIUM7Q7_CGI.EXE", "1541", "book", ""},
      {"ql7q7://[::1]:1700/a", "[::1]", "1700", "a", ""},
      // Ports outside 1 to 65535, or not numbers, give the default.
      {"ql7q7://host:0/a", "host", "1541", "a", ""},
      {"ql7q7://host:65536/a", "host", "1541", "a", ""},
      {"ql7q7://host:65535/a", "host", "65535", "a", ""},
      {"ql7q7://host:12ab/a", "host", "1541", "a", ""},
      // A host with characters no host has names no server.
      {"ql7q7://ev%20il;x/a", "", "1541", "a", ""},
      {"ql7q7:", "", "1541", "", ""},
  };
  for (const Case& c : cases) {
    const TProtocolAddress address = ParseProtocolUrl(c.arg);
    EXPECT_EQ(address.Server, c.server) << c.arg;
    EXPECT_EQ(address.Port, c.port) << c.arg;
    EXPECT_EQ(address.Path1, c.path1) << c.arg;
    EXPECT_EQ(address.Path2, c.path2) << c.arg;
  }
  EXPECT_TRUE(IsProtocolUrl("QL7Q7:host"));
  // The scheme counts at the start of the argument; here it stands at offset 7.
  EXPECT_FALSE(IsProtocolUrl("http://ql7q7:host"));
}

TEST(CommandLine, ModesAndInstanceWords) {
  EXPECT_TRUE(IsSingleBrowserStart({"SingleBrowser", "12", "0", "oneinstance", "f.qlx"}));
  // The second word may not be "0", while the third may, as the line above shows.
  EXPECT_FALSE(IsSingleBrowserStart({"singlebrowser", "0", "5", "oneinstance", "f.qlx"}));
  // The form is exactly five words: four are refused here and six below.
  EXPECT_FALSE(IsSingleBrowserStart({"singlebrowser", "12", "5", "oneinstance"}));
  EXPECT_FALSE(IsSingleBrowserStart({"singlebrowser", "12", "5", "oneinstance", "f.qlx", "x"}));
  // The word is found behind a path and in any case, but not as the second argument after "-d".
  EXPECT_TRUE(IsProtocolInstall({"/x/INSTALL_PROTOKOLL"}));
  EXPECT_FALSE(IsProtocolInstall({"-d", "install_protokoll"}));

  // Each pair is the arguments and the words expected from them, in lower case. Collecting stops
  // at the first argument that is no instance word: "y" ends the fourth run, so the "close" after
  // it is missing. Words must match whole, so "oneinstancex" gives nothing.
  const std::pair<Args, Args> runs[] = {
      {{"OneInstance", "x"}, {"oneinstance"}},
      {{"standard", "oneinstance"}, {}},
      {{"command=func_x", "oneinstance"}, {}},
      {{"newinstance", "CLOSE", "oneinstance", "y", "close"}, {"newinstance", "close", "oneinstance"}},
      {{"oneinstancex"}, {}},
  };
  // The label takes args.front(), so a row with no arguments must not be added to the table.
  for (const auto& [args, words] : runs) EXPECT_EQ(LeadingInstanceWords(args), words) << args.front();

  // The blank inside func_a(b c) gets no quotes, and the empty last argument leaves no blank at
  // the end.
  EXPECT_EQ(JoinCommandLine({"oneinstance", "command=func_a(b c)", ""}), "oneinstance command=func_a(b c)");
  EXPECT_TRUE(HasArgumentPrefix({"x", "PrintAll.now"}, "printall"));
  EXPECT_FALSE(HasArgumentPrefix({"x-printall"}, "printall"));
}

TEST(CommandLine, LayoutNameNeedsItsFile) {
  const std::string program = plat::FromNativePath(quilltest::SubFolder("layouts"));
  quilltest::WriteFile(quilltest::SubFolder("layouts") + "kompakt.qll", "x");
  // The extension given is replaced: kompakt.xml finds kompakt.qll.
  EXPECT_EQ(LayoutFromArgs({"kompakt.xml"}, program), "kompakt.qll");
  EXPECT_EQ(LayoutFromArgs({"kompakt"}, program), "kompakt.qll");
  EXPECT_EQ(LayoutFromArgs({"singlebrowser", "12"}, program), "");
  EXPECT_EQ(LayoutFromArgs({}, program), "");
  // kompakt.qll exists, but a layout name in second place is not taken.
  EXPECT_EQ(LayoutFromArgs({"-d", "kompakt"}, program), "");
}

// A layout named on the command line is read from the program folder; a file outside it,
// given by an absolute path or by "..", leaves the default layout with a warning instead of
// a name the loader refuses.
TEST(CommandLine, LayoutNamesOutsideTheProgramFolderFallBack) {
  const std::string native = quilltest::SubFolder("demo");
  const std::string program = plat::FromNativePath(native);
  quilltest::WriteFile(quilltest::SubFolder("demo/alt") + "standard.qll", "x");
  quilltest::WriteFile(native + "standard.qll", "x");
  // This third copy lies beside the program folder, so "../alt/standard" and
  // "alt/../../alt/standard" lead to a real file. They are refused for where it lies, not because
  // it is missing.
  quilltest::WriteFile(quilltest::SubFolder("alt") + "standard.qll", "x");
  const std::string outside = quilltest::SubFolder("alt") + "standard";
  const struct {
    std::string arg, layout;
    bool warned;
  } cases[] = {
      {"standard", "standard.qll", false},
      {"alt/standard", plat::FromNativePath("alt/standard.qll"), false},
      {native + "standard", "standard.qll", false},
      {native + "alt/standard.qll", plat::FromNativePath("alt/standard.qll"), false},
      {"../alt/standard", "", true},
      {"alt/../../alt/standard", "", true},
      {outside, "", true},
      {"/etc/passwd", "", false},  // no such layout file: nothing to say
  };
  InitLogFiles(quilltest::TestFolder() + "layouts.log", false);
  for (const auto& c : cases) {
    // A capture for each case keeps one case's warning from counting for the next.
    quilltest::LogCapture log;
    EXPECT_EQ(LayoutFromArgs({c.arg}, program), c.layout) << c.arg;
    EXPECT_EQ(!log.Lines().empty(), c.warned) << c.arg;
  }
  // A failed EXPECT does not leave the test, so the log state is reset after failing cases too.
  ResetLogStateForTests();
}

TEST(CommandLine, SettingsProgramsStartWithoutAShell) {
  const std::string native = quilltest::SubFolder("programs");
  const std::string program = plat::FromNativePath(native);
  quilltest::WriteFile(native + "ende.sh", "#!/bin/sh\n");
  ::chmod((native + "ende.sh").c_str(), 0755);
  // This file exists but gets no chmod, unlike ende.sh, so it tests the missing execute right
  // rather than a missing file.
  quilltest::WriteFile(native + "plain.txt", "x");

  // A bare name is looked up in the program folder, and the quoted "b c" stays one argument
  // without its quotes.
  TProgramCall call = ResolveProgramCall("ende.sh --a \"b c\"", program);
  EXPECT_EQ(call.Program, native + "ende.sh");
  EXPECT_EQ(call.Arguments, (Args{"--a", "b c"}));
  // Shell syntax is no more than text in the words.
  call = ResolveProgramCall("ende.sh;touch x", program);
  // Words end at blanks, not at ";", so the program sought is "ende.sh;touch", which does not
  // exist.
  EXPECT_TRUE(call.Program.empty());
  call = ResolveProgramCall(native + "ende.sh $(id)", program);
  EXPECT_EQ(call.Arguments, (Args{"$(id)"}));
  // Nothing that is not an executable file starts.
  EXPECT_TRUE(ResolveProgramCall("plain.txt", program).Program.empty());
  EXPECT_TRUE(ResolveProgramCall("missing", program).Program.empty());
  EXPECT_TRUE(ResolveProgramCall("  ", program).Program.empty());
}

// The stored form is the raw bytes of a double in the machine's own byte order: whole days, with
// the time of day as the fraction.
std::string StoredDate(double days) {
  std::string bytes(sizeof days, '\0');
  std::memcpy(bytes.data(), &days, sizeof days);
  return bytes;
}

TEST(UpdateCheck, DueOnlyAfterTheStoredDay) {
  const double today = 46000.75;  // some day, late in the afternoon
  // Whole days are compared, not the time between: 46000.1 and 46000.99 both fall on today's
  // 46000, whereas 45999.9 is due though less than a day back.
  EXPECT_FALSE(UpdateCheckDue(true, StoredDate(46000.1), today));
  EXPECT_FALSE(UpdateCheckDue(true, StoredDate(46000.99), today));
  EXPECT_TRUE(UpdateCheckDue(true, StoredDate(45999.9), today));
  // A stored day in the future is not due either.
  EXPECT_FALSE(UpdateCheckDue(true, StoredDate(46001.0), today));
  // With false as the first argument the check is due even for a date of today.
  EXPECT_TRUE(UpdateCheckDue(false, StoredDate(46000.5), today));
  EXPECT_TRUE(UpdateCheckDue(true, "", today));
  // Four bytes are too few for a double, so the value counts as no date, like the empty one.
  EXPECT_TRUE(UpdateCheckDue(true, "2026", today));
}

TEST(ProtocolServer, NamedWhenAnySectionOfTheProductConfigurationHasIt) {
  const std::string native = quilltest::SubFolder("servers");
  // The first section has no Server, so the search must go on to the second. The name there has
  // capitals, which the lower-case query below must still match.
  quilltest::WriteFile(native + "Quillarium.cfg",
                       "[Quillarium]\nGroup=G\n[mainbook/mainbook]\nServer=Books.Example.org\n");
  const std::string program = plat::FromNativePath(native);
  EXPECT_TRUE(ServerNamedInProductConfig(program, "books.example.org"));
  EXPECT_FALSE(ServerNamedInProductConfig(program, "other.example.org"));
  EXPECT_FALSE(ServerNamedInProductConfig(program, ""));
}

}  // namespace
