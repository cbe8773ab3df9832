// quillarium-publish: writes a publication into a folder, for tests, benchmarks and trying
// the reader without real books.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "publisher/corpus.h"
#include "publisher/demo.h"
#include "publisher/writers.h"

namespace {

const char kHelp[] =
    "Usage: quillarium-publish [options] FOLDER\n"
    "Writes a publication into FOLDER (created when missing).\n"
    "\n"
    "Without options the small demonstration publication is written.\n"
    "  --source DIR    write the publication whose source is DIR (examples/demo)\n"
    "  --register      with --source: register its further books in the user's settings\n"
    "  --corpus N      write a generated corpus of N documents instead\n"
    "  --words N       words per document of the corpus (default 300)\n"
    "  --vocabulary N  distinct words of the corpus, Zipf-distributed (default 20000)\n"
    "  --seed N        seed of the corpus (default 1); the same seed gives the same files\n"
    "  --plain         store the corpus documents uncompressed\n"
    "  --qlx           corpus documents as QLX (doc<number>.qlx), one paragraph a line\n"
    "  --index         write the corpus's full-text index \"qlidx\" too\n"
    "  --help          show this text\n";

// True only when the whole text is a decimal number that fits 64 bits. from_chars takes no sign or
// leading blank and reports an empty text or an overflow in ec; the comparison with the end
// rejects a rest, as in "12x".
bool ParseNumber(std::string_view text, uint64_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Returns the exit status 2, so that main can report and leave in one statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "quillarium-publish: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  publisher::TCorpusOptions options;
  bool corpus = false;
  bool registerBooks = false;
  std::string folder, sourceFolder;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Arguments are handled from left to right, so help ends the run at once, but a bad argument
    // before it is reported first.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--source") {
      if (i + 1 >= argc) return Fail("--source needs a folder");
      sourceFolder = argv[++i];
      continue;
    }
    if (arg == "--register") {
      registerBooks = true;
      continue;
    }
    if (arg == "--qlx") {
      options.qlx = true;
      continue;
    }
    if (arg == "--index") {
      options.fullTextIndex = true;
      continue;
    }
    if (arg == "--plain") {
      options.compressed = false;
      continue;
    }
    if (arg == "--corpus" || arg == "--words" || arg == "--vocabulary" || arg == "--seed") {
      uint64_t value = 0;
      // The limit keeps the casts to int below in range. The seed is exempt because it is stored
      // as the full 64-bit value.
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], value) || (arg != "--seed" && value > 100'000'000)) {
        return Fail(std::string(arg) + " needs a number");
      }
      // Steps over the number, which would otherwise be read as the folder in the next round.
      ++i;
      // Only this option switches to the corpus; the other three just fill in its settings.
      if (arg == "--corpus") {
        corpus = true;
        options.documents = static_cast<int>(value);
      } else if (arg == "--words") {
        options.wordsPerDocument = static_cast<int>(value);
      } else if (arg == "--vocabulary") {
        options.vocabulary = static_cast<int>(value);
      } else {
        options.seed = value;
      }
      continue;
    }
    // Reached by what no branch above took: an unknown option, or a second folder once one is set.
    if (arg.starts_with("-") || !folder.empty())
      return Fail("unexpected argument " + std::string(arg) + " (see --help)");
    folder = arg;
  }
  if (folder.empty()) return Fail("no folder given (see --help)");

  std::string error;
  if (!sourceFolder.empty()) {
    if (corpus) return Fail("--source and --corpus exclude each other");
    publisher::TPublicationSource source;
    // The || chain stops at the first step that fails, and error then holds that step's reason.
    // Registering comes last because it enters paths below the folder that has just been written;
    // if it fails, the written publication stays.
    if (!publisher::LoadPublicationSource(sourceFolder, source, &error) ||
        !publisher::WritePublication(source.model, folder, &error) ||
        (registerBooks && !publisher::RegisterBooks(source, folder, &error))) {
      return Fail(error);
    }
    return 0;
  }
  // The source branch has returned by now, so the flag can only have come with the corpus or the
  // demonstration publication, which give no TPublicationSource to register from.
  if (registerBooks) return Fail("--register needs --source");
  bool ok = corpus ? publisher::WriteCorpus(options, folder, &error)
                   : publisher::WritePublication(publisher::DemoPublication(), folder, &error);
  if (!ok) return Fail(error);
  return 0;
}
