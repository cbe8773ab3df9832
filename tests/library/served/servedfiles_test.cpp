/*
 * Checks how a TBookSet hands a document to an outside viewer, either as a loopback URL with a
 * token in it or by copying the page's child files to a temporary folder. Publication writes a
 * small book to disk, a TBookSet opens it from there, and GetExternalDocument is then called with
 * the page's bytes and a target folder. Serving sets the global options that the serving path
 * needs, and OnGetServerPort stands in for the server by filling in the port. An empty returned
 * URL means that the caller keeps its bytes; a URL comes back with the bytes cleared.
 */
#include "library/served/servedfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <thread>

#include "core/options.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/served/servedtokens.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tempdir.h"
#include "publisher/contents.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

// The text becomes the content byte for byte, with no terminating zero, so an extracted file can
// be compared with the same string.
TDocumentModel Doc(const std::string& name, const std::string& text) {
  TDocumentModel document;
  document.name = name;
  document.content = HBArray(text.begin(), text.end());
  return document;
}

// A book whose page seite.htm has its pictures, its style sheet, a file the container
// lacks and three children whose names would leave the extraction folder.
struct Publication {
  TPublicationModel model;
  // Ends in a separator, so the tests append book paths to it directly.
  std::string root;

  // Each document's content names the document, as in "bytes of bild1.gif", so a test can tell
  // which one landed in a file. The name fehlt.gif stands in the contents but not in this list,
  // which makes it the missing child. Of the two ordinary PDFs, plan.pdf has a highlight-words
  // file beside it and ohne.pdf has none.
  explicit Publication(const std::string& name) {
    TBookModel main;
    main.key = "mainbook/mainbook";
    main.folder = "mainbook";
    main.title = "Hauptbuch";
    for (const char* doc : {"seite.htm", "bild1.gif", "logo.gif", "css/stil.css", "plan.pdf", "plan_7q7idxWords.idc",
                            "ohne.pdf", "..\\..\\x", "/etc/x", "C:\\x"})
      main.documents.push_back(Doc(doc, std::string("bytes of ") + doc));
    main.contents = {
        ContentsEntry("Seite", "seite.htm",
                      {ContentsEntry("Bild", "bild1.gif"), ContentsEntry("Logo", "logo.gif"),
                       ContentsEntry("Stil", "css/stil.css"), ContentsEntry("Fehlt", "fehlt.gif"),
                       ContentsEntry("Hoch", "..\\..\\x"), ContentsEntry("Absolut", "/etc/x"),
                       ContentsEntry("Laufwerk", "C:\\x")}),
        ContentsEntry("Plan", "plan.pdf"),
    };
    model.books = {main};
    root = quilltest::SubFolder(name);
    std::string error;
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // write is reported here and the test runs on.
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
  }
};

// The settings the served path needs: the product configuration and the user option.
struct Serving {
  TTools tools;
  // GlobalTools points into this object, so it has to outlive the calls that read the options. The
  // tests declare it before the TBookSet, which is therefore destroyed first. Two of these must
  // not overlap, because the first one destroyed resets the pointer for both.
  explicit Serving(bool on, const char* option = "1") {
    tools.FRunAsWebserver = on;
    tools.FOptions.SetValue(Opt::RUNASWEBSERVER, option);
    GlobalTools = &tools;
  }
  ~Serving() { GlobalTools = nullptr; }
};

// Counts lines, not occurrences: a line that holds the text twice adds one.
size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                           [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

TEST(ServedFiles, PathsQueriesAndHighlightNames) {
  // Backslashes become slashes and a blank becomes %20. The next case shows that "?", "&" and "~"
  // pass unchanged, while bytes above 127 are encoded one at a time, so \xE4 gives %E4 and not a
  // UTF-8 pair.
  EXPECT_EQ(EncodeServedPath("handbuch\\teil 1.htm"), "handbuch/teil%201.htm");
  EXPECT_EQ(EncodeServedPath("a*b#c%d<e>f?g&h\xE4\x80~"), "a%2Ab%23c%25d%3Ce%3Ef?g&h%E4%80~");
  // The caller passes the document name alone; the book key mainbook/mainbook is put in front of
  // it by ServedUrl.
  EXPECT_EQ(ServedUrl(8080, "t0k3n", "bilder\\plan.pdf"),
            "http://127.0.0.1:8080/t0k3n/mainbook/mainbook/bilder/plan.pdf");

  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"bilder/plan.pdf?haus^garten", "bilder/plan_7q7idxWords.idc"},
      {"plan.pdf?z.b", "plan_7q7idxWords.idc"},  // the query's dot is no extension
      {"bilder.v2/plan", "bilder.v2/plan_7q7idxWords.idc"},
      {"bilder.v2\\plan.PDF", "bilder.v2\\plan_7q7idxWords.idc"},
  };
  // The query goes first, then the extension, which is sought in the last path part only: the dot
  // in "bilder.v2/plan" belongs to the folder, so the suffix is added to the whole name. The
  // separators stay as they were given.
  for (const Case& c : cases) EXPECT_EQ(HighlightWordsFileName(c.name), c.expected) << c.name;
}

TEST(ServedFiles, TokensAreLongRandomAndKept) {
  EXPECT_FALSE(IsServedToken(""));
  EXPECT_FALSE(IsServedToken("00000000000000000000000000000000"));
  // One set for each thread, sized before the threads start, so the inserts need no lock and the
  // references stay valid. IssueServedToken is thus the one call the threads make at the same
  // time.
  std::vector<std::set<std::string>> drawn(4);
  std::vector<std::thread> threads;
  for (auto& mine : drawn) {
    threads.emplace_back([&mine] {
      for (int i = 0; i < 200; ++i) mine.insert(IssueServedToken());
    });
  }
  // The sets may be read only after the threads that fill them have ended.
  for (auto& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& mine : drawn) all.insert(mine.begin(), mine.end());
  // 4 threads with 200 draws each give 800 only if no token repeats, either within a thread or
  // between two of them.
  EXPECT_EQ(all.size(), 800u);
  const std::regex form("[0-9a-f]{32}");
  for (const std::string& token : all) {
    EXPECT_TRUE(std::regex_match(token, form)) << token;
    // Runs after all the draws, so the earliest token must still be known once hundreds more have
    // been issued.
    EXPECT_TRUE(IsServedToken(token));
  }
}

TEST(ServedFiles, PagesAndMarkablePdfsGetLoopbackUrls) {
  Publication pub("serve");
  Serving serving(true);
  TBookSet set(pub.root);
  set.AddBook(pub.root + "mainbook\\mainbook", "mainbook/mainbook");
  std::vector<std::string> handedOut;
  int32_t port = 80;
  // The port travels back through the reference parameter, and the token comes in as an argument.
  // Recording it lets the test compare the token in the URL with the one the server was told
  // about.
  set.OnGetServerPort = [&](TBookSet& sender, int32_t& p, const std::string& token) {
    EXPECT_EQ(&sender, &set);
    handedOut.push_back(token);
    if (port > 0) p = port;
  };
  const std::string folder = GetTempDir() + "pages";

  // Port 80 is written out although it is the default for http. The book holds no handbuch folder,
  // so the URL is made from the name without the document having to exist.
  const std::regex page(R"(http://127\.0\.0\.1:80/([0-9a-f]{32})/mainbook/mainbook/handbuch/teil%201\.htm)");
  std::string tokens[2];
  for (std::string& token : tokens) {
    HBArray data = {1, 2, 3};
    std::string url = set.GetExternalDocument(data, "mainbook/mainbook", "handbuch\\teil 1.htm", folder);
    std::smatch match;
    // Has to be fatal, since match[1] is read below. The match holds iterators into url, which is
    // why url is a named variable that outlives it.
    ASSERT_TRUE(std::regex_match(url, match, page)) << url;
    token = match[1];
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(token, handedOut.back());
    EXPECT_TRUE(IsServedToken(token));
  }
  // Same page, same book set: a new token is drawn for each call, not once for the set.
  EXPECT_NE(tokens[0], tokens[1]);

  struct Case {
    const char* link;
    const char* path;       // after the token; empty: no URL
    const char* highlight;  // the highlight file's query; empty: no "#xml="
  } cases[] = {
      {"seite.HTML?haus#oben", "/mainbook/mainbook/seite.HTML", ""},  // the query stays behind
      {"seite.htm#oben?haus", "/mainbook/mainbook/seite.htm", ""},
      {"plan.pdf?haus^garten", "/mainbook/mainbook/plan.pdf", "haus%5Egarten"},
      {"plan.pdf?haus&zoom=9^gr\xFCn", "/mainbook/mainbook/plan.pdf", "haus%26zoom%3D9%5Egr%FCn"},
      {"plan.pdf", "", ""},        // no words to mark
      {"ohne.pdf?haus", "", ""},   // no highlight-words file
      {"bild1.gif?haus", "", ""},  // shown from its temporary copy
  };
  // In the fourth row "&zoom=9" is part of the words and not a viewer parameter, so it arrives as
  // %26zoom%3D9, and "^" between words becomes %5E.
  for (const Case& c : cases) {
    HBArray data = {7};
    // Emptied for each case, so that the size checked below counts the callbacks of this call
    // alone.
    handedOut.clear();
    std::string url = set.GetExternalDocument(data, "mainbook/mainbook", c.link, folder);
    if (!*c.path) {
      // Without a URL the bytes must still be there for the temporary copy, and the server must
      // not have been asked for at all.
      EXPECT_EQ(url, "") << c.link;
      EXPECT_EQ(data, HBArray{7});
      EXPECT_TRUE(handedOut.empty());
      continue;
    }
    // A PDF's address holds two URLs, the document and its highlight file, yet the callback runs
    // once and both carry the same token.
    ASSERT_EQ(handedOut.size(), 1u) << c.link;
    std::string expected = "http://127.0.0.1:80/" + handedOut[0] + c.path;
    if (*c.highlight) {
      expected += "#xml=http://127.0.0.1:80/" + handedOut[0] + "/mainbook/mainbook/plan_7q7idxWords.idc?" + c.highlight;
    }
    EXPECT_EQ(url, expected) << c.link;
    EXPECT_TRUE(data.empty());
  }
  // Serving extracts nothing.
  EXPECT_FALSE(plat::DirectoryExists(plat::NativePath(folder)));

  // A server that cannot start: no URL, the bytes stay for the temporary copy.
  TBookSet fresh(pub.root);
  fresh.AddBook(pub.root + "mainbook\\mainbook", "mainbook/mainbook");
  int asked = 0;
  // Leaving the port parameter untouched is how the callback reports that no server is running.
  fresh.OnGetServerPort = [&](TBookSet&, int32_t&, const std::string&) { ++asked; };
  HBArray data = {7};
  EXPECT_EQ(fresh.GetExternalDocument(data, "mainbook/mainbook", "seite.htm", folder), "");
  EXPECT_EQ(data, HBArray{7});
  EXPECT_EQ(asked, 1);
}

TEST(ServedFiles, WithoutServingThePagesFilesAreExtractedInsideTheTemporaryFolder) {
  Publication pub("extract");
  const std::string outside = quilltest::SubFolder("outside");
  quilltest::WriteFile(outside + "target", "untouched");

  struct Mode {
    bool config;
    const char* option;
    bool bound;
  } modes[] = {{true, "0", true}, {false, "1", true}, {true, "1", false}};
  int n = 0;
  // Each mode takes away one of the three things serving needs: the user option, the product
  // configuration, or the callback. In the first two the callback is bound and would supply a
  // port, so asked staying 0 shows that the settings are tested before it is called.
  for (const Mode& mode : modes) {
    Serving serving(mode.config, mode.option);
    TBookSet set(pub.root);
    set.AddBook(pub.root + "mainbook\\mainbook", "mainbook/mainbook");
    int asked = 0;
    if (mode.bound) set.OnGetServerPort = [&](TBookSet&, int32_t& p, const std::string&) { ++asked, p = 80; };
    // A new folder for each mode, so that files left by one mode cannot satisfy the checks of the
    // next.
    const std::string folder = GetTempDir() + "copy" + std::to_string(n++) + "/";
    const std::string native = plat::NativePath(folder);
    ASSERT_TRUE(plat::CreateFolders(native));
    // A link planted under a child's name must not carry the write out of the folder.
    ASSERT_EQ(::symlink((outside + "target").c_str(), (native + "logo.gif").c_str()), 0);

    quilltest::LogCapture log;
    HBArray data = {7};
    // The query is cut off before the page is looked up in the contents; otherwise
    // "seite.htm?haus" would match no entry and no child would be extracted.
    EXPECT_EQ(set.GetExternalDocument(data, "mainbook/mainbook", "seite.htm?haus", folder), "");
    EXPECT_EQ(data, HBArray{7});
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(quilltest::ReadFile(native + "bild1.gif"), "bytes of bild1.gif");
    EXPECT_EQ(quilltest::ReadFile(native + "css/stil.css"), "bytes of css/stil.css");
    // A child the container lacks leaves no empty file behind, and it is not among the four
    // refusals counted below.
    EXPECT_FALSE(plat::FileExists(native + "fehlt.gif"));
    EXPECT_EQ(quilltest::ReadFile(outside + "target"), "untouched");
    EXPECT_FALSE(plat::FileExists(native + "../../x"));
    // A hostile name is not shortened to its last part and written inside the folder either.
    EXPECT_FALSE(plat::FileExists(native + "x"));
    EXPECT_FALSE(plat::FileExists("/etc/x"));
    // The planted link and the three hostile names are refused, each with a line.
    EXPECT_EQ(CountContaining(log.Lines(), "refused"), 4u);
    EXPECT_EQ(CountContaining(log.Lines(), "..\\..\\x"), 1u);
    EXPECT_EQ(CountContaining(log.Lines(), "/etc/x"), 1u);
    EXPECT_EQ(CountContaining(log.Lines(), "C:\\x"), 1u);

    // Again: a copy already there stays when it holds the book's bytes and is replaced
    // when it does not, and nothing new is refused but the four.
    quilltest::WriteFile(native + "css/stil.css", "earlier copy");
    struct stat before {};
    ASSERT_EQ(::stat((native + "bild1.gif").c_str(), &before), 0);
    quilltest::LogCapture again;
    set.GetExternalDocument(data, "mainbook/mainbook", "seite.htm", folder);
    EXPECT_EQ(quilltest::ReadFile(native + "css/stil.css"), "bytes of css/stil.css");
    struct stat after {};
    ASSERT_EQ(::stat((native + "bild1.gif").c_str(), &after), 0);
    // An equal inode shows that the matching copy was not replaced by a new file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(CountContaining(again.Lines(), "refused"), 4u);
  }
}

// Two books whose pages hang a picture of the same name below them: each page finds its
// own book's picture beside it, whichever page was shown before.
TEST(ServedFiles, PagesOfTwoBooksEachGetTheirOwnChildFiles) {
  // No callback is bound in this test, so the calls take the extraction path.
  TPublicationModel model;
  for (const char* key : {"mainbook/mainbook", "zusatz/mainbook"}) {
    TBookModel book;
    book.key = key;
    book.title = key;
    // The picture's bytes name its book, so a mix-up shows in the content although the file names
    // are equal.
    book.documents = {Doc("seite.htm", "page"), Doc("bild1.gif", std::string("picture of ") + key)};
    book.contents = {ContentsEntry("Seite", "seite.htm", {ContentsEntry("Bild", "bild1.gif")})};
    book.config = "[Book]\r\nMode=addbook\r\n";
    model.books.push_back(book);
  }
  model.books[0].folder = "mainbook";
  model.books[1].folder = "zusatz";
  const std::string root = quilltest::SubFolder("twobooks");
  std::string error;
  ASSERT_TRUE(WritePublication(model, root, &error)) << error;
  TBookSet set(root);
  ASSERT_TRUE(set.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
  ASSERT_TRUE(set.AddBook(root + "zusatz\\mainbook", "zusatz/mainbook"));
  const std::string folder = GetTempDir() + "shown/";
  const std::string picture = plat::NativePath(folder) + "bild1.gif";
  // The folder is the same for the three calls on purpose. The second must overwrite the first
  // book's picture, and the third must put it back, which would fail if a book's files were
  // extracted once and then taken as done.
  for (const char* book : {"mainbook/mainbook", "zusatz/mainbook", "mainbook/mainbook"}) {
    HBArray data;
    EXPECT_EQ(set.GetExternalDocument(data, book, "seite.htm", folder), "");
    EXPECT_EQ(quilltest::ReadFile(picture), std::string("picture of ") + book);
  }
}

TEST(ServedFiles, ExtractionOnlyIntoThePrivateTemporaryFolder) {
  Publication pub("confined");
  TBookSet set(pub.root);
  set.AddBook(pub.root + "mainbook\\mainbook", "mainbook/mainbook");
  const std::string outside = quilltest::SubFolder("elsewhere");
  // The second folder begins with the temporary folder's path but leaves it through "..", so
  // comparing the start of the string is not enough.
  for (const std::string& folder : {outside, GetTempDir() + "../escape/", std::string()}) {
    quilltest::LogCapture log;
    HBArray data;
    EXPECT_EQ(set.GetExternalDocument(data, "mainbook/mainbook", "seite.htm", folder), "");
    // One line for the call, although the page has seven children: the folder is reported once,
    // not again for each file.
    EXPECT_EQ(CountContaining(log.Lines(), "outside the temporary folder"), 1u) << folder;
  }
  EXPECT_FALSE(plat::FileExists(outside + "bild1.gif"));
  EXPECT_FALSE(plat::FileExists(plat::NativePath(GetTempDir() + "../escape/bild1.gif")));
  // A page without children or unknown to the structure extracts nothing and says nothing.
  quilltest::LogCapture log;
  HBArray data;
  // The folder passed here is one that was refused above, so the empty log shows that it is not
  // complained about when there is nothing to extract.
  set.GetExternalDocument(data, "mainbook/mainbook", "plan.pdf", outside);
  set.GetExternalDocument(data, "mainbook/mainbook", "unbekannt.htm", outside);
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
