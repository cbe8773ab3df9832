/*
 * Takes the settings object TTools through its life: creation, reading the product configuration
 * and the registry at start, saving at exit, and the use of the stored window position and local
 * copy path. The fixture sets up the program paths and has helpers that write the configuration
 * file, the machine hive and the user's values. Tests that need both sources call
 * ReadProductConfig before ReadRegistryValues, since the registry path is built from the
 * configured names and a stored dismissal is applied to the configured notice. What was saved is
 * checked in the hive file on disk or through a second TTools.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/logging.h"
#include "core/programstart.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/settings_store.h"
#include "support/log_capture.h"
#include "support/settingssets.h"
#include "support/test_support.h"

namespace {

using plat::RootKey;
using plat::SettingsHive;
using plat::SettingsValue;
using plat::TRegistry;

// The registry path of a TTools whose configuration names no group or project, since both default
// to Quillarium7Q7. With other names, values stored under this key would not be found.
const std::string kKey = "\\SOFTWARE\\Quillarium7Q7\\Quillarium7Q7";

std::vector<std::string> Lines(const TStringList& list) { return {list.begin(), list.end()}; }

// Gives the date as the raw bytes it has in memory, which is the form of the binary
// NoContentTimeout value.
std::string DateBytes(TDateTime date) {
  std::string bytes(sizeof date, '\0');
  std::memcpy(bytes.data(), &date, sizeof date);
  return bytes;
}

// An impossible date is recorded as a test failure, so a typing error in a table does not pass
// unnoticed.
TDateTime Date(int y, int m, int d) {
  TDateTime date = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, date));
  return date;
}

class ToolsTest : public ::testing::Test {
 protected:
  // The paths must be set before a test creates its TTools, which takes its FProgramDir from
  // ProgramDir.
  void SetUp() override { InitProgramPaths(); }

  static void WriteConfig(const std::string& text) {
    quilltest::WriteFile(plat::ProgramFolder() + "Quillarium.cfg", text);
  }
  // Writes the file that RootKey::LocalMachine reads, beside the program. A test must call it
  // before ReadRegistryValues.
  static void SaveMachineHive(SettingsHive& hive) {
    ASSERT_TRUE(hive.Save(plat::ProgramFolder() + "Quillarium.machine.settings"));
  }
  // Writes user values of a key, in the order given.
  static void WriteUser(const std::string& key, const std::vector<std::pair<std::string, SettingsValue>>& values) {
    // Without a root key the object works on the current user's values.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    for (const auto& [name, value] : values) {
      // The kind is kept because the reader tells them apart: a notice date stored as a string is
      // not treated like a binary one.
      switch (value.kind) {
        case SettingsValue::Kind::String: reg.WriteString(name, value.bytes); break;
        case SettingsValue::Kind::Integer: reg.WriteInteger(name, value.integer); break;
        case SettingsValue::Kind::Binary: reg.WriteBinaryData(name, value.bytes); break;
      }
    }
    ASSERT_TRUE(reg.CloseKey()) << reg.LastError();
  }
  // Loads the file afresh, so a check sees what reached the disk and not values still held in
  // memory. EXPECT is used because the ASSERT macros work only in functions that return void.
  static SettingsHive UserHiveOnDisk() {
    SettingsHive hive;
    EXPECT_TRUE(hive.Load(plat::UserHivePath())) << hive.LastError();
    return hive;
  }
};

// ---------------------------------------------------------------------------------------
// Creation and the product configuration

TEST_F(ToolsTest, CreateSetsTheInitialValues) {
  TTools tools;
  EXPECT_EQ(tools.FProgramDir, ProgramDir);
  EXPECT_EQ(tools.FProgramDir.back(), '/');
  EXPECT_EQ(tools.FGroup, "Quillarium7Q7");
  EXPECT_EQ(tools.FProjectName, "Quillarium7Q7");
  EXPECT_EQ(tools.FProjectTitle, "Quillarium7Q7");
  EXPECT_EQ(tools.FRegistryPath, "");
  EXPECT_TRUE(tools.FTocBookRoot);
  EXPECT_TRUE(tools.FIndexKeyQuotes);
  EXPECT_EQ(tools.FLanguageCode, "de");
  EXPECT_EQ(tools.FDefaultFontName, "Arial");
  EXPECT_EQ(tools.FDefaultFontSize, 8);
  EXPECT_EQ(Lines(tools.FOptions), std::vector<std::string>{"WILDCARDS=*"});
  // From here on, several fields still have values from before any reading. ReadProductConfig sets
  // them even without a file: the web server flag to true, the symbols folder to "Symbols\\" and
  // the bottom margin to 25.
  EXPECT_FALSE(tools.FRunAsWebserver);
  EXPECT_EQ(tools.FSymbolsDir, "");
  EXPECT_EQ(tools.FPrintMarginBottom, 0);
  EXPECT_EQ(tools.FStartupSeconds, 0u);
  EXPECT_EQ(tools.FContentNoticeDate, 0);
  EXPECT_EQ(tools.FLanguage, nullptr);
  EXPECT_EQ(tools.FBookSet, nullptr);
  EXPECT_EQ(tools.FKeyEntities, nullptr);
  EXPECT_EQ(tools.FPrinter, nullptr) << "core installs no printers";
  EXPECT_TRUE(tools.FLayouts.Empty() && tools.FDynamicToc.Empty() && tools.FReg2Exe.Empty());
  EXPECT_FALSE(tools.FSessionIni.SectionExists("CP_CT"));
}

TEST_F(ToolsTest, CreateTakesTheCurrentPrinterAndIgnoresQueryErrors) {
  // The smallest printer that satisfies the interface; the test looks only at its address and its
  // orientation.
  struct Printer : IPrinter {
    uint8_t Orientation() const override { return 1; }
    int32_t Index() const override { return 0; }
    std::string Name() const override { return "P"; }
    int32_t ResolutionX() const override { return 300; }
    int32_t PageWidth() const override { return 1; }
    int32_t PageHeight() const override { return 1; }
  } printer;
  struct Source : IPrinterSource {
    IPrinter* printer = nullptr;
    bool fail = false;
    IPrinter* CurrentPrinter() override {
      if (fail) throw std::runtime_error("spooler");
      return printer;
    }
    TPrintDialog* CreatePrintDialog() override { return nullptr; }
    bool ExecutePrintDialog(TPrintDialog*) override { return false; }
  } source;
  // The source is registered for the whole process and lives on this stack, so it is taken out
  // again at the end of the test.
  SetPrinterSource(&source);
  EXPECT_EQ(TTools().FPrinter, nullptr) << "no printer installed";
  source.printer = &printer;
  TTools withPrinter;
  // The printer is read before fail is set, because the source is asked at the first read and not
  // at creation.
  EXPECT_EQ(withPrinter.FPrinter, &printer);
  EXPECT_EQ(withPrinter.FPrinterOrientation, 1);
  // An exception from the source must not reach the reader of the field; it counts as having no
  // printer.
  source.fail = true;
  EXPECT_EQ(TTools().FPrinter, nullptr);
  SetPrinterSource(nullptr);
}

// Asking the system for its printers loads the print support: the settings object asks
// its source only when the printer or its orientation is first read, once, and not at all
// when they were set before.
TEST_F(ToolsTest, ThePrinterIsAskedForOnlyWhenFirstRead) {
  struct Printer : IPrinter {
    // Mutable because Orientation is const and still has to count its calls.
    mutable int asked = 0;
    uint8_t Orientation() const override { return ++asked, 1; }
    int32_t Index() const override { return 0; }
    std::string Name() const override { return "P"; }
    int32_t ResolutionX() const override { return 300; }
    int32_t PageWidth() const override { return 1; }
    int32_t PageHeight() const override { return 1; }
  } printer, other;
  struct Source : IPrinterSource {
    IPrinter* printer = nullptr;
    int asked = 0;
    IPrinter* CurrentPrinter() override { return ++asked, printer; }
    TPrintDialog* CreatePrintDialog() override { return nullptr; }
    bool ExecutePrintDialog(TPrintDialog*) override { return false; }
  } source;
  source.printer = &printer;
  SetPrinterSource(&source);
  {
    TTools tools;
    // Creation alone must ask neither the source nor the printer.
    EXPECT_EQ(source.asked, 0);
    EXPECT_EQ(printer.asked, 0);
    // Reading the orientation first fetches the printer as well, so the two reads after it leave
    // both counts at 1.
    EXPECT_EQ(tools.FPrinterOrientation, 1);
    EXPECT_EQ(tools.FPrinter, &printer);
    EXPECT_EQ(tools.FPrinterOrientation, 1);
    EXPECT_EQ(source.asked, 1);
    EXPECT_EQ(printer.asked, 1);
  }
  {
    TTools tools;
    // Setting the fields takes the place of the first read. The source's count stays at the 1 left
    // by the block above.
    tools.FPrinter = &other;
    tools.FPrinterOrientation = 0;
    EXPECT_EQ(tools.FPrinter, &other);
    EXPECT_EQ(tools.FPrinterOrientation, 0);
    EXPECT_EQ(source.asked, 1) << "set before it was read";
  }
  SetPrinterSource(nullptr);
}

TEST_F(ToolsTest, WithoutConfigurationOrSettingsTheDefaultsHold) {
  TTools tools;
  // Without a configured date the notice gets the current time, which must lie between this
  // reading and one taken after the calls.
  TDateTime before = Now();
  tools.ReadProductConfig();
  tools.ReadRegistryValues();
  EXPECT_EQ(tools.FGroup, "Quillarium7Q7");
  EXPECT_EQ(tools.FProjectName, "Quillarium7Q7");
  EXPECT_EQ(tools.FProjectTitle, "Quillarium7Q7");
  EXPECT_EQ(tools.FRegistryPath, "\\SOFTWARE\\Quillarium7Q7\\Quillarium7Q7");
  EXPECT_EQ(tools.FSymbolsDir, "Symbols\\");
  EXPECT_TRUE(tools.FRunAsWebserver);
  EXPECT_EQ(tools.FMainbookPath, "");
  EXPECT_EQ(tools.FStartupImage, "");
  EXPECT_EQ(tools.FStartupSeconds, 0u);
  EXPECT_EQ((std::vector<int>{tools.FPrintMarginLeft, tools.FPrintMarginTop, tools.FPrintMarginRight,
                              tools.FPrintMarginBottom, tools.FFontBasePercent}),
            (std::vector<int>{20, 20, 20, 25, 100}));
  EXPECT_EQ(tools.FHeaderMargin, 13u);
  EXPECT_EQ(tools.FFooterMargin, 13u);
  EXPECT_FALSE(tools.FContentNoticeActive);
  EXPECT_GE(tools.FContentNoticeDate, before);
  EXPECT_LE(tools.FContentNoticeDate, Now());
  EXPECT_TRUE(tools.FLayouts.Empty());
  EXPECT_TRUE(tools.FOptions.Empty()) << "the store replaces the options";
  EXPECT_EQ(tools.FLayoutFile, "");
  EXPECT_FALSE(tools.FNoCDChange);
}

TEST_F(ToolsTest, ProductConfigurationGivesTheFields) {
  // Section and key names ignore case, and blanks around "=" are dropped. "bottom=$D" is hex for
  // 13. The lines of [Layout9x] must not get into FLayouts, and the Group line under [mainbook]
  // must not replace the one of the main section. The e after \xDF is written as \x65 because a
  // plain e would be read as part of the escape.
  WriteConfig(
      "; product configuration\r\n"
      "[QUILLARIUM]\r\n"
      "Group = Verlag\r\n"
      "ProjectTitle=Handbuch des Stra\xDF\x65nrechts\r\n"
      "ProjectName=Handbuch\r\n"
      "ProductVersion=7.1\r\n"
      "Symbols=Bilder\\Symbole\r\n"
      "mainbookpath=/srv/daten\r\n"
      "RunAsWebserver=0\r\n"
      "StartupImage=start.gif,3\r\n"
      "[Layout]\r\n"
      "main=Hauptansicht\r\n"
      "compact=Kompakt\r\n"
      "[Layout9x]\r\n"
      "old=Alt\r\n"
      "[PrintMargins]\r\n"
      "left=10\r\ntop=11\r\nright=12\r\nbottom=$D\r\nFontBasePercent=90\r\nheadermargin=5\r\nfootermargin=6\r\n"
      "[content]\r\n"
      "timeout=24.12.2026\r\n"
      "info=Neue Daten\r\n"
      "[mainbook]\r\n"
      "Group=not this one\r\n");
  TTools tools;
  tools.ReadProductConfig();
  EXPECT_EQ(tools.FGroup, "Verlag");
  EXPECT_EQ(tools.FProjectTitle, "Handbuch des Stra\xDF\x65nrechts");
  EXPECT_EQ(tools.FProjectName, "Handbuch");
  EXPECT_EQ(tools.FProductVersion, "7.1");
  // The missing backslash at the end is added, so a file name can be appended directly.
  EXPECT_EQ(tools.FSymbolsDir, "Bilder\\Symbole\\");
  EXPECT_EQ(tools.FMainbookPath, "/srv/daten");
  EXPECT_FALSE(tools.FRunAsWebserver);
  EXPECT_EQ(tools.FStartupImage, "start.gif");
  EXPECT_EQ(tools.FStartupSeconds, 3u);
  EXPECT_EQ(Lines(tools.FLayouts), (std::vector<std::string>{"main=Hauptansicht", "compact=Kompakt"}));
  EXPECT_EQ((std::vector<int>{tools.FPrintMarginLeft, tools.FPrintMarginTop, tools.FPrintMarginRight,
                              tools.FPrintMarginBottom, tools.FFontBasePercent}),
            (std::vector<int>{10, 11, 12, 13, 90}));
  EXPECT_EQ(tools.FHeaderMargin, 5u);
  EXPECT_EQ(tools.FFooterMargin, 6u);
  EXPECT_EQ(tools.FContentNoticeDate, Date(2026, 12, 24));
  EXPECT_EQ(tools.FContentNoticeText, "Neue Daten");
  EXPECT_TRUE(tools.FContentNoticeActive);
  // The registry path is made from the group and project name, so the configuration has to be read
  // first. In the other order the values would be looked up under the default names.
  tools.ReadRegistryValues();
  EXPECT_EQ(tools.FRegistryPath, "\\SOFTWARE\\Verlag\\Handbuch");
}

// The number after the comma counts only when it is above 0; a missing, zero, negative or
// unreadable one gives 5. It is read leniently, so " 12s" is 12. An empty image name still keeps
// its seconds. Without any StartupImage line the seconds stay 0, as the test of the defaults
// shows.
TEST_F(ToolsTest, StartupImageSeconds) {
  struct Case {
    const char* value;
    const char* image;
    uint32_t seconds;
  } cases[] = {{"start.gif", "start.gif", 5},
               {"start.gif,0", "start.gif", 5},
               {"start.gif,abc", "start.gif", 5},
               {"start.gif,3", "start.gif", 3},
               {"start.gif, 12s", "start.gif", 12},
               {"start.gif,-2", "start.gif", 5},
               {",4", "", 4}};
  for (const auto& c : cases) {
    WriteConfig(std::string("[Quillarium]\nStartupImage=") + c.value + "\n");
    TTools tools;
    tools.ReadProductConfig();
    EXPECT_EQ(tools.FStartupImage, c.image) << c.value;
    EXPECT_EQ(tools.FStartupSeconds, c.seconds) << c.value;
  }
}

// Three ways of writing a date are read, and the year 27 means 2027. 31 February does not exist,
// so that row falls back to the current time just like "morgen" and the empty text.
TEST_F(ToolsTest, NoticeDates) {
  struct Case {
    const char* timeout;
    TDateTime expected;  // 0: now
  } cases[] = {{"1.2.2027", Date(2027, 2, 1)},
               {"2027-02-01", Date(2027, 2, 1)},
               {"01.02.27", Date(2027, 2, 1)},
               {"31.02.2027", 0},
               {"morgen", 0},
               {"", 0}};
  for (const auto& c : cases) {
    WriteConfig(std::string("[content]\ntimeout=") + c.timeout + "\ninfo=Hinweis\n");
    TTools tools;
    TDateTime before = Now();
    tools.ReadProductConfig();
    if (c.expected != 0) {
      EXPECT_EQ(tools.FContentNoticeDate, c.expected) << c.timeout;
    } else {
      EXPECT_GE(tools.FContentNoticeDate, before) << c.timeout;
      EXPECT_LE(tools.FContentNoticeDate, Now()) << c.timeout;
    }
    // A date that cannot be read does not switch the notice off.
    EXPECT_TRUE(tools.FContentNoticeActive) << c.timeout;
  }
}

// ---------------------------------------------------------------------------------------
// Settings store at start

TEST_F(ToolsTest, MachineValuesFirstThenUserValuesOverThem) {
  // The machine hive holds most values and the user hive only some, so the checks cover all three
  // outcomes: a user value over a machine value, a machine value alone and a user value alone.
  SettingsHive machine;
  machine.SetValue(kKey, "LastLayout", SettingsValue::String("machine.qll"));
  machine.SetValue(kKey, "LocalPath", SettingsValue::String("/srv/copy"));
  machine.SetValue(kKey, "UserName", SettingsValue::String("Machine"));
  machine.SetValue(kKey, "CompanyName", SettingsValue::String("Firm"));
  machine.SetValue(kKey, "NoCDChange", SettingsValue::String("1"));
  machine.SetValue(kKey + "\\UserConfig", "SHOWHINT", SettingsValue::String("0"));
  machine.SetValue(kKey + "\\UserConfig", "SEARCHMERGE", SettingsValue::String("UND"));
  machine.SetValue(kKey + "\\UserConfig", "LANGUAGE", SettingsValue::String("en"));
  machine.SetValue(kKey + "\\REG2EXE", "calc", SettingsValue::String("/usr/bin/calc"));
  machine.SetValue(kKey + "\\REG2EXE", "edit", SettingsValue::String("/usr/bin/ed"));
  machine.SetValue(kKey + "\\DynamicToc", "0", SettingsValue::String("machine,never,read"));
  SaveMachineHive(machine);

  // Names match without regard to case: "lastlayout" replaces the machine's "LastLayout", and
  // further down "EDIT" replaces "edit".
  WriteUser(kKey, {{"lastlayout", SettingsValue::String("user.qll")},
                   {"MainWindowPos", SettingsValue::String("1,2,3,4")},
                   {"NoCDChange", SettingsValue::String("yes")}});
  WriteUser(kKey + "\\UserConfig", {{"showhint", SettingsValue::String("1")},
                                    {"LANGUAGE", SettingsValue::String("")},
                                    {"EXTRA", SettingsValue::String("x")},
                                    {"", SettingsValue::String("default value")}});
  WriteUser(kKey + "\\REG2EXE", {{"EDIT", SettingsValue::String("/usr/bin/vi")}});

  TTools tools;
  tools.ReadRegistryValues();
  EXPECT_EQ(tools.FLayoutFile, "user.qll");
  EXPECT_EQ(tools.FLocalPath, "/srv/copy");
  EXPECT_EQ(tools.FUserName, "Machine");
  EXPECT_EQ(tools.FCompanyName, "Firm");
  EXPECT_EQ(tools.FMainWindowPos, "1,2,3,4");
  EXPECT_FALSE(tools.FNoCDChange) << "the user's value, and only \"1\" is yes";
  // These are SHOWHINT, SEARCHMERGE and EXTRA. LANGUAGE is dropped because of its empty user
  // value, and the unnamed value of the key does not become an option.
  EXPECT_EQ(tools.FOptions.Count(), 3);
  EXPECT_EQ(tools.FOptions.Values("SHOWHINT"), "1");
  EXPECT_EQ(tools.FOptions.IndexOfName("SHOWHINT"), 0) << "a user value replaces the line in place";
  EXPECT_EQ(tools.FOptions.Values("SEARCHMERGE"), "UND");
  EXPECT_LT(tools.FOptions.IndexOfName("LANGUAGE"), 0) << "an empty user value removes the option";
  EXPECT_EQ(tools.FOptions.Values("EXTRA"), "x");
  EXPECT_EQ(tools.FReg2Exe.Values("calc"), "/usr/bin/calc");
  EXPECT_EQ(tools.FReg2Exe.Values("edit"), "/usr/bin/vi");
  EXPECT_TRUE(tools.FDynamicToc.Empty()) << "contents edits come from the user only";

  // The machine hive is never written.
  TRegistry reg(RootKey::LocalMachine);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_FALSE(reg.ValueExists("MainWindowPos"));
}

TEST_F(ToolsTest, ContentsEditsComeBackInNumericOrder) {
  // The value names are positions, written here out of order. Sorted as text, "10" would come
  // before "2", so the order 0, 1, 2, 10 shows that they are compared as numbers. The unnamed
  // value is dropped. In each line the first comma becomes "=", so "a,b,c" gives "a=b,c", and a
  // text without a comma stays as it is.
  WriteUser(kKey + "\\DynamicToc", {{"2", SettingsValue::String("c,pic1,pic2,\"c.xml\",C")},
                                    {"10", SettingsValue::String("k,deleted")},
                                    {"0", SettingsValue::String("a,b,c")},
                                    {"", SettingsValue::String("x,unnamed")},
                                    {"1", SettingsValue::String("no comma")}});
  TTools tools;
  // A line from before must be gone afterwards: reading replaces the list and does not add to it.
  tools.FDynamicToc.Add("stale=line");
  tools.ReadRegistryValues();
  EXPECT_EQ(Lines(tools.FDynamicToc),
            (std::vector<std::string>{"a=b,c", "no comma", "c=pic1,pic2,\"c.xml\",C", "k=deleted"}));
}

TEST_F(ToolsTest, DismissedNoticeStaysOff) {
  WriteConfig("[content]\ntimeout=24.12.2026\ninfo=Neue Daten\n");
  const TDateTime notice = Date(2026, 12, 24);
  // A TDateTime counts in days, so notice + 3 is three days later. The notice comes back only when
  // nothing is stored or when a well-formed binary date lies before the notice's own. A value of
  // the wrong length or kind counts as dismissed, even if its bytes hold an older date.
  struct Case {
    const char* what;
    std::optional<SettingsValue> stored;
    bool active;
  } cases[] = {
      {"never dismissed", std::nullopt, true},
      {"dismissed for this notice", SettingsValue::Binary(DateBytes(notice)), false},
      {"dismissed later", SettingsValue::Binary(DateBytes(notice + 3)), false},
      {"dismissed an older notice", SettingsValue::Binary(DateBytes(notice - 1)), true},
      {"damaged value", SettingsValue::Binary("\x01\x02"), false},
      {"text value", SettingsValue::String(DateBytes(notice - 1)), false},
  };
  for (const auto& c : cases) {
    {
      // The block ends the registry object, and with it the writing, before TTools reads the key.
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(kKey, true));
      // Removes the value of the round before, which would otherwise still be there in a round
      // that stores none.
      reg.DeleteValue("NoContentTimeout");
      if (c.stored)
        c.stored->kind == SettingsValue::Kind::Binary ? reg.WriteBinaryData("NoContentTimeout", c.stored->bytes)
                                                      : reg.WriteString("NoContentTimeout", c.stored->bytes);
    }
    TTools tools;
    // This call sets the notice with its date and makes it active; the next one compares that date
    // with the stored dismissal and may switch the notice off.
    tools.ReadProductConfig();
    tools.ReadRegistryValues();
    EXPECT_EQ(tools.FContentNoticeActive, c.active) << c.what;
  }
}

// A notice without a date has the start's own date: dismissed at an earlier start, it
// stays off all the same.
TEST_F(ToolsTest, DismissedNoticeWithoutADateStaysOff) {
  // With no timeout line the notice is dated at the moment of the start. A dismissal from a day
  // ago is then older than the notice, which for a dated notice would bring it back, so this case
  // needs a rule of its own.
  WriteConfig("[content]\ninfo=Neue Daten\n");
  for (const bool dismissed : {false, true}) {
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(kKey, true));
      reg.DeleteValue("NoContentTimeout");
      if (dismissed) reg.WriteBinaryData("NoContentTimeout", DateBytes(Now() - 1));
    }
    TTools tools;
    tools.ReadProductConfig();
    tools.ReadRegistryValues();
    EXPECT_EQ(tools.FContentNoticeActive, !dismissed) << dismissed;
  }
}

TEST_F(ToolsTest, RunningMarkOnlyInAnExistingUninstallKey) {
  const std::string uninstall = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillarium7Q7";
  quilltest::LogCapture log;
  // Registry errors reach the log at the debug level only, so it must be on before the settings
  // are read.
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "Quillarium7q7.log", true);
  TTools tools;
  tools.ReadRegistryValues();
  // Reading the settings at start also tries to set the running mark. With no uninstall key, that
  // attempt may leave nothing but a line in the log.
  EXPECT_FALSE(TRegistry().KeyExists(uninstall)) << "never created";
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines().back().find("RegistryError in Gruppe \"SaveRunningInfo\":HKEY_CURRENT_USER" + uninstall),
            std::string::npos)
      << log.Lines().back();
  // A mark of 0 is reported under "RunningInfo", while the start used "SaveRunningInfo". The
  // quotes in the search text below keep the longer name from matching.
  tools.WriteRunningMark(0);
  EXPECT_NE(log.Lines().back().find("\"RunningInfo\""), std::string::npos) << log.Lines().back();

  // Once the key exists, the same calls store the mark as an integer: 1 and then 0.
  WriteUser(uninstall, {{"DisplayName", SettingsValue::String("Quillarium")}});
  tools.WriteRunningMark(1);
  EXPECT_EQ(*UserHiveOnDisk().FindValue(uninstall, "Running"), SettingsValue::Integer(1));
  tools.WriteRunningMark(0);
  EXPECT_EQ(*UserHiveOnDisk().FindValue(uninstall, "Running"), SettingsValue::Integer(0));
  // The debug switch and the log files belong to the whole process and would otherwise carry over
  // into later tests.
  ResetLogStateForTests();
}

// ---------------------------------------------------------------------------------------
// Settings store at exit

TEST_F(ToolsTest, SavedValuesReplaceTheOldOnesAndReadBack) {
  WriteUser(kKey + "\\UserConfig", {{"OLD", SettingsValue::String("1")}, {"SHOWHINT", SettingsValue::String("0")}});
  std::vector<std::pair<std::string, SettingsValue>> oldToc;
  // Twelve old entries, named 0 to 11, against three new ones: if saving did not clear the key
  // first, "3" to "11" would still be there below.
  for (int i = 0; i < 12; ++i) oldToc.push_back({std::to_string(i), SettingsValue::String("old,x")});
  WriteUser(kKey + "\\DynamicToc", oldToc);

  TTools tools;
  tools.FMainWindowPos = "10,20,800,600";
  // The empty line, the line without "=" and the line without a name cannot be stored as named
  // values and are left out. That leaves three options.
  tools.FOptions.SetText("SHOWHINT=1\r\nSEARCHMERGE=ODER\r\nno name line\r\n=x\r\nWILDCARDS=*?\r\n");
  // Saving turns the first "=" into a comma and numbers the lines from 0, the reverse of what
  // reading does. A line without "=" is stored unchanged.
  tools.FDynamicToc.SetText("a=b,c\r\nbook/x.xml=deleted\r\nnoequals\r\n");
  tools.FContentNoticeText = "Neue Daten";
  tools.FContentNoticeDate = Date(2026, 12, 24);
  // A text together with an inactive notice means that the reader dismissed it, so its date is
  // saved.
  tools.FContentNoticeActive = false;
  EXPECT_TRUE(tools.SaveSettings());

  SettingsHive disk = UserHiveOnDisk();
  EXPECT_EQ(disk.FindValue(kKey, "MainWindowPos")->bytes, "10,20,800,600");
  EXPECT_EQ(*disk.FindValue(kKey, "NoContentTimeout"), SettingsValue::Binary(DateBytes(Date(2026, 12, 24))));
  EXPECT_EQ(disk.ValueNames(kKey + "\\UserConfig"), (std::vector<std::string>{"SHOWHINT", "SEARCHMERGE", "WILDCARDS"}));
  EXPECT_EQ(disk.FindValue(kKey + "\\UserConfig", "WILDCARDS")->bytes, "*?");
  EXPECT_EQ(disk.ValueNames(kKey + "\\DynamicToc"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(disk.FindValue(kKey + "\\DynamicToc", "0")->bytes, "a,b,c");
  EXPECT_EQ(disk.FindValue(kKey + "\\DynamicToc", "1")->bytes, "book/x.xml,deleted");
  EXPECT_EQ(disk.FindValue(kKey + "\\DynamicToc", "2")->bytes, "noequals");

  // A second object must arrive at the same settings from the store alone, without the two option
  // lines that could not be saved.
  TTools again;
  again.ReadProductConfig();
  again.ReadRegistryValues();
  EXPECT_EQ(again.FMainWindowPos, "10,20,800,600");
  EXPECT_EQ(Lines(again.FOptions), (std::vector<std::string>{"SHOWHINT=1", "SEARCHMERGE=ODER", "WILDCARDS=*?"}));
  EXPECT_EQ(Lines(again.FDynamicToc), (std::vector<std::string>{"a=b,c", "book/x.xml=deleted", "noequals"}));
}

TEST_F(ToolsTest, NoticeDateIsSavedOnlyForADismissedNotice) {
  TTools tools;
  tools.FContentNoticeDate = Date(2026, 1, 1);
  // The first pair has no notice that could be dismissed, the second has one that is still
  // showing. In both cases no date may be stored, since it would keep a later notice with the same
  // or an older date switched off.
  for (auto [text, active] : {std::pair{"", false}, std::pair{"Hinweis", true}}) {
    tools.FContentNoticeText = text;
    tools.FContentNoticeActive = active;
    EXPECT_TRUE(tools.SaveSettings());
    EXPECT_EQ(UserHiveOnDisk().FindValue(kKey, "NoContentTimeout"), nullptr) << text;
  }
}

TEST_F(ToolsTest, FailedSaveIsReportedAndDoneByTheNextOne) {
  const std::string file = plat::UserHivePath();
  // The save cannot put its file where a folder stands, so it fails whatever rights the test runs
  // with.
  ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);  // a folder in the file's place
  TTools tools;
  tools.FOptions.SetText("SHOWHINT=0\r\n");
  EXPECT_FALSE(tools.SaveSettings());
  // rmdir removes only an empty folder, so this also shows that the failed save left nothing
  // inside.
  ASSERT_EQ(::rmdir(file.c_str()), 0);
  // The value differs from the one of the failed save, so the check on disk can tell which of the
  // two was written.
  tools.FOptions.SetText("SHOWHINT=1\r\n");
  EXPECT_TRUE(tools.SaveSettings());
  EXPECT_EQ(UserHiveOnDisk().ValueNames(kKey + "\\UserConfig"), std::vector<std::string>{"SHOWHINT"});
  EXPECT_EQ(UserHiveOnDisk().FindValue(kKey + "\\UserConfig", "SHOWHINT")->bytes, "1");
}

using quilltest::FillSettings;
using quilltest::SameSettings;

TEST_F(ToolsTest, KilledWhileSavingLeavesAllOldOrAllNewSettings) {
  {
    TTools first;
    // Gives the store a complete first state, so that there are settings on disk before the first
    // child starts.
    FillSettings(first, 'a');
    ASSERT_TRUE(first.SaveSettings());
  }
  std::mt19937 random(std::random_device{}());
  // In microseconds, so the kill comes up to 40 ms after the child's first save and falls at a
  // different point in each round.
  std::uniform_int_distribution<int> delay(0, 40000);
  int seen[2] = {0, 0};
  for (int round = 0; round < 10; ++round) {
    // The child sends one byte through this pipe after its first save. Without it the kill could
    // come before the child has saved at all.
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    pid_t child = ::fork();
    if (child == 0) {
      TTools tools;
      // Runs until the process is killed, switching between the two sets; the first save writes
      // 'b'.
      for (int i = 0;; ++i) {
        FillSettings(tools, i % 2 ? 'a' : 'b');
        // Leaves at once, without running the exit handlers and test cleanup that the child copied
        // from the parent.
        if (!tools.SaveSettings()) ::_exit(1);
        if (i == 0 && ::write(saved[1], "s", 1) != 1) ::_exit(1);
      }
    }
    char byte = 0;
    ASSERT_EQ(::read(saved[0], &byte, 1), 1) << "the child saved once";
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that ended by itself had a failing save or write, and then the round would prove
    // nothing.
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child saved until it was killed";
    ::close(saved[0]);
    ::close(saved[1]);

    // A new object sees just what the killed process left on disk. A mixture of both sets matches
    // neither comparison and fails.
    TTools read;
    read.ReadRegistryValues();
    bool a = SameSettings(read, 'a'), b = SameSettings(read, 'b');
    EXPECT_TRUE(a || b) << "round " << round << ": " << read.FMainWindowPos << ", " << read.FOptions.Count()
                        << " options, " << read.FDynamicToc.Count() << " contents lines";
    // Which set is found depends on the moment of the kill, so either one is accepted.
    ++seen[a ? 0 : 1];
  }
  EXPECT_EQ(seen[0] + seen[1], 10);
}

// ---------------------------------------------------------------------------------------
// Window position and local copy

struct FakeWindow : IWindowBounds {
  // Left, top, width and height, in the same order as in the stored text.
  int32_t bounds[4] = {10, 20, 800, 600};
  // Records the call of SetDesignedPlacement, so a test can see whether restoring touched the
  // window at all.
  bool designed = false;
  int32_t Left() const override { return bounds[0]; }
  int32_t Top() const override { return bounds[1]; }
  int32_t Width() const override { return bounds[2]; }
  int32_t Height() const override { return bounds[3]; }
  void SetLeft(int32_t v) override { bounds[0] = v; }
  void SetTop(int32_t v) override { bounds[1] = v; }
  void SetWidth(int32_t v) override { bounds[2] = v; }
  void SetHeight(int32_t v) override { bounds[3] = v; }
  void SetDesignedPlacement() override { designed = true; }
};

TEST_F(ToolsTest, WindowPosition) {
  TTools tools;
  FakeWindow window;
  // A window partly off the left edge must keep its negative position in the stored text.
  window.bounds[0] = -5;
  tools.SaveWindowPos(window);
  EXPECT_EQ(tools.FMainWindowPos, "-5,20,800,600");

  // An empty text leaves the window alone and does not set the designed placement. Otherwise each
  // field is read by itself, and one that is missing or unreadable keeps the window's own value:
  // "1,x,,4" changes left and height only. $10 is hex for 16 and a fifth field is ignored. A
  // leading blank is accepted, but the trailing blank in "2 " and a number too large for 32 bits
  // are not.
  struct Case {
    const char* stored;
    std::vector<int32_t> bounds;
    bool designed;
  } cases[] = {{"", {10, 20, 800, 600}, false},   {"1,2,3,4", {1, 2, 3, 4}, true},
               {"1,x,,4", {1, 20, 800, 4}, true}, {" 7,$10", {7, 16, 800, 600}, true},
               {"1,2,3,4,5", {1, 2, 3, 4}, true}, {"99999999999,2 ,3,4", {10, 20, 3, 4}, true}};
  for (const auto& c : cases) {
    FakeWindow target;
    tools.FMainWindowPos = c.stored;
    tools.RestoreWindowPos(target);
    EXPECT_EQ(std::vector<int32_t>(target.bounds, target.bounds + 4), c.bounds) << c.stored;
    EXPECT_EQ(target.designed, c.designed) << c.stored;
  }
}

// A new folder on the file system of the path (same) or on another one than it, or empty
// when the machine has no other one that can be written.
std::string FolderBeside(const std::string& path, bool same) {
  struct stat of {};
  if (::stat(path.c_str(), &of) != 0) return {};
  // Candidates in order of preference. The test folder and the program's own folder come first;
  // the shared memory and temporary folders often lie on another file system.
  std::vector<std::string> bases = {quilltest::TestFolder(), path.substr(0, path.rfind('/')), "/dev/shm", "/tmp",
                                    "/run/shm"};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) bases.push_back(runtime);
  for (const std::string& base : bases) {
    struct stat info {};
    // Two paths are on the same file system when their device numbers are equal. Bases that are
    // missing, on the wrong side or not writable are passed over.
    if (::stat(base.c_str(), &info) != 0 || (info.st_dev == of.st_dev) != same || ::access(base.c_str(), W_OK) != 0)
      continue;
    std::string folder = base + "/localcopy-XXXXXX";
    // mkdtemp replaces the X characters inside the string itself, so folder holds the real name
    // afterwards. If it fails, the next base is tried.
    if (::mkdtemp(folder.data())) return folder;
  }
  return {};
}

// A local copy is started only from another drive (here: another file system) than the
// running program's, and only when nobody else may change it.
TEST_F(ToolsTest, LocalCopyOnlyWhenItIsAnotherSafeFileOnAnotherDrive) {
  TTools tools;
  std::string path = "unchanged";
  // With no LocalPath set there is no copy, and the old text in path must be cleared.
  EXPECT_FALSE(tools.GetLocalCopyPath(path));
  EXPECT_EQ(path, "");

  const std::string program = plat::ProgramFile();
  const std::string programName = program.substr(program.rfind('/') + 1);
  const auto place = [&](const std::string& local) {
    const std::string folder = local + "/Quillarium7Q7/";
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    quilltest::WriteFile(folder + programName, "#!/bin/true\n");
    EXPECT_EQ(::chmod((folder + programName).c_str(), 0700), 0);
    tools.FLocalPath = local;
    return folder + programName;
  };
  // The folders may lie outside the test folder, so the test removes them itself.
  const auto removeAll = [](const std::string& local) { std::filesystem::remove_all(local); };

  // On the program's own file system: never, however safe.
  const std::string same = FolderBeside(program, true);
  ASSERT_FALSE(same.empty());
  place(same);
  EXPECT_FALSE(tools.GetLocalCopyPath(path)) << "same drive";
  EXPECT_EQ(path, "");
  removeAll(same);

  // A LocalPath that leads back to the running program.
  const std::string loop = quilltest::SubFolder("loop");
  // The copy's path looks different from the program's own, but through the link it is the same
  // file.
  ASSERT_EQ(::symlink(program.substr(0, program.rfind('/')).c_str(), (loop + "Quillarium7Q7").c_str()), 0);
  tools.FLocalPath = loop;
  EXPECT_FALSE(tools.GetLocalCopyPath(path));

  const std::string other = FolderBeside(program, false);
  // The checks that need no second file system have already run at this point; only the rest is
  // skipped.
  if (other.empty()) GTEST_SKIP() << "no other file system to write on";
  tools.FLocalPath = other;
  // The folder is on another drive but still empty, so the drive alone is not enough.
  EXPECT_FALSE(tools.GetLocalCopyPath(path)) << "no copy there";
  const std::string copy = place(other);
  EXPECT_TRUE(tools.GetLocalCopyPath(path));
  EXPECT_EQ(path, other + "/Quillarium7Q7/" + programName);

  // Mode 0722 lets the group and all others write. Nothing else about the copy has changed, so the
  // refusal comes from these rights.
  ASSERT_EQ(::chmod(copy.c_str(), 0722), 0);
  EXPECT_FALSE(tools.GetLocalCopyPath(path)) << "others may change it";
  EXPECT_EQ(path, "");
  ASSERT_EQ(::unlink(copy.c_str()), 0);
  // The folder has the name and the rights of the accepted copy, so only its being a folder can be
  // the reason for the refusal.
  ASSERT_EQ(::mkdir(copy.c_str(), 0700), 0);
  EXPECT_FALSE(tools.GetLocalCopyPath(path)) << "a folder is no program";
  removeAll(other);
}

}  // namespace
