/*
 * Checks the settings store at two levels against real files. The SettingsFile tests drive a
 * SettingsHive directly: its text form, its limits, and what is left after a damaged load. The
 * remaining tests go through TRegistry, whose changes are held in memory shared by the whole
 * process and reach the disk when a key is closed, another is opened or the object is destroyed;
 * the file is therefore read back through a separate hive. Tests with several processes run
 * lambdas in children, order them with pipes that carry one byte per step, and take exit status 0
 * for a lambda that returned true. Several tests count on starting without a user hive file.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/settings_store.h"
#include "support/childprocess.h"
#include "support/test_support.h"

namespace {

using plat::RootKey;
using plat::SettingsHive;
using plat::SettingsValue;
using plat::TRegistry;
using quilltest::ReadFile;
using quilltest::WriteFile;

// The leading separator lets subkeys be formed by appending "\\Name", and the same text goes
// between '[' and ']' when a test writes a file by hand.
const std::string kKey = "\\SOFTWARE\\Quillarium7Q7\\Quillarium7Q7";

// The byte with value b stands at index b, so the NUL comes first. The result must be handled as a
// std::string throughout, because a C string would end before the first character.
std::string AllBytes() {
  std::string bytes;
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// stat follows symbolic links, so a link whose target is missing counts as absent, while a folder
// of that name counts as present. Errors of other kinds also come back as false.
bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The user hive as it is on disk, read without the process's cache.
SettingsHive UserHiveOnDisk() {
  SettingsHive hive;
  // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
  // function that returns a hive. Since a damaged file makes Load fail, using this helper also
  // checks that the file is whole.
  EXPECT_TRUE(hive.Load(plat::UserHivePath())) << hive.LastError();
  return hive;
}

// A hive file as Serialize writes it: the text of an older file (header, keys and values)
// with the announcement of the end mark after the header and the end mark last.
std::string Whole(const std::string& older) {
  // The header keeps its line end: in "QuillariumSettings 1\n" the newline is at index 20, so
  // header is 21. The announcement adds 61 characters, which is why the damage test cuts at 82 to
  // stop right after it and at 40 to stop inside it. The argument must contain a newline, or the
  // announcement would land in front of the text.
  const size_t header = older.find('\n') + 1;
  return older.substr(0, header) + "# The last line is \"# end\": a file without it was cut short.\n" +
         older.substr(header) + "# end\n";
}

// While a file exists at this path, MachineHivePath() returns it in place of the one under /etc,
// as the machine hive test shows. Saving a hive here is how that test supplies machine settings.
std::string MachineFixturePath() { return plat::ProgramFolder() + "Quillarium.machine.settings"; }

// ---------------------------------------------------------------------------------------
// The file format

TEST(SettingsFile, WritesTheDocumentedTextAndReadsItBack) {
  SettingsHive hive;
  hive.SetValue("\\SOFTWARE\\Q", "MainWindowPos", SettingsValue::String("0,0,800,600"));
  hive.SetValue("\\SOFTWARE\\Q", "Running", SettingsValue::Integer(-1));
  // The length is given because the bytes begin with a NUL; without it the string would be empty.
  // In the file they become lower-case hex, 0001abff.
  hive.SetValue("\\SOFTWARE\\Q", "Date", SettingsValue::Binary(std::string("\x00\x01\xAB\xFF", 4)));
  // Covers three treatments at once. CR, LF and '%' become %0D, %0A and %25, the '=' in the name
  // becomes %3D so that it does not end the name, and the Windows-1252 bytes E4 and 80 are written
  // as the UTF-8 for a-umlaut and the euro sign.
  hive.SetValue("\\SOFTWARE\\Q", "a=b", SettingsValue::String("one\r\ntwo 100% C:\\dir \xE4\x80"));
  hive.SetValue("\\SOFTWARE\\Q\\Sub]x", "", SettingsValue::String("default"));
  // A name that starts with '[' would read as a key line, and one that starts with '#' as a
  // comment, so both first characters are escaped. The ']' inside the key name stays as it is,
  // because the last ']' closes the line.
  hive.SetValue("\\SOFTWARE\\Q\\Sub]x", "[x", SettingsValue::String(""));
  // 0x81 has no character in Windows-1252, hence no UTF-8 form, and is written as %81.
  hive.SetValue("\\SOFTWARE\\Q\\Sub]x", "#c", SettingsValue::String("\x81"));
  hive.CreateKey("\\Empty");
  // The empty path is the root. Its value is set last and still comes first in the file, because a
  // key's own values are written before its subkeys.
  hive.SetValue("", "AtRoot", SettingsValue::Integer(2147483647));

  // Keys follow depth first in the order they were created, so \Empty comes after the whole
  // SOFTWARE branch. \SOFTWARE has a line of its own although no value was put in it.
  const std::string expected =
      "QuillariumSettings 1\n"
      "# The last line is \"# end\": a file without it was cut short.\n"
      "[\\]\n"
      "AtRoot=i:2147483647\n"
      "[\\SOFTWARE]\n"
      "[\\SOFTWARE\\Q]\n"
      "MainWindowPos=s:0,0,800,600\n"
      "Running=i:-1\n"
      "Date=b:0001abff\n"
      "a%3Db=s:one%0D%0Atwo 100%25 C:\\dir \xC3\xA4\xE2\x82\xAC\n"
      "[\\SOFTWARE\\Q\\Sub]x]\n"
      "=s:default\n"
      "%5Bx=s:\n"
      "%23c=s:%81\n"
      "[\\Empty]\n"
      "# end\n";
  EXPECT_EQ(hive.Serialize(), expected);

  SettingsHive parsed;
  EXPECT_TRUE(parsed.Parse(expected)) << parsed.LastError();
  EXPECT_EQ(parsed, hive);
  // A file written before the end mark has neither comment line and loads the same.
  std::string older = expected;
  // Cuts from the announcement up to the root's key line. "[\\]" matches there and not at
  // [\SOFTWARE], because the ']' must follow the backslash directly.
  older.erase(older.find("# The last"), older.find("[\\]") - older.find("# The last"));
  // rfind picks the closing mark itself; the announcement quotes the same words, so a forward
  // search in a complete file would stop there.
  older.erase(older.rfind("# end"));
  SettingsHive parsedOlder;
  EXPECT_TRUE(parsedOlder.Parse(older)) << parsedOlder.LastError();
  EXPECT_EQ(parsedOlder, hive);
  EXPECT_TRUE(parsed.KeyExists("\\Empty"));
  // The path lacks its leading separator here, and the empty value name asks for the key's default
  // value.
  EXPECT_EQ(parsed.FindValue("SOFTWARE\\Q\\Sub]x", "")->bytes, "default");
}

TEST(SettingsFile, AcceptsCommentsBlankLinesAndCrLf) {
  SettingsHive hive;
  // The text starts with a UTF-8 byte order mark and uses CR LF line ends. The CR must not become
  // part of a value, which is why x is compared with exactly "1". An explicit plus sign is
  // accepted in an integer.
  EXPECT_TRUE(hive.Parse("\xEF\xBB\xBFQuillariumSettings 1\r\n# note\r\n\r\n[\\A]\r\nx=s:1\r\ny=i:+7\r\n"))
      << hive.LastError();
  EXPECT_EQ(hive.FindValue("A", "x")->bytes, "1");
  EXPECT_EQ(hive.FindValue("A", "y")->integer, 7);
  // Empty text parses as an empty hive, whereas loading an empty file from disk counts as damage;
  // a later test checks that other half.
  EXPECT_TRUE(hive.Parse(""));
  // The end mark without its line end, and an older file's last value without one.
  std::string whole = Whole("QuillariumSettings 1\n[\\A]\nx=s:1\n");
  whole.pop_back();
  EXPECT_TRUE(hive.Parse(whole)) << hive.LastError();
  // Without the announcement there is nothing to show that the text was cut, so a last line with
  // no line end is taken as complete. The damage test has the opposite case, where an announced
  // end mark is missing and the unfinished last line is dropped.
  EXPECT_TRUE(hive.Parse("QuillariumSettings 1\n[\\A]\nx=s:1")) << hive.LastError();
  EXPECT_EQ(hive.FindValue("A", "x")->bytes, "1");
}

// Values and keys taken away one by one, from the front, the back and every other one:
// the rest keeps its order and is found by name.
TEST(SettingsFile, ManyRemovalsKeepTheRestInOrder) {
  SettingsHive hive;
  for (int i = 0; i < 1000; ++i) {
    hive.SetValue("\\L", "v" + std::to_string(i), SettingsValue::Integer(i));
    hive.CreateKey("\\K\\k" + std::to_string(i));
  }
  // Takes out the 500 even entries. The names use a capital V and K, so the lookup that ignores
  // case is exercised while the positions shift.
  for (int i = 0; i < 1000; i += 2) {
    EXPECT_TRUE(hive.DeleteValue("\\L", "V" + std::to_string(i)));
    EXPECT_TRUE(hive.DeleteKey("\\K\\K" + std::to_string(i)));
  }
  // Removes 50 odd entries from the back, 999 down to 901, which leaves the 450 odd numbers from 1
  // to 899.
  for (int i = 999; i >= 900; i -= 2) {
    EXPECT_TRUE(hive.DeleteValue("\\L", "v" + std::to_string(i)));
    EXPECT_TRUE(hive.DeleteKey("\\K\\k" + std::to_string(i)));
  }
  // v0 was deleted above, so setting it again appends it after v899 and does not bring back its
  // old first place.
  hive.SetValue("\\L", "v0", SettingsValue::Integer(-1));
  std::vector<std::string> values, keys;
  for (int i = 1; i < 900; i += 2) {
    values.push_back("v" + std::to_string(i));
    keys.push_back("k" + std::to_string(i));
    // Looks the value up by name after the removals, which would fail if an index still pointed at
    // the old positions.
    EXPECT_EQ(hive.FindValue("\\L", "v" + std::to_string(i))->integer, i);
  }
  values.push_back("v0");
  EXPECT_EQ(hive.ValueNames("\\L"), values);
  EXPECT_EQ(hive.KeyNames("\\K"), keys);
  SettingsHive copy = hive;
  SettingsHive parsed;
  EXPECT_TRUE(parsed.Parse(hive.Serialize()));
  EXPECT_EQ(parsed, copy);
  // Clearing the values leaves the key itself in place. This is done on the copy, after it has
  // served as the reference for the parsed hive.
  copy.DeleteValues("\\L");
  EXPECT_TRUE(copy.ValueNames("\\L").empty());
  EXPECT_TRUE(copy.KeyExists("\\L"));
}

// Every case must report damage, name a line in the error and still deliver what could be read. A
// bad value costs only itself, as with 2147483648, which is one above the int32 range while
// -2147483648 on the next line is kept. A bad key line also costs the values below it, up to the
// next good key line, because their place is unknown.
TEST(SettingsFile, DamagedLinesAreSkippedAndTheRestLoads) {
  // head is the start of the input and kept the expected outcome. Both are in the older form
  // without an end mark, so a case built on head alone fails for its bad line and not for a
  // missing mark.
  const std::string head = "QuillariumSettings 1\n[\\A]\nok=s:1\n";
  const std::string kept = "QuillariumSettings 1\n[\\A]\nok=s:1\n";
  struct Case {
    const char* what;
    std::string text;
    // Written in the older form as well; the comparison in the loop wraps it with Whole, because
    // Serialize adds the announcement and the end mark.
    std::string expected;  // Serialize() of what loaded
  } cases[] = {
      {"line without '='", head + "junk\nz=i:2\n", kept + "z=i:2\n"},
      {"integer with letters", head + "n=i:12a\n", kept},
      {"integer too large", head + "n=i:2147483648\nm=i:-2147483648\n", kept + "m=i:-2147483648\n"},
      {"empty integer", head + "n=i:\n", kept},
      {"odd hex", head + "b=b:abc\n", kept},
      {"not hex", head + "b=b:zz\n", kept},
      {"unknown kind", head + "q=q:1\n", kept},
      {"missing kind", head + "q=\n", kept},
      {"escape cut short", head + "s=s:%4\n", kept},
      {"escape not hex", head + "s=s:%G0\nt%4=s:x\n", kept},
      {"key line without ']'", head + "[\\B\nx=s:lost\n[\\C]\ny=s:2\n", kept + "[\\C]\ny=s:2\n"},
      {"escaped separator in a key name", head + "[\\x%5Cy]\nlost=s:1\n[\\B\\]\n", kept + "[\\B]\n"},
      {"value before any key", "QuillariumSettings 1\nx=s:1\n[\\A]\nok=s:1\n", kept},
      {"no header line", "[\\A]\nok=s:1\n", kept},
      {"newer format", "QuillariumSettings 2\n[\\A]\nok=s:1\n", kept},
      {"not UTF-8", head + "u=s:\xFF\xFE\n", kept},
      {"key line not UTF-8", head + "[\\\xFF]\nlost=s:1\n", kept},
      {"outside Windows-1252", head + "u=s:\xE4\xB8\xAD\n", kept},
      // Cut short at the end of a line: the end mark that the second line announces is missing.
      {"cut short", Whole(head + "z=i:2\n").substr(0, Whole(head + "z=i:2\n").find("z=i")), kept},
      {"cut short after the announcement", Whole("QuillariumSettings 1\n").substr(0, 82), "QuillariumSettings 1\n"},
      // Cut inside its last line: a value cut short is none, whatever it still looks like.
      {"cut inside a value", Whole(head + "z=s:Zeile eins\n").substr(0, Whole(head + "z=s:Zeile eins\n").find(" eins")),
       kept},
      {"cut inside a number", Whole(head + "z=i:12345\n").substr(0, Whole(head + "z=i:12345\n").find("45")), kept},
      {"cut inside a key line", Whole(head + "[\\A\\B]\n").substr(0, Whole(head + "[\\A\\B]\n").find("B]")), kept},
      // Cut inside the first lines: nothing is left to miss the end mark by.
      {"cut inside the announcement", Whole("QuillariumSettings 1\n").substr(0, 40), "QuillariumSettings 1\n"},
      {"cut right after the header", "QuillariumSettings 1\n", "QuillariumSettings 1\n"},
      {"cut inside the header's line end", "QuillariumSettings 1", "QuillariumSettings 1\n"},
  };
  // The cut cases depend on a remnant that still looks valid. "z=i:12345" cut before "45" leaves
  // "z=i:123", a proper integer, and it must be dropped because the announced end mark is missing
  // and the last line has no line end.
  for (const auto& c : cases) {
    SettingsHive hive;
    EXPECT_FALSE(hive.Parse(c.text)) << c.what;
    EXPECT_TRUE(hive.Damaged()) << c.what;
    EXPECT_NE(hive.LastError().find("line "), std::string::npos) << c.what;
    EXPECT_EQ(hive.Serialize(), Whole(c.expected)) << c.what;
  }
}

TEST(SettingsFile, TooDeepKeysAreRefused) {
  std::string path;
  // The loop runs kMaxDepth + 1 times and so builds a path one level too deep.
  for (size_t i = 0; i <= SettingsHive::kMaxDepth; ++i) path += "\\k";
  SettingsHive hive;
  EXPECT_FALSE(hive.CreateKey(path));
  EXPECT_FALSE(hive.Parse("QuillariumSettings 1\n[" + path + "]\nx=s:1\n"));
  // After the refused key line the hive holds no key at all: the levels that would have fitted
  // were not created as a partial chain, and x was not moved to another key.
  EXPECT_EQ(hive.Serialize(), Whole("QuillariumSettings 1\n"));
  // Drops one "\\k", two characters, which brings the path to exactly kMaxDepth levels. That depth
  // is still accepted, both by CreateKey and when read back from text.
  path.resize(path.size() - 2);
  EXPECT_TRUE(hive.CreateKey(path));
  SettingsHive again;
  EXPECT_TRUE(again.Parse(hive.Serialize()));
  EXPECT_EQ(again, hive);
}

TEST(SettingsFile, EveryByteRoundTripsInNamesAndValues) {
  const std::string all = AllBytes();
  std::string keyName = all;
  keyName.erase(keyName.find('\\'), 1);  // the separator cannot be part of a name
  const std::string keyPath = "\\Bytes\\" + keyName;

  SettingsHive hive;
  hive.SetValue(keyPath, all, SettingsValue::String(all));
  hive.SetValue(keyPath, "bin", SettingsValue::Binary(all));
  // The name and the value both contain characters that have a meaning in the file's syntax.
  hive.SetValue(keyPath, "=]", SettingsValue::String("=]["));
  // Puts each byte at the end of one name and at the start of another, since escaping can depend
  // on the position. The number keeps names apart that differ only in case: 'A' gives "s65A" and
  // 'a' gives "s97a". Two names for each of 256 bytes make the 512 values counted below.
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    hive.SetValue("\\Single", "s" + std::to_string(b) + one, SettingsValue::String(one));
    hive.SetValue("\\Single", one + "b" + std::to_string(b), SettingsValue::Binary(one));
  }
  const std::string file = quilltest::TestFolder() + "bytes.settings";
  ASSERT_TRUE(hive.Save(file)) << hive.LastError();

  const std::string text = ReadFile(file);
  // No control character other than the line end may appear in the file. The cast matters where
  // char is signed: bytes from 0x80 up would be negative there and fail the comparison.
  for (char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);

  SettingsHive loaded;
  ASSERT_TRUE(loaded.Load(file)) << loaded.LastError();
  EXPECT_EQ(loaded, hive);
  // Checked with ASSERT because the next lines dereference the result of the lookup, which is null
  // for a missing value.
  ASSERT_NE(loaded.FindValue(keyPath, all), nullptr);
  EXPECT_EQ(loaded.FindValue(keyPath, all)->bytes, all);
  EXPECT_EQ(loaded.FindValue(keyPath, "bin")->bytes, all);
  EXPECT_EQ(loaded.FindValue(keyPath, "=]")->bytes, "=][");
  EXPECT_EQ(loaded.KeyNames("\\Bytes"), std::vector<std::string>{keyName});
  EXPECT_EQ(loaded.ValueNames("\\Single").size(), 512u);
}

TEST(SettingsFile, SaveReplacesTheFileInsteadOfRewritingIt) {
  SettingsHive hive;
  hive.SetValue("\\A", "x", SettingsValue::String("1"));
  const std::string file = quilltest::TestFolder() + "private.settings";
  ASSERT_TRUE(hive.Save(file));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The file is readable and writable by its owner alone. The mask strips the file type bits from
  // st_mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A second name of the old file keeps the old content: the new one came in by rename.
  const std::string link = quilltest::TestFolder() + "old.settings";
  const std::string before = ReadFile(file);
  // A hard link gives the same file a second name. Writing into the file in place would show under
  // both names, while a rename detaches the first name from the old content.
  ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
  hive.SetValue("\\A", "x", SettingsValue::String("2"));
  ASSERT_TRUE(hive.Save(file));
  EXPECT_EQ(ReadFile(link), before);
  EXPECT_EQ(ReadFile(file), hive.Serialize());
}

// ---------------------------------------------------------------------------------------
// TRegistry on the user hive

TEST(Registry, TypedValuesRoundTripThroughTheFile) {
  const std::string all = AllBytes();
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_TRUE(reg.WriteString("Text", all));
    EXPECT_TRUE(reg.WriteInteger("Min", INT32_MIN));
    EXPECT_TRUE(reg.WriteInteger("Max", INT32_MAX));
    EXPECT_TRUE(reg.WriteBinaryData("NoContentTimeout", all));
    EXPECT_TRUE(reg.WriteString("Empty", ""));
    // Closing the key writes the hive out, so the file must be complete before it is loaded below.
    EXPECT_TRUE(reg.CloseKey());
  }
  SettingsHive disk = UserHiveOnDisk();
  EXPECT_EQ(disk.FindValue(kKey, "Text")->bytes, all);
  // Compares whole values, so the kind has to match as well as the bytes.
  EXPECT_EQ(*disk.FindValue(kKey, "NoContentTimeout"), SettingsValue::Binary(all));

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_EQ(reg.ReadString("Text"), all);
  EXPECT_EQ(reg.ReadInteger("Min"), INT32_MIN);
  EXPECT_EQ(reg.ReadInteger("Max"), INT32_MAX);
  EXPECT_EQ(reg.ReadBinaryData("NoContentTimeout"), all);
  // ReadString gives "" for a missing value too, so ValueExists is needed to tell an empty value
  // from none.
  EXPECT_TRUE(reg.ValueExists("Empty"));
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_FALSE(reg.WriteString("Text", "x")) << "opened read-only";
}

TEST(Registry, ValuesOfAnotherKindReadAsEmpty) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteString("s", "12");
  reg.WriteInteger("i", 12);
  reg.WriteBinaryData("b", "12345678");
  // Each row gives what the three read methods return for one stored value. Nothing is converted:
  // the text "12" reads as integer 0, and the integer 12 reads as empty text.
  struct Case {
    const char* name;
    SettingsValue::Kind kind;
    std::string text;
    int32_t integer;
    std::string binary;
  } cases[] = {
      {"s", SettingsValue::Kind::String, "12", 0, ""},
      {"i", SettingsValue::Kind::Integer, "", 12, ""},
      {"b", SettingsValue::Kind::Binary, "", 0, "12345678"},
  };
  // The kind as the hive keeps it.
  const auto kind = [&](const char* name) -> std::optional<SettingsValue::Kind> {
    // FindValue returns a pointer into the hive, so the copy has to stay in a local variable until
    // the kind has been taken out by value.
    const SettingsHive hive = reg.HiveCopy();
    const SettingsValue* value = hive.FindValue(kKey, name);
    if (!value) return std::nullopt;
    return value->kind;
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind(c.name), c.kind) << c.name;
    EXPECT_EQ(reg.ReadString(c.name), c.text) << c.name;
    EXPECT_EQ(reg.ReadInteger(c.name), c.integer) << c.name;
    EXPECT_EQ(reg.ReadBinaryData(c.name), c.binary) << c.name;
  }
  EXPECT_EQ(kind("missing"), std::nullopt);
  EXPECT_EQ(reg.ReadString("missing"), "");
  EXPECT_EQ(reg.ReadInteger("missing"), 0);
  // Rewriting with another kind changes the kind.
  reg.WriteInteger("s", 5);
  // The same name now holds an integer, and reading it as text gives "" although a text was stored
  // there before.
  EXPECT_EQ(kind("s"), SettingsValue::Kind::Integer);
  EXPECT_EQ(reg.ReadString("s"), "");
}

TEST(Registry, NamesIgnoreCaseButKeepTheirSpelling) {
  TRegistry reg;
  // In Windows-1252, C4 and E4 are the capital and small a-umlaut. Ignoring case therefore has to
  // work beyond ASCII, in key names and in value names.
  ASSERT_TRUE(reg.OpenKey("\\Software\\\xC4rger\\UserConfig", true));
  reg.WriteString("MainWindowPos", "1");
  reg.WriteString("\xC4nderung", "a");
  reg.WriteString("MAINWINDOWPOS", "2");
  reg.WriteString("\xE4NDERUNG", "b");
  // Four writes leave two names. The differently spelled writes changed the values but kept the
  // spelling and place of the first one.
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"MainWindowPos", "\xC4nderung"}));
  EXPECT_EQ(reg.ReadString("mainwindowpos"), "2");
  EXPECT_EQ(reg.ReadString("\xE4nderung"), "b");
  // A name that is merely the start of an existing one does not match.
  EXPECT_FALSE(reg.ValueExists("MainWindowPo"));
  ASSERT_TRUE(reg.CloseKey());

  EXPECT_TRUE(reg.KeyExists("SOFTWARE\\\xE4RGER\\userconfig"));
  // Another spelling opens the same key, and writes go into it.
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\\xE4rger", true));
  ASSERT_TRUE(reg.WriteString("Neu", "1"));
  reg.CloseKey();
  const SettingsHive disk = UserHiveOnDisk();
  // Opening "\\SOFTWARE" with permission to create found the existing "Software", so there is one
  // key at the root and it keeps its first spelling.
  EXPECT_EQ(disk.KeyNames("\\"), std::vector<std::string>{"Software"});
  EXPECT_EQ(disk.KeyNames("\\software"), std::vector<std::string>{"\xC4rger"});
  EXPECT_EQ(disk.KeyNames("\\Software\\\xC4rger"), std::vector<std::string>{"UserConfig"});
  EXPECT_EQ(disk.ValueNames("\\Software\\\xC4rger"), std::vector<std::string>{"Neu"});
}

TEST(Registry, EnumerationKeepsInsertionOrder) {
  std::vector<std::string> names;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey + "\\DynamicToc", true));
    // Counting to 12 tells insertion order from sorting by text, which would put "10" before "2".
    for (int i = 0; i <= 12; ++i) {
      names.push_back(std::to_string(i));
      reg.WriteString(names.back(), "line " + names.back());
    }
    // Opening with true is enough to create a key, even with no value in it. The three names are
    // in neither alphabetical nor case-sensitive sorted order.
    for (const char* key : {"Zeta", "alpha", "Mid"}) ASSERT_TRUE(reg.OpenKey(kKey + "\\Keys\\" + key, true));
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey + "\\DynamicToc"));
  EXPECT_EQ(reg.GetValueNames(), names);
  EXPECT_EQ(UserHiveOnDisk().ValueNames(kKey + "\\DynamicToc"), names);
  EXPECT_EQ(reg.HiveCopy().KeyNames(kKey + "\\Keys"), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
  EXPECT_EQ(UserHiveOnDisk().KeyNames(kKey + "\\Keys"), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
}

TEST(Registry, OverwriteKeepsThePlaceAndDeleteThenAddAppends) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  for (const char* name : {"a", "b", "c"}) reg.WriteString(name, "1");
  // Another spelling and another kind still address the existing "a", which keeps its first place
  // and its lower-case name.
  reg.WriteInteger("A", 2);
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(reg.DeleteValue("B"));
  // The value went with the line before, and deleting what is not there returns false.
  EXPECT_FALSE(reg.DeleteValue("b"));
  // "B" is a new entry now: it goes to the end and takes the new spelling.
  reg.WriteString("B", "again");
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"a", "c", "B"}));
  ASSERT_TRUE(reg.CloseKey());
  EXPECT_EQ(UserHiveOnDisk().ValueNames(kKey), (std::vector<std::string>{"a", "c", "B"}));
  EXPECT_EQ(UserHiveOnDisk().FindValue(kKey, "a")->integer, 2);
}

TEST(Registry, DeleteKeyTakesItsSubkeys) {
  {
    TRegistry reg;
    // Opening a deep path creates the missing levels in between, here Baskets and One.
    ASSERT_TRUE(reg.OpenKey(kKey + "\\Baskets\\One\\Deep", true));
    reg.WriteString("x", "1");
    ASSERT_TRUE(reg.OpenKey(kKey + "\\Baskets\\Two", true));
    ASSERT_TRUE(reg.OpenKey(kKey + "\\Other", true));
    reg.CloseKey();
    EXPECT_TRUE(reg.DeleteKey(kKey + "\\BASKETS\\one"));
    EXPECT_FALSE(reg.KeyExists(kKey + "\\Baskets\\One\\Deep"));
    // One has already gone, so a second delete fails; the root is refused as well.
    EXPECT_FALSE(reg.DeleteKey(kKey + "\\Baskets\\One"));
    EXPECT_FALSE(reg.DeleteKey("\\"));
  }
  SettingsHive disk = UserHiveOnDisk();
  EXPECT_FALSE(disk.KeyExists(kKey + "\\Baskets\\One"));
  // Removing One leaves its sibling Two and the parent Baskets untouched.
  EXPECT_EQ(disk.KeyNames(kKey + "\\Baskets"), std::vector<std::string>{"Two"});
  EXPECT_EQ(disk.KeyNames(kKey), (std::vector<std::string>{"Baskets", "Other"}));

  // A deleted key that is recreated starts empty and comes last.
  TRegistry reg;
  ASSERT_TRUE(reg.DeleteKey(kKey + "\\Baskets"));
  ASSERT_TRUE(reg.OpenKey(kKey + "\\Baskets", true));
  // Two was deleted along with Baskets and must not return when the parent is created again.
  EXPECT_TRUE(reg.HiveCopy().KeyNames(kKey + "\\Baskets").empty());
  reg.CloseKey();
  EXPECT_EQ(UserHiveOnDisk().KeyNames(kKey), (std::vector<std::string>{"Other", "Baskets"}));
}

TEST(Registry, MissingKeysAndClosedKeys) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKeyReadOnly(kKey + "\\Missing"));
  EXPECT_FALSE(reg.KeyExists(kKey + "\\Missing"));
  // With false as second argument OpenKey does not create a missing key, so nothing is pending
  // after this.
  EXPECT_FALSE(reg.OpenKey(kKey + "\\Missing", false));
  EXPECT_FALSE(reg.WriteString("x", "1")) << "no key open";
  EXPECT_FALSE(reg.DeleteValue("x"));
  EXPECT_EQ(reg.ReadString("x"), "");
  // Closing succeeds when no key is open, and with no change to save it creates no file.
  EXPECT_TRUE(reg.CloseKey());
  EXPECT_FALSE(FileExists(plat::UserHivePath())) << "nothing was written";

  // Paths: the leading '\' is optional, stray separators do not count.
  ASSERT_TRUE(reg.OpenKey("Software\\Q\\", true));
  EXPECT_TRUE(reg.KeyExists("\\Software\\\\Q"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Q\\R"));
  ASSERT_TRUE(reg.WriteString("x", "1"));
  const SettingsHive hive = reg.HiveCopy();
  EXPECT_EQ(hive.KeyNames(""), std::vector<std::string>{"Software"});
  EXPECT_EQ(hive.KeyNames("Software"), std::vector<std::string>{"Q"});
  EXPECT_TRUE(hive.KeyNames("Software\\Q").empty());
  ASSERT_NE(hive.FindValue("Software\\Q", "x"), nullptr);
  EXPECT_EQ(hive.FindValue("Software\\Q", "x")->bytes, "1");
  EXPECT_TRUE(reg.CloseKey());
  EXPECT_FALSE(reg.WriteString("y", "1")) << "closed";
  EXPECT_EQ(reg.ReadString("x"), "") << "reads go to the root again";
}

TEST(Registry, DefaultValueHasTheEmptyName) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Classes\\ql7q7", true));
  reg.WriteString("", "URL: ql7q7 Protocol");
  reg.WriteString("URL Protocol", "");
  EXPECT_EQ(reg.ReadString(""), "URL: ql7q7 Protocol");
  // The default value is listed under its empty name, and a value whose text is empty is listed
  // like the others.
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"", "URL Protocol"}));
}

TEST(Registry, ChangesAreSavedOnCloseOpenAndDestructionAndSeenBeforeThat) {
  const std::string file = plat::UserHivePath();
  // Loads the file afresh for each question, so it sees what was saved and not what is pending.
  // The file must exist by then, which is why the check before the first save uses FileExists.
  auto onDisk = [&](const std::string& name) { return UserHiveOnDisk().FindValue(kKey, name) != nullptr; };
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("closed", "1");
    EXPECT_FALSE(FileExists(file));
    TRegistry other;  // the same process sees the pending change
    ASSERT_TRUE(other.OpenKeyReadOnly(kKey));
    EXPECT_EQ(other.ReadString("closed"), "1");
    EXPECT_TRUE(reg.CloseKey());
    EXPECT_TRUE(onDisk("closed"));

    ASSERT_TRUE(reg.OpenKey(kKey, false));
    reg.WriteString("reopened", "1");
    EXPECT_FALSE(onDisk("reopened"));
    // Opening a different key on the same object first writes out the change made under the
    // previous one.
    ASSERT_TRUE(reg.OpenKey(kKey + "\\Sub", true));
    EXPECT_TRUE(onDisk("reopened"));
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    reg.WriteString("destroyed", "1");
    // Still pending at this point; leaving the block runs the destructor, which saves it.
    EXPECT_FALSE(onDisk("destroyed"));
  }
  EXPECT_TRUE(onDisk("destroyed"));
  EXPECT_TRUE(UserHiveOnDisk().KeyExists(kKey + "\\Sub"));
}

TEST(Registry, ClassesRootLivesUnderSoftwareClassesOfTheUserHive) {
  {
    TRegistry reg(RootKey::ClassesRoot);
    // Paths under ClassesRoot are relative to \Software\Classes of the user hive. HiveCopy returns
    // that whole hive, so the check on it below needs the full path.
    ASSERT_TRUE(reg.OpenKey("\\ql7q7", true));
    reg.WriteString("", "URL: ql7q7 Protocol");
    reg.WriteString("URL Protocol", "");
    ASSERT_TRUE(reg.OpenKey("\\ql7q7\\shell\\open\\command", true));
    reg.WriteString("", "\"/opt/q/quillarium\" \"%1\"");
    reg.CloseKey();
    EXPECT_EQ(reg.HiveCopy().KeyNames("\\Software\\Classes"), std::vector<std::string>{"ql7q7"});
  }
  SettingsHive disk = UserHiveOnDisk();
  EXPECT_EQ(disk.FindValue("\\Software\\Classes\\ql7q7", "")->bytes, "URL: ql7q7 Protocol");
  EXPECT_EQ(disk.FindValue("\\Software\\Classes\\ql7q7\\shell\\open\\command", "")->bytes,
            "\"/opt/q/quillarium\" \"%1\"");
  TRegistry user(RootKey::CurrentUser);
  // The same keys are reached through the user root by their full path, in a different case.
  EXPECT_TRUE(user.KeyExists("\\SOFTWARE\\CLASSES\\QL7Q7"));
  EXPECT_TRUE(TRegistry(RootKey::ClassesRoot).KeyExists("ql7q7\\shell"));
}

TEST(Registry, ThreadsReadWhileAnotherWrites) {
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        TRegistry reg;
        // Readers may start before the writer has created the key, so a failed open is simply
        // tried again.
        if (!reg.OpenKeyReadOnly(kKey)) continue;
        for (const auto& name : reg.GetValueNames()) {
          std::string value = reg.ReadString(name);
          // The writer may delete a name between the listing and the read, so an empty result is
          // allowed. Any other text that differs from the name's own value would be torn or belong
          // to another name.
          if (!value.empty() && value != "value " + name) ++wrong;
        }
      }
    });
  }
  TRegistry writer;
  // Opening the key again in each round saves the round before, so the readers run against saves
  // as well as changes in memory.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(writer.OpenKey(kKey, true));
    writer.WriteString(std::to_string(i), "value " + std::to_string(i));
    // Keeps the newest three values. The first three rounds ask for "-3" to "-1", which do not
    // exist, and the result is ignored; the last round, 39, deletes "36" and leaves 37, 38 and 39.
    writer.DeleteValue(std::to_string(i - 3));
  }
  EXPECT_TRUE(writer.CloseKey());
  done = true;
  // The readers must have ended before the count is compared, or a late one could still add to it.
  for (auto& thread : readers) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(UserHiveOnDisk().ValueNames(kKey), (std::vector<std::string>{"37", "38", "39"}));
}

// ---------------------------------------------------------------------------------------
// The machine hive

TEST(MachineHive, IsReadFromTheProgramFolderAndNeverWritten) {
  // Holds while there is no fixture in the program folder, so it has to come before the fixture is
  // saved.
  EXPECT_EQ(plat::MachineHivePath(), "/etc/quillarium/machine.settings");
  SettingsHive fixture;
  fixture.SetValue(kKey, "LocalPath", SettingsValue::String("/srv/books"));
  fixture.SetValue(kKey, "NoCDChange", SettingsValue::String("1"));
  fixture.SetValue(kKey + "\\UserConfig", "FontSize", SettingsValue::String("12"));
  ASSERT_TRUE(fixture.Save(MachineFixturePath()));
  EXPECT_EQ(plat::MachineHivePath(), MachineFixturePath());
  // Kept so that the end of the test can show that the refused writes left the file unchanged byte
  // for byte.
  const std::string bytes = ReadFile(MachineFixturePath());

  TRegistry reg(RootKey::LocalMachine);
  EXPECT_TRUE(reg.KeyExists(kKey + "\\UserConfig"));
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_EQ(reg.ReadString("localpath"), "/srv/books");
  EXPECT_EQ(reg.HiveCopy().KeyNames(kKey), std::vector<std::string>{"UserConfig"});

  // Creating a key is refused, while opening an existing one with the same arguments succeeds; it
  // is the writes after it that fail.
  EXPECT_FALSE(reg.OpenKey(kKey + "\\New", true));
  ASSERT_TRUE(reg.OpenKey(kKey, true)) << "an existing key opens, for reading only";
  EXPECT_FALSE(reg.WriteString("LocalPath", "/tmp"));
  EXPECT_FALSE(reg.WriteInteger("Running", 1));
  EXPECT_FALSE(reg.DeleteValue("LocalPath"));
  EXPECT_FALSE(reg.DeleteKey(kKey + "\\UserConfig"));
  EXPECT_EQ(reg.ReadString("LocalPath"), "/srv/books");
  EXPECT_TRUE(reg.CloseKey());
  EXPECT_EQ(ReadFile(MachineFixturePath()), bytes);

  // The user hive is separate.
  TRegistry user;
  EXPECT_FALSE(user.KeyExists(kKey));

  // A rewritten fixture is seen by the next open.
  fixture.SetValue(kKey, "LocalPath", SettingsValue::String("/srv/other"));
  ASSERT_TRUE(fixture.Save(MachineFixturePath()));
  // The same object opens the key again and picks up the changed file without being created anew.
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_EQ(reg.ReadString("LocalPath"), "/srv/other");
}

// ---------------------------------------------------------------------------------------
// Files on disk: damage, other processes, crashes

TEST(Registry, DamagedFileLoadsWhatParsesAndIsKeptAsACopy) {
  const std::string file = plat::UserHivePath();
  const std::string damaged =
      "QuillariumSettings 1\n[" + kKey + "]\nLastLayout=s:main.lay\n\x01garbage\nRunning=i:x\nMainWindowPos=s:1,2\n";
  WriteFile(file, damaged);

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.ReadString("LastLayout"), "main.lay");
  EXPECT_EQ(reg.ReadString("MainWindowPos"), "1,2");
  EXPECT_FALSE(reg.ValueExists("Running"));
  EXPECT_NE(reg.LastError().find("line 4"), std::string::npos) << reg.LastError();
  EXPECT_TRUE(reg.CloseKey());
  EXPECT_EQ(ReadFile(file), damaged) << "reading alone leaves the file as it is";

  ASSERT_TRUE(reg.OpenKey(kKey, false));
  reg.WriteString("MainWindowPos", "3,4");
  EXPECT_TRUE(reg.CloseKey()) << reg.LastError();
  // The copy appears with the first real save. It keeps the damaged text unchanged, including the
  // two lines that could not be read.
  EXPECT_EQ(ReadFile(file + ".damaged"), damaged);
  SettingsHive disk;
  ASSERT_TRUE(disk.Load(file)) << disk.LastError();
  // Running is gone because its value could not be read. The two readable values keep their order,
  // and the new text of MainWindowPos replaces the old one in its place.
  EXPECT_EQ(disk.ValueNames(kKey), (std::vector<std::string>{"LastLayout", "MainWindowPos"}));
  EXPECT_EQ(disk.FindValue(kKey, "MainWindowPos")->bytes, "3,4");
  // The earlier complaint about the damaged file is cleared once a save has gone through.
  EXPECT_EQ(reg.LastError(), "");
}

TEST(Registry, FailedSaveIsReportedAndKeepsTheChange) {
  const std::string file = plat::UserHivePath();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteString("x", "1");
  // A plain file cannot be renamed over a folder, so the save has to fail even for a user whom
  // file permissions do not stop.
  ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);  // a folder in the file's place
  EXPECT_FALSE(reg.CloseKey());
  EXPECT_FALSE(reg.LastError().empty());
  EXPECT_TRUE(reg.KeyExists(kKey));
  ASSERT_EQ(::rmdir(file.c_str()), 0);
  // The failed save kept the change in memory, so the value can be read here and goes out with the
  // next close.
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.ReadString("x"), "1");
  EXPECT_TRUE(reg.CloseKey()) << reg.LastError();
  EXPECT_EQ(UserHiveOnDisk().FindValue(kKey, "x")->bytes, "1");
}

TEST(SettingsFile, EmptyCutShortAndOversizedFilesAreDamage) {
  const std::string file = quilltest::TestFolder() + "odd.settings";
  SettingsHive whole;
  whole.SetValue("\\A", "x", SettingsValue::String("1"));
  // The text ends with the mark, so cutting it before the last "# end" removes exactly that line,
  // and taking off three characters leaves "# e".
  const std::string text = whole.Serialize();
  struct Case {
    const char* what;
    std::string bytes;
    size_t sparseSize;  // a file of this many zero bytes instead
  } cases[] = {
      {"empty", "", 0},
      {"cut at a line end", text.substr(0, text.rfind("# end")), 0},
      {"cut inside a line", text.substr(0, text.size() - 3), 0},
      {"beyond the size limit", "", SettingsHive::kMaxFileSize + 1},
  };
  for (const Case& c : cases) {
    quilltest::WriteFile(file, c.bytes);
    // Extending the file with truncate gives it kMaxFileSize + 1 bytes without writing them, which
    // keeps the test quick.
    if (c.sparseSize) ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(c.sparseSize)), 0);
    SettingsHive hive;
    EXPECT_FALSE(hive.Load(file)) << c.what;
    EXPECT_TRUE(hive.Damaged()) << c.what;
    EXPECT_FALSE(hive.LastError().empty()) << c.what;
  }
  quilltest::WriteFile(file, text);
  SettingsHive hive;
  EXPECT_TRUE(hive.Load(file)) << hive.LastError();
}

// What is written must load again: a save that would pass the size limit is refused and
// the file stays as it was.
TEST(SettingsFile, SaveRefusesAFileBeyondTheSizeLimit) {
  const std::string file = quilltest::TestFolder() + "big.settings";
  SettingsHive hive;
  hive.SetValue("\\A", "x", SettingsValue::String("small"));
  ASSERT_TRUE(hive.Save(file));
  const std::string before = ReadFile(file);
  EXPECT_TRUE(hive.Fits());
  // The value alone is as long as the limit, so the header and the key line push the text over it.
  // Fits reports this before a save is tried.
  hive.SetValue("\\A", "note", SettingsValue::String(std::string(SettingsHive::kMaxFileSize, 'x')));
  EXPECT_FALSE(hive.Fits());
  EXPECT_FALSE(hive.Save(file));
  EXPECT_NE(hive.LastError().find("larger"), std::string::npos) << hive.LastError();
  // The refusal comes before the existing file is touched: it still holds the small value.
  EXPECT_EQ(ReadFile(file), before);
}

TEST(Registry, EveryDamagedFileKeepsACopyOfItsOwn) {
  const std::string file = plat::UserHivePath();
  const std::string first = "QuillariumSettings 1\n[" + kKey + "]\nA=s:1\n\x01one\n";
  const std::string second = "QuillariumSettings 1\n[" + kKey + "]\nB=s:2\n\x01two\n";
  // Damaged files beside it from an earlier time stay too.
  WriteFile(file + ".3.damaged", "older");
  // Both rounds run in one process. The first copy takes the plain ".damaged" name; in the second
  // round that name is taken and the copy goes to ".2.damaged", leaving the older ".3.damaged"
  // alone.
  for (const std::string& damaged : {first, second}) {
    WriteFile(file, damaged);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    // The damage is already known after opening, before anything has been saved.
    EXPECT_TRUE(reg.TakeHiveDamage());
    reg.WriteString("x", "y");
    EXPECT_TRUE(reg.CloseKey()) << reg.LastError();
  }
  EXPECT_EQ(ReadFile(file + ".damaged"), first);
  EXPECT_EQ(ReadFile(file + ".2.damaged"), second);
  EXPECT_EQ(ReadFile(file + ".3.damaged"), "older");
  // The second file was damaged while this process ran: what could be read of it (B) stays,
  // and what this process held (A, x) comes back beside it.
  EXPECT_EQ(UserHiveOnDisk().ValueNames(kKey), (std::vector<std::string>{"B", "A", "x"}));
}

// Something else cuts or empties the file while this process runs: the next save takes
// none of the missing values for deleted, keeps the damaged file aside once and says so.
TEST(Registry, AFileDamagedWhileRunningLosesNothingAtTheNextSave) {
  const std::string file = plat::UserHivePath();
  for (const bool emptied : {false, true}) {
    SCOPED_TRACE(emptied ? "emptied" : "cut");
    std::filesystem::remove(file);
    std::filesystem::remove(file + ".damaged");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    for (int i = 0; i < 40; ++i) reg.WriteString("v" + std::to_string(i), "value " + std::to_string(i));
    ASSERT_TRUE(reg.CloseKey()) << reg.LastError();
    const std::string whole = ReadFile(file);
    // Cutting at "v20=" leaves v0 to v19 readable. The cut text is a beginning of the whole one,
    // so shortening the file to its length yields exactly this text, and a length of 0 yields the
    // empty file.
    const std::string damaged = emptied ? std::string() : whole.substr(0, whole.find("v20="));
    // In place, as an editor or a full disk of another program leaves it.
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(damaged.size())), 0);

    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadString("v30"), "value 30") << "what this process read stands in for the damaged file";
    reg.WriteString("new", "1");
    EXPECT_TRUE(reg.CloseKey()) << reg.LastError();
    SettingsHive disk = UserHiveOnDisk();
    // The 40 values from before and "new": the 20 or more lost from the file came back from
    // memory.
    EXPECT_EQ(disk.ValueNames(kKey).size(), 41u);
    EXPECT_EQ(disk.FindValue(kKey, "v39")->bytes, "value 39");
    EXPECT_EQ(ReadFile(file + ".damaged"), damaged);
    const auto damage = reg.TakeHiveDamage();
    ASSERT_TRUE(damage);
    EXPECT_TRUE(damage->whileRunning);
    EXPECT_EQ(damage->keptAs, file + ".damaged");
    EXPECT_FALSE(damage->error.empty());
    // Taking the damage hands it over, so the second call finds nothing to report.
    EXPECT_FALSE(reg.TakeHiveDamage()) << "told once";
  }
}

// A disk too full for the new file: every failed save over the damaged file keeps the one
// copy made when the damage was found, and the damage names that copy.
TEST(Registry, FailedSavesOverADamagedFileKeepOneCopy) {
  const std::string file = plat::UserHivePath();
  WriteFile(file + ".damaged", "older");
  WriteFile(file + ".2.damaged", "older still");
  const std::string damaged = "QuillariumSettings 1\n[" + kKey + "]\nx=s:1\n\x01junk\n";
  WriteFile(file, damaged);
  // Runs in a child because the file size limit and the ignored signal apply to the whole process.
  // With SIGXFSZ ignored, a write beyond the limit fails with an error and does not kill the
  // process.
  pid_t child = quilltest::InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Lowers the soft limit to 1024 bytes and keeps the hard one, so the child may raise it again
    // later.
    const struct rlimit full {1024, limit.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &full) != 0) return false;
    TRegistry reg;
    if (!reg.OpenKey(kKey, true)) return false;
    auto damage = reg.TakeHiveDamage();
    // The plain name and number 2 are taken by the files written above, so the copy gets number 3.
    // The damaged text is well under 1024 bytes and fits within the limit.
    if (!damage || damage->keptAs != file + ".3.damaged") return false;
    // 4096 characters cannot fit in 1024 bytes, so all three closes below must fail. The change
    // stays pending, and the final close can still save it.
    reg.WriteString("big", std::string(4096, 'x'));
    for (int i = 0; i < 3; ++i)
      if (reg.CloseKey()) return false;
    // The failed saves must not report the same damage again.
    if (reg.TakeHiveDamage()) return false;
    // Room again: the save goes through and keeps no further copy.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    return reg.CloseKey();
  });
  EXPECT_EQ(quilltest::WaitFor(child), 0);
  EXPECT_EQ(ReadFile(file + ".3.damaged"), damaged);
  EXPECT_FALSE(FileExists(file + ".4.damaged"));
  EXPECT_EQ(UserHiveOnDisk().FindValue(kKey, "big")->bytes, std::string(4096, 'x'));
}

// The settings file reached through a symbolic link stays a link; files beside it whose
// names merely look like temporary files are the user's and stay.
TEST(Registry, SaveKeepsALinkedSettingsFileAndTheUsersFilesBesideIt) {
  const std::string file = plat::UserHivePath();
  const std::string real = quilltest::SubFolder("dotfiles") + "quillarium.store";
  {
    SettingsHive hive;
    hive.SetValue(kKey, "x", SettingsValue::String("1"));
    // Saved straight to the target, so the registry first meets it through the link.
    ASSERT_TRUE(hive.Save(real));
  }
  ASSERT_EQ(::symlink(real.c_str(), file.c_str()), 0);
  const std::string folder = plat::UserConfigFolder();
  for (const char* name : {".settings.store.backup", ".settings.store.2024v1", ".settings.store.a1b2c3"})
    WriteFile(folder + name, "mine");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_EQ(reg.ReadString("x"), "1");
    reg.WriteString("x", "2");
    EXPECT_TRUE(reg.CloseKey()) << reg.LastError();
  }
  struct stat info {};
  // lstat describes the link itself where stat would describe its target. A save that renamed the
  // new file onto the link's own path would have left a plain file here.
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  SettingsHive disk;
  // Loading by the target's own path shows that the new value went to the linked file.
  ASSERT_TRUE(disk.Load(real)) << disk.LastError();
  EXPECT_EQ(disk.FindValue(kKey, "x")->bytes, "2");
  for (const char* name : {".settings.store.backup", ".settings.store.2024v1", ".settings.store.a1b2c3"})
    EXPECT_EQ(ReadFile(folder + name), "mine") << name;
}

using quilltest::InChild;
using quilltest::WaitFor;

TEST(Registry, TwoProcessesWritingTheSameKeyKeepBothChanges) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("Shared", "old");
    reg.WriteString("Gone", "old");
  }
  // Children announce through ready that their changes are made; the parent lets them save through
  // go.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  // Both load the hive and change it before either saves, so a save that ignored the
  // other's file would lose the other's value.
  auto writer = [&](std::string name, bool deletes) {
    return InChild([&, name, deletes] {
      TRegistry reg;
      // Both children write the same number to Shared, so the result does not depend on who saves
      // last. One of them also deletes Gone, and that deletion has to survive the other's save.
      bool ok = reg.OpenKey(kKey, false) && reg.WriteString(name, name + " value") && reg.WriteInteger("Shared", 1) &&
                (!deletes || reg.DeleteValue("Gone"));
      char byte = 0;
      // The byte is sent even when an earlier step failed, so the parent is not left waiting; ok
      // is joined in last and still decides the result.
      ok = ::write(ready[1], "r", 1) == 1 && ::read(go[0], &byte, 1) == 1 && ok;
      // CloseKey stands first so that it runs whatever ok is.
      return reg.CloseKey() && ok;
    });
  };
  pid_t first = writer("First", false);
  pid_t second = writer("Second", true);
  char bytes[2];
  // Two reads of one byte each wait for both children; a single read of two bytes could return
  // after the first.
  ASSERT_EQ(::read(ready[0], bytes, 1), 1);
  ASSERT_EQ(::read(ready[0], bytes + 1, 1), 1);
  // One byte for each child: each reads exactly one, so both are released together.
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  EXPECT_EQ(WaitFor(first), 0);
  EXPECT_EQ(WaitFor(second), 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_EQ(reg.ReadString("First"), "First value");
  EXPECT_EQ(reg.ReadString("Second"), "Second value");
  EXPECT_EQ(reg.ReadInteger("Shared"), 1);
  EXPECT_FALSE(reg.ValueExists("Gone"));
  // First, Second and Shared are left.
  EXPECT_EQ(reg.GetValueNames().size(), 3u);
}

// A save over a damaged file killed at random moments: at every moment the settings file
// is there, the damaged one or the new one, never neither.
TEST(Registry, KilledWhileReplacingADamagedFileNeverLeavesNone) {
  const std::string file = plat::UserHivePath();
  const std::string spare = file + ".spare";
  const std::string damaged = "QuillariumSettings 1\n[" + kKey + "]\nx=s:old\n\x01junk\n";
  std::mt19937 random(std::random_device{}());
  // Microseconds, so the kill comes up to 20 ms after the child's first save.
  std::uniform_int_distribution<int> delay(0, 20000);
  WriteFile(file, damaged);
  for (int round = 0; round < 20; ++round) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    pid_t child = InChild([&] {
      // Each pass puts the damaged file back and replaces it again, so a kill at a random moment
      // has many chances to fall inside a replacement.
      for (int i = 0; i < 200; ++i) {
        // The damaged file back in place in one step, then the save over it.
        WriteFile(spare, damaged);
        if (::rename(spare.c_str(), file.c_str()) != 0) return false;
        SettingsHive hive;
        // The result is ignored on purpose: loading the damaged text reports failure but still
        // fills the hive with what parses.
        hive.Load(file);
        hive.SetValue(kKey, "x", SettingsValue::String("new"));
        if (!hive.Save(file)) return false;
        // Sent after the first complete pass, so the parent's clock starts when the child is at
        // work and a new file has been in place once.
        if (i == 0 && ::write(started[1], "s", 1) != 1) return false;
      }
      return true;
    });
    char byte = 0;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delay(random));
    int missing = 0;
    while (std::chrono::steady_clock::now() < until) missing += !FileExists(file);
    ::kill(child, SIGKILL);
    // The exit status is not checked, because the child may finish its 200 passes before the kill
    // arrives.
    WaitFor(child);
    ::close(started[0]);
    ::close(started[1]);
    EXPECT_EQ(missing, 0) << "round " << round;
    ASSERT_TRUE(FileExists(file)) << "round " << round;
    const std::string now = ReadFile(file);
    SettingsHive loaded;
    // Two outcomes are allowed: the damaged text in full, or a file that loads without damage and
    // holds the new value.
    EXPECT_TRUE(now == damaged || (loaded.Load(file) && loaded.FindValue(kKey, "x")->bytes == "new"))
        << "round " << round;
    // The saves leave copies of the damaged file beside it; removing them keeps them from piling
    // up over the 20 rounds.
    for (const auto& entry : std::filesystem::directory_iterator(plat::UserConfigFolder()))
      if (entry.path().string().ends_with(".damaged")) std::filesystem::remove(entry.path());
  }
}

// 5000 values of 100 characters make at least 500,000 bytes, so a save takes long enough to be hit
// by a kill. All values share one fill letter, so a file mixed from two saves would equal neither
// hive's text.
SettingsHive LargeHive(char fill) {
  SettingsHive hive;
  const std::string text(100, fill);
  for (int i = 0; i < 5000; ++i) hive.SetValue(kKey + "\\Bookmarks", std::to_string(i), SettingsValue::String(text));
  return hive;
}

TEST(Registry, KilledWhileSavingLeavesOldOrNewContent) {
  const std::string file = plat::UserHivePath();
  SettingsHive original;
  original.SetValue(kKey, "x", SettingsValue::String("original"));
  ASSERT_TRUE(original.Save(file));
  const SettingsHive a = LargeHive('a');
  const SettingsHive b = LargeHive('b');
  // After the child's first save only the second and third texts may appear; a return of the
  // original would also count as a failure.
  const std::string contents[] = {original.Serialize(), a.Serialize(), b.Serialize()};
  ASSERT_GT(contents[1].size(), 500000u);

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay(0, 150000);
  for (int round = 0; round < 12; ++round) {
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    // The child saves the two hives in turn without end and returns only if a save fails.
    pid_t child = InChild([&] {
      SettingsHive copies[] = {a, b};
      for (int i = 0;; ++i) {
        if (!copies[i % 2].Save(file)) return false;
        if (i == 0 && ::write(saved[1], "s", 1) != 1) return false;
      }
    });
    char byte = 0;
    // The file holds one of the large texts from here on, which the comparisons below rely on.
    ASSERT_EQ(::read(saved[0], &byte, 1), 1) << "the child saved once";
    // Readers meanwhile see whole files only.
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delay(random));
    int partial = 0;
    while (std::chrono::steady_clock::now() < until) {
      const std::string now = ReadFile(file);
      // A reader that found the file missing, half written or mixed would count here.
      if (now != contents[1] && now != contents[2]) ++partial;
    }
    EXPECT_EQ(partial, 0) << "round " << round;
    ::kill(child, SIGKILL);
    // A child ended by signal 9 gives 137. Any other status would mean that a save had failed and
    // the child had returned by itself.
    EXPECT_EQ(WaitFor(child), 128 + SIGKILL);
    ::close(saved[0]);
    ::close(saved[1]);

    const std::string now = ReadFile(file);
    EXPECT_TRUE(now == contents[1] || now == contents[2]) << "round " << round << ", " << now.size() << " bytes";
    SettingsHive loaded;
    EXPECT_TRUE(loaded.Load(file)) << loaded.LastError();
  }

  // The next save of the program clears the temporary files the killed saves left.
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    // The object's destruction saves this change, and that save does the clearing checked below.
    reg.WriteString("x", "after");
  }
  for (const auto& entry : std::filesystem::directory_iterator(plat::UserConfigFolder()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".settings.store.ql_save_")) << entry.path();
  // The save started from the last large file and added x to it, so all the bookmarks are still
  // there.
  EXPECT_EQ(UserHiveOnDisk().ValueNames(kKey + "\\Bookmarks").size(), 5000u);
}

// Another process saves while this one runs, then the file is damaged: this one's next
// save keeps what the other saved wherever it can still be read, gives back what the
// damage took from what this one had read, and never mixes two versions of a key whose
// values are named by their place.
TEST(Registry, ASaveOverADamagedFileKeepsWhatAnotherProcessSavedSince) {
  const std::string file = plat::UserHivePath();
  struct Case {
    const char* what;
    bool cut;  // else a damaged line is appended
  } const cases[] = {{"a damaged line appended", false}, {"cut after the other's value", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases need an empty folder, because the settings file and its copies from the case
    // before would change the outcome.
    for (const auto& entry : std::filesystem::directory_iterator(plat::UserConfigFolder()))
      std::filesystem::remove(entry.path());
    // This object lives through the whole case, so the process still knows the five list entries
    // and twenty tail values when the file is damaged.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey + "\\List", true));
    for (int i = 1; i <= 5; ++i) reg.WriteString("000" + std::to_string(i), "entry " + std::to_string(i));
    ASSERT_TRUE(reg.OpenKey(kKey + "\\Tail", true));
    for (int i = 0; i < 20; ++i) reg.WriteString("t" + std::to_string(i), "tail " + std::to_string(i));
    ASSERT_TRUE(reg.CloseKey()) << reg.LastError();

    // The other process adds a value and writes the list again without its second entry.
    pid_t other = InChild([] {
      TRegistry mine;
      if (!mine.OpenKey(kKey, false) || !mine.WriteString("Other", "saved by the other")) return false;
      if (!mine.OpenKey(kKey + "\\List", false)) return false;
      // Closes the gap left by the second entry: 0001 keeps "entry 1", while 0002 to 0004 get
      // entries 3 to 5. The old 0005 is then deleted.
      for (int i = 1; i <= 4; ++i) mine.WriteString("000" + std::to_string(i), "entry " + std::to_string(i < 2 ? i : i + 1));
      return mine.DeleteValue("0005") && mine.CloseKey();
    });
    ASSERT_EQ(WaitFor(other), 0);
    std::string text = ReadFile(file);
    // Tail is the last key in the file, so cutting before t10 loses t10 to t19 and the end mark,
    // while Other and the list, which stand before it, stay readable.
    if (c.cut)
      text = text.substr(0, text.find("t10="));
    else
      text += "\x01garbage\n";
    WriteFile(file, text);

    ASSERT_TRUE(reg.OpenKey(kKey, false));
    reg.WriteString("Mine", "saved here");
    ASSERT_TRUE(reg.CloseKey()) << reg.LastError();
    const SettingsHive disk = UserHiveOnDisk();
    ASSERT_NE(disk.FindValue(kKey, "Other"), nullptr) << "the other's value stays";
    EXPECT_NE(disk.FindValue(kKey, "Mine"), nullptr);
    std::vector<std::string> list;
    for (const auto& name : disk.ValueNames(kKey + "\\List")) list.push_back(disk.FindValue(kKey + "\\List", name)->bytes);
    // Putting back the missing 0005 from this process's memory would give entries 1, 3, 4, 5, 5. A
    // key that could still be read is therefore taken as the file has it.
    EXPECT_EQ(list, (std::vector<std::string>{"entry 1", "entry 3", "entry 4", "entry 5"}))
        << "the list as the other wrote it, not mixed with this one's";
    // Ten values come from the cut file and ten from what this process had saved before.
    EXPECT_EQ(disk.ValueNames(kKey + "\\Tail").size(), 20u) << "what the cut took comes back";
  }
}

// A hold of the lock for the parts of the exit: one wait, and the saves meanwhile fail at
// once while another process holds the lock, where each would have waited in turn.
TEST(Registry, OneHoldOfTheLockWaitsOnceForSeveralSaves) {
  const std::string lockPath = plat::UserHivePath() + ".lock";
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t holder = InChild([&] {
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    char byte = 0;
    // The steps are chained, so "h" is sent only once the lock is held. The read then keeps the
    // child alive; the lock goes when the process ends.
    return lock >= 0 && ::flock(lock, LOCK_EX) == 0 && ::write(held[1], "h", 1) == 1 && ::read(release[0], &byte, 1) == 1;
  });
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);

  const auto start = std::chrono::steady_clock::now();
  {
    // Waits at most 100 ms for the lock and then gives up. The object stays in being, and while it
    // does, the saves below do not start waits of their own.
    plat::THiveLockHold hold(100);
    EXPECT_FALSE(hold.Held());
    EXPECT_TRUE(hold.FoundLocked());
    EXPECT_NE(hold.Error().find(".lock"), std::string::npos) << hold.Error();
    TRegistry first, second;
    ASSERT_TRUE(first.OpenKey(kKey, true));
    first.WriteString("a", "1");
    EXPECT_FALSE(first.CloseKey());
    EXPECT_TRUE(first.LastSaveFoundLocked());
    // A change made through UpdateHive follows the same path as CloseKey and fails at once too.
    EXPECT_FALSE(second.UpdateHive([](SettingsHive&) { return true; }));
    EXPECT_TRUE(second.LastSaveFoundLocked());
  }
  // Each save alone would have waited its three seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(plat::kHiveLockWaitMilliseconds));

  ASSERT_EQ(::write(release[1], "r", 1), 1);
  EXPECT_EQ(WaitFor(holder), 0);
  {
    // The holder has ended, so this hold gets the lock. The saves below would block on it if they
    // tried to lock the file themselves.
    plat::THiveLockHold hold(1000);
    EXPECT_TRUE(hold.Held());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("a", "1");
    EXPECT_TRUE(reg.CloseKey()) << reg.LastError();
    reg.WriteString("b", "2");
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    reg.WriteString("b", "2");
    EXPECT_TRUE(reg.CloseKey()) << "saves under the hold take no lock of their own";
  }
  EXPECT_EQ(UserHiveOnDisk().ValueNames(kKey), (std::vector<std::string>{"a", "b"}));
  for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
}

// A process stopped while it waits for the lock (Ctrl+Z, a debugger) and continued later:
// the time it was stopped does not count, so it waits on instead of giving up at once.
TEST(Registry, AWaitForTheLockThatWasStoppedItselfGoesOn) {
  const std::string lockPath = plat::UserHivePath() + ".lock";
  int held[2], release[2], waiting[2];
  for (int* p : {held, release, waiting}) ASSERT_EQ(::pipe(p), 0);
  pid_t holder = InChild([&] {
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    char byte = 0;
    return lock >= 0 && ::flock(lock, LOCK_EX) == 0 && ::write(held[1], "h", 1) == 1 && ::read(release[0], &byte, 1) == 1;
  });
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  pid_t waiter = InChild([&] {
    // The second argument limits the wait for the lock to 1000 ms, so the stop below can outlast
    // it.
    TRegistry reg(RootKey::CurrentUser, 1000);
    if (!reg.OpenKey(kKey, true) || !reg.WriteString("waited", "1")) return false;
    // Sent just before CloseKey, the call that waits for the lock.
    if (::write(waiting[1], "w", 1) != 1) return false;
    return reg.CloseKey();
  });
  ASSERT_EQ(::read(waiting[0], &byte, 1), 1);
  // Gives the waiter time to get from its message into the wait itself. This uses about 50 of its
  // 1000 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(::kill(waiter, SIGSTOP), 0);
  int status = 0;
  // WUNTRACED makes waitpid return when the child stops and not just when it ends, so the sleep
  // that follows starts with the child really stopped.
  ASSERT_EQ(::waitpid(waiter, &status, WUNTRACED), waiter);
  // Stopped for longer than its whole wait; the other goes on a moment after it (a busy
  // machine may take much of the wait to let it run again).
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(::kill(waiter, SIGCONT), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Released about 50 ms after the waiter goes on. With the stopped time left out, it has used
  // roughly 100 of its 1000 ms and must still be waiting; counted by the clock, it would be past
  // 1100.
  ASSERT_EQ(::write(release[1], "r", 1), 1);
  EXPECT_EQ(WaitFor(holder), 0);
  EXPECT_EQ(WaitFor(waiter), 0) << "the continued wait gave up at once";
  EXPECT_NE(UserHiveOnDisk().FindValue(kKey, "waited"), nullptr);
  for (int* p : {held, release, waiting}) {
    ::close(p[0]);
    ::close(p[1]);
  }
}

}  // namespace
