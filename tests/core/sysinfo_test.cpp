/*
 * Checks the text that BuildSystemInfoReport returns: 31 lines ended by CR LF, then the caller's
 * added text, then a note if reading the resource figures failed. The tests choose the resource
 * object through SetSystemResourcesFactory, and the fixture undoes that choice after each test,
 * since one of them needs the default object. Fixed figures are compared exactly, those of the
 * machine by their form or against uname and sysinfo.
 */
#include "core/sysinfo.h"

#include <gtest/gtest.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/sanitizer.h"

namespace {

// The report's lines, without their CR LF; the text after the last one goes to *rest.
std::vector<std::string> ReportLines(const std::string& report, std::string* rest) {
  // Stopping at 31 keeps line breaks of the added text in *rest: after the last line, "a\r\nb"
  // stays whole. A report with fewer line ends gives a shorter vector, so callers check the size
  // before indexing.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; lines.size() < 31 && (end = report.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(report.substr(start, end - start));
  *rest = report.substr(start);
  return lines;
}

struct FixedResources : TSystemResources {
  void Refresh() override {
    // Three different figures, so that two swapped lines would show.
    GDIResources = 71;
    SystemResources = 82;
    UserResources = 93;
  }
};

class SystemReport : public ::testing::Test {
 protected:
  void TearDown() override { SetSystemResourcesFactory(nullptr); }
};

TEST_F(SystemReport, EveryLineCarriesItsLabelAndTheMachinesValue) {
  SetSystemResourcesFactory([] { return std::make_unique<FixedResources>(); });
  std::string rest;
  std::vector<std::string> lines = ReportLines(BuildSystemInfoReport(""), &rest);
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(rest, "") << "nothing follows the last line's CR LF";

  struct utsname names {};
  ASSERT_EQ(::uname(&names), 0);
  std::string program = plat::ProgramFile();
  const std::string number = R"(\d+)";
  // Line by line: the exact label and the form of its value ("" = an empty line).
  const struct {
    const char* label;
    std::string value;
  } expected[31] = {
      {"", ""},
      {"Systeminformation:", ""},
      {"OS:", std::string(names.sysname) + R"( \d+\.\d+ Build \d+)"},
      {"WinVerInfo:", R"(.*\S.*)"},
      {"", ""},
      {"File:", ""},
      {"host:", ""},  // a Linux path has nothing before its first slash
      {"path:", R"(\\.*\\)"},
      {"name:", program.substr(program.rfind('/') + 1)},
      {"size:", number},
      {"date:", R"(\d\d\.\d\d\.\d{4})"},
      {"time:", R"(\d\d:\d\d:\d\d)"},
      {"", ""},
      {"Now:", R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)"},
      {"", ""},
      {"Memory:", ""},
      {"AllocMemSize:", number},
      {"AllocMemCount:", number},
      {"", ""},
      {"Total memory used in percentage (%):", R"(\d{1,2}|100)"},
      {"Total physical memory in bytes:", number},
      {"Physical memory left in bytes:", number},
      {"Total page file in bytes:", number},
      {"Page file left in bytes:", number},
      {"Total virtual memory in bytes:", number},
      {"Virtual memory left in bytes:", number},
      {"", ""},
      {"Ressources:", ""},
      {"GDI:", "71"},
      {"System:", "82"},
      {"User:", "93"},
  };
  // Labels are compared as plain text because "(%)" would mean something else in a regular
  // expression. regex_match must cover the whole rest of the line, so the value "" accepts only an
  // empty rest.
  for (int i = 0; i < 31; ++i) {
    const std::string label = expected[i].label;
    ASSERT_EQ(lines[i].substr(0, label.size()), label) << "line " << i + 1 << ": " << lines[i];
    std::string value = lines[i].substr(label.size());
    EXPECT_TRUE(std::regex_match(value, std::regex(expected[i].value))) << "line " << i + 1 << ": " << lines[i];
  }

  // Real figures, in 64 bits: machines with more than 4 GiB show their whole memory.
  struct sysinfo machine {};
  ASSERT_EQ(::sysinfo(&machine), 0);
  // totalram counts units of mem_unit bytes; widening it first keeps the product in 64 bits even
  // where unsigned long has 32.
  uint64_t totalPhys = std::stoull(lines[20].substr(lines[20].find(':') + 1));
  EXPECT_EQ(totalPhys, uint64_t{machine.totalram} * machine.mem_unit);
  auto value = [&](int line) { return std::stoull(lines[line].substr(lines[line].find(':') + 1)); };
  EXPECT_GT(value(21), 0u);
  EXPECT_LE(value(21), value(20));
  EXPECT_LE(value(23), value(22));
  EXPECT_GT(value(24), value(25)) << "the program's own address space is in use";
  EXPECT_GT(value(25), 0u);
  EXPECT_GT(value(16), 0u) << "the test program has heap blocks";
  // AddressSanitizer puts its own allocator in place of malloc, so the block count is checked only
  // without it.
  if (!QUILL_ADDRESS_SANITIZER) { EXPECT_GT(value(17), 0u) << "and holds blocks of its own"; }
}

TEST_F(SystemReport, TheAddedTextFollowsTheLastLineUnchanged) {
  SetSystemResourcesFactory([] { return std::make_unique<FixedResources>(); });
  // The byte \xFC cannot occur in UTF-8, so finding it unchanged shows that the added text is not
  // converted.
  std::string report = BuildSystemInfoReport("Exception:Zugriffsverletzung \xFC");
  const std::string tail = "\r\nUser:93\r\nException:Zugriffsverletzung \xFC";
  // Without this check a short report would make the unsigned subtraction below wrap and substr
  // throw.
  ASSERT_GE(report.size(), tail.size());
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
  EXPECT_EQ(report.substr(0, 22), "\r\nSysteminformation:\r\n");
}

TEST_F(SystemReport, UnavailableResourcesShowZeroWithTheExceptionNote) {
  // Linux keeps no free-resource figures: the default object says so.
  std::string report = BuildSystemInfoReport("Exception:x");
  std::string rest;
  std::vector<std::string> lines = ReportLines(report, &rest);
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[28], "GDI:0");
  EXPECT_EQ(lines[29], "System:0");
  EXPECT_EQ(lines[30], "User:0");
  EXPECT_EQ(rest.rfind("Exception:x\r\nRequest Ressource Exception:", 0), 0u) << rest;
  EXPECT_GT(rest.size(), std::string("Exception:x\r\nRequest Ressource Exception:").size());

  struct Failing : TSystemResources {
    void Refresh() override {
      // Set before the throw, so the report must show 5 here and 0 for the two figures not
      // reached.
      GDIResources = 5;
      throw std::runtime_error("query failed");
    }
  };
  SetSystemResourcesFactory([] { return std::make_unique<Failing>(); });
  report = BuildSystemInfoReport("");
  // The note brings its own CR LF, so empty added text leaves an empty line before it.
  const std::string tail = "GDI:5\r\nSystem:0\r\nUser:0\r\n\r\nRequest Ressource Exception:query failed";
  ASSERT_GE(report.size(), tail.size());
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << "the values the object held, then the note";
}

TEST_F(SystemReport, ObjectsOtherThanExceptionsPassOnToTheCaller) {
  struct Odd : TSystemResources {
    // An int is not derived from std::exception, so no note is made of it and it leaves
    // BuildSystemInfoReport as thrown.
    void Refresh() override { throw 42; }
  };
  SetSystemResourcesFactory([] { return std::make_unique<Odd>(); });
  EXPECT_THROW(BuildSystemInfoReport(""), int);
}

}  // namespace
