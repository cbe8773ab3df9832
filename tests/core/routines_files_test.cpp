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
  EXPECT_TRUE(log.Lines().empty());
}

TEST(LoadFile, FindsBookFilesWhateverTheCaseOfTheName) {
  std::string folder = SubFolder("Book");
  std::string bytes(
      "\x00\x80\xFF"
      "data",
      7);
  WriteFile(folder + "QLB_Main.IDX", bytes);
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
  EXPECT_FALSE(stream);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("-ERROR:Exception open " + TestFolder() + "nothing.dat:"), std::string::npos);
}

TEST(SaveFile, WritesAndReportsFailure) {
  std::string file = TestFolder() + "out.bin";
  EXPECT_TRUE(SaveStringToFile(file, std::string("\x00\x01\x80\xFF", 4)));
  EXPECT_EQ(ReadFile(file), std::string("\x00\x01\x80\xFF", 4));
  EXPECT_TRUE(SaveStringToFile(file, ""));
  EXPECT_EQ(ReadFile(file), "");
  EXPECT_TRUE(SaveStringToFile(file, "text"));
  EXPECT_EQ(ReadFile(file), "text");

  LogCapture log;
  EXPECT_FALSE(SaveStringToFile(TestFolder() + "no/such/folder/x.txt", "text"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("-ERROR:Cannot write file:"), std::string::npos);
}

TEST(TempFiles, AreCreatedInThePrivateFolder) {
  std::string folder = GetTempDir();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  struct stat info {};
  ASSERT_EQ(::stat(plat::NativePath(folder).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  std::string a = NewTempFileName("ql_");
  std::string b = NewTempFileName("ql_");
  EXPECT_NE(a, b);
  for (const auto& name : {a, b}) {
    EXPECT_EQ(name.rfind(folder + "ql_", 0), 0u) << name;
    ASSERT_EQ(::stat(plat::NativePath(name).c_str(), &info), 0) << name;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  std::string elsewhere = GetTempFileNameIn(SubFolder("other"), "pre");
  EXPECT_EQ(elsewhere.rfind(TestFolder() + "other/pre", 0), 0u) << elsewhere;
  EXPECT_TRUE(GetTempFileNameIn(TestFolder() + "missing-folder", "pre").empty());
}

TEST(FileNames, SpellingOnDisk) {
  std::string folder = SubFolder("Programme/Buch");
  WriteFile(folder + "datei.txt", "12345");
  std::string asked = TestFolder() + "programme/buch/DATEI.TXT";

  std::string expectedFolder = ReplaceChar(TestFolder() + "programme/buch/", '/', '\\');
  EXPECT_EQ(GetExactFileName(asked), expectedFolder + "datei.txt");
  EXPECT_EQ(GetExactFileName(TestFolder() + "x/none.txt"), ReplaceChar(TestFolder() + "x/none.txt", '/', '\\'));

  EXPECT_EQ(CorrectPathCase(asked), TestFolder() + "Programme/Buch/datei.txt");
  EXPECT_EQ(CorrectPathCase(TestFolder() + "programme/"), TestFolder() + "Programme/");
  for (std::string unchanged : {TestFolder() + "programme/none/x.txt", TestFolder() + "programme/*.txt",
                                std::string("relative/x.txt"), std::string("/")})
    EXPECT_EQ(CorrectPathCase(unchanged), unchanged);
}

TEST(FileNames, InfoFields) {
  std::string folder = SubFolder("Prog/Buch");
  WriteFile(folder + "x.dat", "12345");
  std::string file = folder + "x.dat";
  EXPECT_EQ(GetFileInfoField(file, 1), "");  // no drive before the first delimiter
  EXPECT_EQ(GetFileInfoField(file, 2), ReplaceChar(folder, '/', '\\'));
  EXPECT_EQ(GetFileInfoField(file, 3), "x.dat");
  EXPECT_EQ(GetFileInfoField(file, 4), "5");
  EXPECT_TRUE(std::regex_match(GetFileInfoField(file, 5), std::regex(R"(\d\d\.\d\d\.\d{4})")));
  EXPECT_TRUE(std::regex_match(GetFileInfoField(file, 6), std::regex(R"(\d\d:\d\d:\d\d)")));
  EXPECT_EQ(GetFileInfoField(file, 7), "");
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
  EXPECT_EQ(IndexOfNameIn(&list, "key"), 0);
  EXPECT_EQ(IndexOfNameIn(&list, "KEY"), -1);
  EXPECT_EQ(IndexOfNameIn(&list, "other"), 1);
  EXPECT_EQ(IndexOfNameIn(&list, "a"), 3);
  EXPECT_EQ(IndexOfNameIn(&list, "b"), -1);
  EXPECT_EQ(IndexOfNameIn(&list, "missing"), -1);
  EXPECT_EQ(IndexOfNameIn(nullptr, "key"), -1);
}

}  // namespace
