/*
 * Checks the file helpers on real files below the test folder: loading, saving, temporary files,
 * spelling of names and file details. Paths passed in are Windows-1252 text and may use
 * backslashes or another case than the disk, while SubFolder gets its names in UTF-8. Failures
 * show in the return value or an untouched stream, and for opening and saving also as one captured
 * log line.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "core/routines.h"
#include "platform/files.h"
#include "platform/stringlist.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using quilltest::LogCapture;
using quilltest::ReadFile;
using quilltest::SubFolder;
using quilltest::TestFolder;
using quilltest::WriteFile;

TEST(LoadFile, MissingAndEmptyFilesGiveNothingWithoutALogLine) {
  LogCapture log;
  WriteFile(TestFolder() + "empty.bin", "");
  EXPECT_TRUE(LoadFileToBytes(TestFolder() + "empty.bin").empty());
  EXPECT_TRUE(LoadFileToBytes(TestFolder() + "missing.bin").empty());
  EXPECT_TRUE(LoadFileToString(TestFolder() + "missing.bin").empty());
  // A missing file is an ordinary answer for the loaders, unlike for OpenFileStream, which logs
  // it.
  EXPECT_TRUE(log.Lines().empty());
}

TEST(LoadFile, FindsBookFilesWhateverTheCaseOfTheName) {
  std::string folder = SubFolder("Book");
  // The length is given because the first byte is zero and would end the text at once. The literal
  // is split because the d and a of data are hex digits and would be read as part of \xFF.
  std::string bytes(
      "\x00\x80\xFF"
      "data",
      7);
  WriteFile(folder + "QLB_Main.IDX", bytes);
  // Differs from the stored name in case and in one delimiter, and all three ways of opening it
  // must still succeed.
  std::string asked = TestFolder() + "book\\qlb_main.idx";
  EXPECT_EQ(LoadFileToString(asked), bytes);
  HBArray loaded = LoadFileToBytes(asked);
  EXPECT_EQ(std::string(loaded.begin(), loaded.end()), bytes);
  std::unique_ptr<plat::TFileStream> stream;
  OpenFileStream(stream, asked);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Size(), 7);
}

TEST(OpenFileStream, FailureIsLoggedAndLeavesTheStream) {
  LogCapture log;
  std::unique_ptr<plat::TFileStream> stream;
  OpenFileStream(stream, TestFolder() + "nothing.dat");
  // The stream was empty before the call and has to stay so, which is how a caller notices the
  // failure.
  EXPECT_FALSE(stream);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("-ERROR:Exception open " + TestFolder() + "nothing.dat:"), std::string::npos);
}

TEST(SaveFile, WritesAndReportsFailure) {
  std::string file = TestFolder() + "out.bin";
  EXPECT_TRUE(SaveStringToFile(file, std::string("\x00\x01\x80\xFF", 4)));
  EXPECT_EQ(ReadFile(file), std::string("\x00\x01\x80\xFF", 4));
  // Saving an empty text is a success and cuts the existing file to zero bytes.
  EXPECT_TRUE(SaveStringToFile(file, ""));
  EXPECT_EQ(ReadFile(file), "");
  EXPECT_TRUE(SaveStringToFile(file, "text"));
  EXPECT_EQ(ReadFile(file), "text");

  LogCapture log;
  // The parent folders do not exist and are not created by saving, so the write fails.
  EXPECT_FALSE(SaveStringToFile(TestFolder() + "no/such/folder/x.txt", "text"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("-ERROR:Cannot write file:"), std::string::npos);
}

TEST(SaveFile, BytesReplaceTheFileWholeAndFailureIsReported) {
  const std::string file = TestFolder() + "picture.gif";
  WriteFile(file, "an older and longer content");
  // The old content is longer than the new six bytes, so a write without truncation would leave
  // its tail behind.
  EXPECT_TRUE(SaveBytesToFile(file, HBArray{'G', 'I', 'F', 0x00, 0x80, 0xFF}));
  EXPECT_EQ(ReadFile(file), std::string("GIF\x00\x80\xFF", 6));
  EXPECT_TRUE(SaveBytesToFile(file, HBArray{}));
  EXPECT_EQ(ReadFile(file), "");

  LogCapture log;
  EXPECT_FALSE(SaveBytesToFile(TestFolder() + "no/such/folder/x.gif", HBArray{1, 2}));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("-ERROR:Cannot write file:"), std::string::npos);
}

TEST(TempFiles, AreCreatedInThePrivateFolder) {
  std::string folder = GetTempDir();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  struct stat info {};
  ASSERT_EQ(::stat(plat::NativePath(folder).c_str(), &info), 0);
  // Only the owner may enter the folder, and the files in it get 0600 in the same way.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  std::string a = NewTempFileName("ql_");
  std::string b = NewTempFileName("ql_");
  // Each call creates its file, as the stat below shows, so the same prefix cannot yield the same
  // name twice.
  EXPECT_NE(a, b);
  for (const auto& name : {a, b}) {
    EXPECT_EQ(name.rfind(folder + "ql_", 0), 0u) << name;
    ASSERT_EQ(::stat(plat::NativePath(name).c_str(), &info), 0) << name;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  std::string elsewhere = GetTempFileNameIn(SubFolder("other"), "pre");
  EXPECT_EQ(elsewhere.rfind(TestFolder() + "other/pre", 0), 0u) << elsewhere;
  // The folder is not created on demand; an empty name reports the failure.
  EXPECT_TRUE(GetTempFileNameIn(TestFolder() + "missing-folder", "pre").empty());
}

TEST(FileNames, SpellingOnDisk) {
  std::string folder = SubFolder("Programme/Buch");
  WriteFile(folder + "datei.txt", "12345");
  std::string asked = TestFolder() + "programme/buch/DATEI.TXT";

  std::string expectedFolder = ReplaceChar(TestFolder() + "programme/buch/", '/', '\\');
  // Only the file name takes its spelling from the disk. The folders stay as asked, and each slash
  // becomes a backslash, even when the file is missing.
  EXPECT_EQ(GetExactFileName(asked), expectedFolder + "datei.txt");
  EXPECT_EQ(GetExactFileName(TestFolder() + "x/none.txt"), ReplaceChar(TestFolder() + "x/none.txt", '/', '\\'));
}

TEST(FileNames, CorrectPathCaseSpellsEachComponentAsOnDisk) {
  // The folder name holds a Windows-1252 umlaut, which matches its other case too.
  std::string folder = SubFolder("Programme/B\xC3\xBC" "cher");
  WriteFile(folder + "datei.txt", "12345");
  const std::string base = TestFolder();
  const std::string stored = base + "Programme/B\xFC" "cher/";
  // Unlike GetExactFileName, this corrects the folders as well and answers with slashes. \xDC and
  // \xFC are the two cases of one letter, so both must find the folder stored with \xFC.
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {base + "programme/b\xDC" "CHER/DATEI.TXT", stored + "datei.txt"},
      {ReplaceChar(base + "PROGRAMME/b\xFC" "cher/Datei.txt", '/', '\\'), stored + "datei.txt"},
      // A folder always ends with a delimiter, asked with one or not.
      {base + "programme/b\xFC" "cher", stored},
      {base + "programme/", base + "Programme/"},
      // Returned exactly as passed: a missing component, a wildcard, a relative path.
      {base + "programme/none/x.txt", base + "programme/none/x.txt"},
      // A file ends the walk: what follows it is dropped.
      {base + "programme/B\xFC" "CHER/datei.txt/x/y", stored + "datei.txt"},
      {base + "programme/*.txt", base + "programme/*.txt"},
      {"relative/x.txt", "relative/x.txt"},
      {"C:\\programme", "C:\\programme"},
      {"", ""},
      {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(CorrectPathCase(c.path), c.expected) << c.path;
}

TEST(FileNames, InfoFields) {
  std::string folder = SubFolder("Prog/Buch");
  WriteFile(folder + "x.dat", "12345");
  std::string file = folder + "x.dat";
  EXPECT_EQ(GetFileInfoField(file, 1), "");  // no drive before the first delimiter
  EXPECT_EQ(GetFileInfoField(file, 2), ReplaceChar(folder, '/', '\\'));
  EXPECT_EQ(GetFileInfoField(file, 3), "x.dat");
  EXPECT_EQ(GetFileInfoField(file, 4), "5");
  // Date and time change with each run, so only their shape is checked: dd.dd.dddd and dd:dd:dd in
  // digits.
  EXPECT_TRUE(std::regex_match(GetFileInfoField(file, 5), std::regex(R"(\d\d\.\d\d\.\d{4})")));
  EXPECT_TRUE(std::regex_match(GetFileInfoField(file, 6), std::regex(R"(\d\d:\d\d:\d\d)")));
  // Fields beyond 6 are empty.
  EXPECT_EQ(GetFileInfoField(file, 7), "");
  // The path has no delimiter and names no existing file, so it must give the same field as an
  // empty name, whatever that is for the running program.
  EXPECT_EQ(GetFileInfoField("C:relative.dat", 1), GetFileInfoField("", 1));
  // A missing file stands for the running program.
  EXPECT_EQ(GetFileInfoField(TestFolder() + "missing", 3), "quill_core_tests");
  EXPECT_EQ(GetFileInfoField("", 3), "quill_core_tests");
}

TEST(IndexOfNameIn, FirstExactKey) {
  TStringList list;
  list.Add("key=1");
  list.Add("other");
  list.Add("key=2");
  list.Add("a=b=c");
  // Names are compared with their case here, unlike the lookups in the option list, and the first
  // of two equal keys wins.
  EXPECT_EQ(IndexOfNameIn(&list, "key"), 0);
  EXPECT_EQ(IndexOfNameIn(&list, "KEY"), -1);
  // A line without an equals sign counts as a name in full.
  EXPECT_EQ(IndexOfNameIn(&list, "other"), 1);
  // The name ends at the first equals sign, so "a=b=c" is found as a and not as b.
  EXPECT_EQ(IndexOfNameIn(&list, "a"), 3);
  EXPECT_EQ(IndexOfNameIn(&list, "b"), -1);
  EXPECT_EQ(IndexOfNameIn(&list, "missing"), -1);
  // A null list is allowed and contains nothing.
  EXPECT_EQ(IndexOfNameIn(nullptr, "key"), -1);
}

}  // namespace
