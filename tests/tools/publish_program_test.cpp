/*
 * Starts the built publishing program as a separate process and checks its exit status and the
 * files it leaves behind. The demo run must write an index, and a corpus run must store the same
 * document bytes that TCorpusGenerator gives for equal options. The test is skipped if the program
 * was not built.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "library/bookfiles/containerreader.h"
#include "publisher/corpus.h"
#include "support/test_support.h"

namespace {

// The program is built beside the test programs: <build>/tools/publisher/.
std::string Program() {
  // Two folders up from the test binary is the build folder; an empty result makes the test skip.
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  auto program = self.parent_path().parent_path() / "tools/publisher/quillarium-publish";
  return std::filesystem::exists(program) ? program.string() : std::string();
}

TEST(PublishProgram, CommandLine) {
  std::string program = Program();
  if (program.empty()) GTEST_SKIP() << "quillarium-publish is not built";
  int code = -1;
  EXPECT_NE(quilltest::RunCommand(program + " --help", &code).find("Usage: quillarium-publish"), std::string::npos);
  EXPECT_EQ(code, 0);
  // In turn: no folder, no count, a count that is no number, no folder after an option, an unknown
  // option, and two folders.
  for (const char* bad : {"", "--corpus", "--corpus x f", "--words 5", "--bogus f", "a b"}) {
    SCOPED_TRACE(bad);
    quilltest::RunCommand(program + " " + bad + " 2>/dev/null", &code);
    EXPECT_EQ(code, 2);
  }

  std::string demo = quilltest::TestFolder() + "demo";
  quilltest::RunCommand(program + " " + demo, &code);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(quilltest::ReadFile(demo + "/mainbook/mainbook/QLB_mainbook.idx").empty());

  // The program's corpus is the library's corpus for the same options.
  std::string corpus = quilltest::TestFolder() + "corpus";
  quilltest::RunCommand(program + " --corpus 7 --words 20 --vocabulary 50 --seed 4 --plain " + corpus, &code);
  EXPECT_EQ(code, 0);
  // These values must mirror the command line above, with --plain as compressed = false.
  publisher::TCorpusOptions options;
  options.documents = 7;
  options.wordsPerDocument = 20;
  options.vocabulary = 50;
  options.seed = 4;
  options.compressed = false;
  publisher::TCorpusGenerator generator(options);
  // Documents count from 0, so number 6 is the last of the seven, stored as doc000006.txt.
  HBArray expected = generator.Document(6).content;
  TQLBReader reader("mainbook", corpus + "/mainbook/mainbook/mainbook");
  ASSERT_TRUE(reader.OpenFiles());
  std::string name = "doc000006.txt";
  HBArray read;
  reader.LoadFile(name, read);
  EXPECT_EQ(read, expected);
}

}  // namespace
