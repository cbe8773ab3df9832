/*
 * Writes small books with the publisher's writers, or container files byte by byte, and reads them
 * back through TQLBReader. The helpers turn a book model into files in a folder of its own and
 * hand back the container image, whose siteIds give the number under which each document is read.
 * Failures are judged by an empty result together with the captured log lines. The inflate cap,
 * the picture allocation limit and the drive monitor factory are shared by the whole process, so
 * the tests that change them set them again before they end.
 */
#include "library/bookfiles/containerreader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <thread>

#include "core/routines.h"
#include "library/bookfiles/drivemonitor.h"
#include "library/bookfiles/payload.h"
#include "library/remote/remotebook.h"
#include "platform/text.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/null_remote_book.h"
#include "support/picture_fixtures.h"
#include "support/test_support.h"

using plat::AnsiUpperCase;

namespace {

using namespace publisher;

HBArray Bytes(std::string_view text) { return HBArray(text.begin(), text.end()); }
std::string Str(const HBArray& bytes) { return std::string(bytes.begin(), bytes.end()); }

TDocumentModel Doc(const std::string& name, std::string_view text, bool compressed = false,
                   TLooseFile loose = TLooseFile::None) {
  TDocumentModel document;
  document.name = name;
  document.content = Bytes(text);
  document.compressed = compressed;
  document.loose = loose;
  return document;
}

HBArray Picture(const char* format) {
  QImage image(3, 2, QImage::Format_RGB888);
  image.fill(QColor(0x12, 0x34, 0x56));
  // One red pixel in the last column of the last row shows up swapped rows, columns or colour
  // channels.
  image.setPixelColor(2, 1, QColor(0xFF, 0, 0));
  image.setDotsPerMeterX(11811);  // 300 dpi
  image.setDotsPerMeterY(11811);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return HBArray(bytes.begin(), bytes.end());
}

// The length 43 is given because the bytes contain NULs, at which a string built from the bare
// pointer would end.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\xFF\xFF\xFF\xFF!\xF9\x04\x01\x00\x00\x01\x00"
    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
    43);

// Writes the book into a fresh folder; returns the reader's book path.
std::string WriteBook(const TBookModel& book, const std::string& folderName, TContainerImage* image = nullptr) {
  std::string folder = quilltest::SubFolder(folderName);
  TContainerImage container = BuildContainer(book);
  std::string error;
  // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function returning a
  // string does not allow.
  EXPECT_TRUE(WriteBookFiles(book, container, folder, &error)) << error;
  // Moved out only after the files are written, since the writer reads the same container.
  if (image) *image = std::move(container);
  // A folder and a base name without extension; the reader finds files such as QLB_mainbook.dat in
  // that folder.
  return folder + book.base;
}

TBookModel SampleBook() {
  TBookModel book;
  book.title = "Beispiel";
  book.info = {{"Version", "3"}};
  // The order matters: the read-back test takes documents 0 to 3 by index and relies on 3 being
  // the one that is loose by name. The GIF's content is packed already while its record flag stays
  // off, so it is the .qlc ending that makes the reader unpack it.
  book.documents = {
      Doc("Kapitel.xml", "Kapitel eins", true),
      Doc("anhang.xml", "Anhang", false),
      Doc("lose.xml", "lose nach Nummer", true, TLooseFile::BySiteId),
      Doc("frei.xml", "lose nach Name", false, TLooseFile::ByName),
      Doc("plan.gif.qlc", Str(CompressPayload(kGif)), false),
      Doc("bild.jpg", Str(Picture("JPEG")), false),
      Doc("scan.tiff", Str(Picture("TIFF")), true),
      Doc("karte.bmp", Str(Picture("BMP")), false),
      Doc("text.txt", "kein Bild", false),
  };
  // Document 0 alone has an alternate, so that the others can show what the reader gives for a
  // document without one.
  book.documents[0].hasAlternate = true;
  book.documents[0].alternate = Bytes("Kapitel eins, andere Fassung");
  return book;
}

// Hand-worked bytes of each container format, so that writer and reader cannot share a
// misreading of the layout.
TEST(ContainerFormat, WrittenBytesMatchTheLayout) {
  // In the 8-byte header the low byte of the length stands at index 2 and the compressed flag at
  // index 6. A loose record, as on the next line, is a header alone with length 0.
  EXPECT_EQ(Str(EncodeContainerRecord(Bytes("abc"), false)), std::string("\0\0\x03\0\0\0\0\0abc", 11));
  EXPECT_EQ(Str(EncodeContainerRecord(Bytes("abc"), true, true)), std::string("\0\0\0\0\0\0\x01\0", 8));

  TBookModel book;
  book.title = "T";
  // Given out of alphabetical order, so that the index below shows its own sorting by name while
  // the data file keeps the order given here.
  book.documents = {Doc("b.xml", "xy"), Doc("A.xml", "z")};
  book.documents[1].hasAlternate = true;
  book.documents[1].alternate = Bytes("ZZ");
  TContainerImage image = BuildContainer(book);
  // Document 0: "[MainBookInfo]\r\nTitle=T\r\n" (25 bytes) after its 8-byte header.
  const std::string info = "[MainBookInfo]\r\nTitle=T\r\n";
  EXPECT_EQ(Str(image.dat), std::string("\0\0\x19\0\0\0\0\0", 8) + info + std::string("\0\0\x02\0\0\0\0\0xy", 10) +
                                std::string("\0\0\x01\0\0\0\0\0z", 9));
  // Document 0 takes 8 + 25 = 33 bytes, so b.xml starts at 0x21; its 8 + 2 bytes put A.xml at 43 =
  // 0x2B.
  EXPECT_EQ(image.idx, "0000002BA.xml\n00000021b.xml\n");
  EXPECT_EQ(Str(image.altDat), std::string("\0\0\x02\0\0\0\0\0ZZ", 10));
  // Two numbers of eight hex digits: the offset 0 in the alternate data, then the site id 0x2B of
  // A.xml in the main file. The second alternate index leads to the same offset by name.
  EXPECT_EQ(image.altIdx, "000000000000002B\n");
  EXPECT_EQ(image.alt2Idx, "00000000A.xml\n");

  TMediaFile media;
  media.content = Bytes("DATA");
  media.params = {"ab"};
  // Numbers here run low byte first. 0x0D = 13 is where the data begin: 4 + 4 + 2 fixed bytes and
  // 3 for "ab" with its NUL. The next number, 4, is the length of DATA.
  EXPECT_EQ(Str(EncodeMediaRecord(media)), std::string("\x0D\0\0\0\x04\0\0\0\0\0ab\0DATA", 17));
  // Lines are sorted by key without regard to case: in byte order KEY would come before abc. Tabs
  // inside a value are kept.
  EXPECT_EQ(FormatWordLines({{"KEY", "w1\tw2"}, {"abc", "x"}}), "abc\tx\nKEY\tw1\tw2\n");
}

TEST(ContainerReader, ReadsBackEveryDocumentOfTheWriter) {
  TBookModel book = SampleBook();
  TContainerImage image;
  std::string path = WriteBook(book, "book", &image);
  TQLBReader reader("mainbook", path);
  ASSERT_TRUE(reader.OpenFiles());
  EXPECT_TRUE(reader.CheckOpen());

  HBArray data;
  // Site id 0 is the start of the data file, where the writer puts the book info made from title
  // and info.
  reader.ReadItem(0, "", data);
  EXPECT_EQ(Str(data), "[MainBookInfo]\r\nTitle=Beispiel\r\nVersion=3\r\n");
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(book.documents[i].name);
    // The name goes along with the site id because document 3 is a loose file found by name alone;
    // the others would be found by the number.
    reader.ReadItem(image.siteIds[i], "mainbook/" + book.documents[i].name, data);
    EXPECT_EQ(data, book.documents[i].content);
    // LoadFile takes the name by reference and may change it, as with the GIF below, so it gets a
    // copy.
    std::string name = book.documents[i].name;
    reader.LoadFile(name, data);
    EXPECT_EQ(data, book.documents[i].content);
    // Names are looked up without regard to case.
    EXPECT_TRUE(reader.FileExists(AnsiUpperCase(name)));
  }
  // A loose file named by the book gets no name from the site id alone.
  reader.ReadItem(image.siteIds[3], "", data);
  EXPECT_TRUE(data.empty());
  // The handler is the reader's way to ask for a name it was not given; it answers for the one
  // site id that needs it.
  reader.OnDocumentName = [&](TQLBReader&, int32_t siteId, std::string& name) {
    if (siteId == image.siteIds[3]) name = "mainbook/frei.xml";
  };
  reader.ReadItem(image.siteIds[3], "", data);
  EXPECT_EQ(Str(data), "lose nach Name");

  std::string name = "plan.gif.qlc";
  reader.LoadFile(name, data);
  // The reader unpacks a .qlc file and takes that ending off the caller's name, so the caller sees
  // what kind of file the bytes are.
  EXPECT_EQ(name, "plan.gif");
  EXPECT_EQ(Str(data), kGif);
  EXPECT_FALSE(reader.FileExists("fehlt.xml"));
  name = "fehlt.xml";
  reader.LoadFile(name, data);
  EXPECT_TRUE(data.empty());

  reader.ReadALTItem(image.siteIds[0], data);
  EXPECT_EQ(Str(data), "Kapitel eins, andere Fassung");
  // No fall-back to the main file for a document without an alternate.
  reader.ReadALTItem(image.siteIds[1], data);
  EXPECT_TRUE(data.empty());

  // The book info at site id 0 has no line in the index, so both counts equal the number of
  // documents in the model.
  auto offsets = reader.AllDocumentOffsets();
  ASSERT_EQ(offsets->Count(), static_cast<int>(book.documents.size()));
  EXPECT_EQ(reader.AllDocumentLines().size(), book.documents.size());
  int32_t length = 0;
  bool compressed = false;
  // The header is read without the content; the length is that of the packed bytes in the file.
  ASSERT_TRUE(reader.ReadRecordHeader(image.siteIds[0], length, compressed));
  EXPECT_TRUE(compressed);
  EXPECT_GT(length, 0);
}

TEST(ContainerReader, BookWithoutAlternatesReadsTheNormalDocument) {
  TBookModel book;
  book.documents = {Doc("a.xml", "eins")};
  TContainerImage image;
  TQLBReader reader("mainbook", WriteBook(book, "plain", &image));
  ASSERT_TRUE(reader.OpenFiles());
  HBArray data;
  // Here the book has no alternate files at all, and the normal document answers. In a book that
  // has them, a document without an alternate gives nothing.
  reader.ReadALTItem(image.siteIds[0], data);
  EXPECT_EQ(Str(data), "eins");
}

TEST(ContainerReader, AlternateFilesServeWhenTheDataFileIsMissing) {
  TBookModel book = SampleBook();
  TContainerImage image;
  std::string path = WriteBook(book, "altonly", &image);
  // Opening then reports failure, yet the alternates have a data file and indexes of their own and
  // are still served, by site id and by name.
  std::remove((quilltest::TestFolder() + "altonly/QLB_mainbook.dat").c_str());
  TQLBReader reader("mainbook", path);
  EXPECT_FALSE(reader.OpenFiles());
  HBArray data;
  reader.ReadItem(image.siteIds[0], "", data);
  EXPECT_EQ(Str(data), "Kapitel eins, andere Fassung");
  std::string name = "kapitel.XML";
  reader.LoadFile(name, data);
  EXPECT_EQ(Str(data), "Kapitel eins, andere Fassung");
  // Document 1 has no alternate, so nothing is left to answer for it.
  reader.ReadItem(image.siteIds[1], "", data);
  EXPECT_TRUE(data.empty());
}

TEST(ContainerReader, LooseFileBySiteIdKeepsTheRecordsFlag) {
  // Hand-made: a record with length 0 at site id 1234 and its loose file.
  std::string folder = quilltest::SubFolder("loose");
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    // The 1234 zero bytes only push the record to offset 1234, which is its site id.
    HBArray dat(1234, 0);
    // The content is empty, but the flag in the header still tells whether the loose file is
    // packed.
    HBArray record = EncodeContainerRecord({}, compressed, true);
    dat.insert(dat.end(), record.begin(), record.end());
    quilltest::WriteFile(folder + "QLB_mainbook.dat", Str(dat));
    // The index writes the site id in hex, 0x4D2 = 1234, while the loose file's name has it in
    // decimal, padded to twelve digits.
    quilltest::WriteFile(folder + "QLB_mainbook.idx", "000004D2x.xml\n");
    quilltest::WriteFile(folder + "000000001234.qlx",
                         compressed ? Str(CompressPayload(std::string_view("lose"))) : std::string("lose"));
    TQLBReader reader("mainbook", folder + "mainbook");
    ASSERT_TRUE(reader.OpenFiles());
    HBArray data;
    reader.ReadItem(1234, "", data);
    EXPECT_EQ(Str(data), "lose");
  }
}

TEST(ContainerReader, NamesFromBookDataStayInTheBookFolder) {
  std::string folder = quilltest::SubFolder("confined");
  // The file really exists one level above the book folder, so an empty result below means that
  // the path was refused and not that nothing was there.
  quilltest::WriteFile(quilltest::TestFolder() + "geheim.xml", "secret");
  HBArray dat = EncodeContainerRecord({}, false, true);
  quilltest::WriteFile(folder + "QLB_mainbook.dat", Str(dat));
  quilltest::WriteFile(folder + "QLB_mainbook.idx", "00000000../geheim.xml\n");
  TQLBReader reader("mainbook", folder + "mainbook");
  ASSERT_TRUE(reader.OpenFiles());
  quilltest::LogCapture log;
  HBArray data;
  // The path comes in twice: here as the caller's name for a loose record, and in LoadFile through
  // a line of the index.
  reader.ReadItem(0, "mainbook/../geheim.xml", data);
  EXPECT_TRUE(data.empty());
  std::string name = "../geheim.xml";
  reader.LoadFile(name, data);
  EXPECT_TRUE(data.empty());
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines().back().find("../geheim.xml"), std::string::npos);
}

TEST(ContainerReader, DamagedRecordGivesUpWithOneLine) {
  std::string folder = quilltest::SubFolder("damaged");
  HBArray junk = Bytes("\x24\x07\x02\x20not a zlib stream");
  HBArray dat = EncodeContainerRecord(junk, true);
  HBArray tooLong = EncodeContainerRecord(Bytes("abc"), false);
  // The header now claims 255 bytes where 3 follow.
  tooLong[2] = 0xFF;  // length beyond the file
  dat.insert(dat.end(), tooLong.begin(), tooLong.end());
  quilltest::WriteFile(folder + "QLB_mainbook.dat", Str(dat));
  quilltest::WriteFile(folder + "QLB_mainbook.idx", "00000000a.xml\n");
  TQLBReader reader("kaputt", folder + "mainbook");
  ASSERT_TRUE(reader.OpenFiles());
  // The second record starts after the first one's header and its 21 bytes of junk, at 8 + 21 =
  // 29.
  for (int32_t siteId : {0, static_cast<int32_t>(junk.size() + 8)}) {
    quilltest::LogCapture log;
    // Filled beforehand, so that the check for empty shows the reader clearing what the caller had
    // in it.
    HBArray data{1, 2};
    reader.ReadItem(siteId, "", data);
    EXPECT_TRUE(data.empty());
    // A document that cannot be read is reported once, with its site id and the book's name;
    // LoadFile below reports the file name instead.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("document " + std::to_string(siteId) + " of book kaputt"), std::string::npos);
  }
  quilltest::LogCapture log;
  std::string name = "a.xml";
  HBArray data;
  reader.LoadFile(name, data);
  EXPECT_TRUE(data.empty());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("a.xml"), std::string::npos);
}

// A loose file named by the book: every pass of the read asks for the name once, so the
// questions count the passes.
TEST(ContainerReader, OnlyAReadThatMayPassIsTriedAgain) {
  struct Case {
    const char* what;
    std::string content;  // empty: a socket stands under the file's name, which cannot be opened
    int passes;
  } cases[] = {
      {"over the cap", Str(CompressPayload(std::string(64 * 1024, 'a'))), 1},
      {"bad stream", "\x24\x07\x02\x20not a zlib stream", 1},
      {"cut stream", Str(CompressPayload(std::string(4000, 'b'))).substr(0, 12), 1},
      {"unreadable", "", kMaxReadPasses},
  };
  const size_t cap = InflateCap();
  // At 16 KB the 64 KB of the first case go over the cap, while the 4000 bytes of the cut stream
  // stay under it and fail for being cut.
  SetInflateCap(16 * 1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string folder = quilltest::SubFolder(std::string("repeat ") + c.what);
    // An empty loose record with the compressed flag set, so the loose file is taken for a packed
    // stream.
    quilltest::WriteFile(folder + "QLB_mainbook.dat", Str(EncodeContainerRecord({}, true, true)));
    quilltest::WriteFile(folder + "QLB_mainbook.idx", "00000000lose.xml\n");
    if (c.content.empty()) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = folder + "lose.xml";
      // The socket is bound under its full path here, which has to fit into the address with room
      // for a NUL.
      ASSERT_LT(path.size(), sizeof address.sun_path);
      // copy writes no NUL; the zeroed address supplies it.
      path.copy(address.sun_path, path.size());
      const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      ::close(socket);
    } else {
      quilltest::WriteFile(folder + "lose.xml", c.content);
    }
    TQLBReader reader("mainbook", folder + "mainbook");
    ASSERT_TRUE(reader.OpenFiles());
    int asked = 0;
    // Counts the question and answers it in one expression, so asked equals the number of passes.
    reader.OnDocumentName = [&](TQLBReader&, int32_t, std::string& name) { ++asked, name = "lose.xml"; };
    quilltest::LogCapture log;
    HBArray data{1};
    reader.ReadItem(0, "", data);
    EXPECT_TRUE(data.empty());
    // Bad content would be as bad on a second read and gets one pass. A file that cannot be opened
    // may be free again soon, so it is tried up to kMaxReadPasses times.
    EXPECT_EQ(asked, c.passes);
    // Repeated passes still leave a single log line.
    EXPECT_EQ(log.Lines().size(), 1u);
  }
  SetInflateCap(cap);
}

TEST(ContainerReader, MissingDataAsksOnlyOnTheGuiThread) {
  std::string folder = quilltest::SubFolder("missing");
  TQLBReader reader("mainbook", folder + "mainbook");
  EXPECT_FALSE(reader.OpenFiles());
  int asked = 0;
  reader.OnDataMissing = [&](TQLBReader&, int reason, bool& retry) {
    EXPECT_EQ(reason, 1);
    // The medium arrives on the second question.
    if (++asked == 2) {
      TBookModel book;
      book.documents = {Doc("a.xml", "da")};
      WriteBookFiles(book, BuildContainer(book), folder);
    }
    // The answer is to try again both times. After the first question the folder is still empty,
    // so the reader asks once more, and the files written during that second question let
    // CheckOpen succeed.
    retry = true;
  };
  // A thread other than the main one gets a plain failure without a question. It is joined at
  // once, so asked is not read while the thread runs.
  std::thread([&] { EXPECT_FALSE(reader.CheckOpen()); }).join();
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(reader.CheckOpen());
  EXPECT_EQ(asked, 2);
  std::string name = "a.xml";
  HBArray data;
  reader.LoadFile(name, data);
  EXPECT_EQ(Str(data), "da");

  // Another medium with a newer data file is opened afresh.
  TBookModel other;
  other.title = "zweites Medium";
  other.documents = {Doc("a.xml", "neu")};
  // The pause gives the new data file a later time than the old one; written at once, the two
  // might not be told apart.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::remove((folder + "QLB_mainbook.dat").c_str());
  WriteBookFiles(other, BuildContainer(other), folder);
  // The earlier handler counts its calls and expects a first medium, so a plain one takes its
  // place.
  reader.OnDataMissing = [](TQLBReader&, int, bool& retry) { retry = true; };
  reader.LoadFile(name, data);
  EXPECT_EQ(Str(data), "neu");
}

TEST(ContainerReader, BasePathHoldsTheContainer) {
  TBookModel book;
  book.documents = {Doc("a.xml", "woanders")};
  std::string elsewhere = WriteBook(book, "base");
  std::string folder = quilltest::SubFolder("empty");
  TQLBReader reader("mainbook", folder + "mainbook");
  // The folder of the book path is empty, so the document can only come from BasePath, given here
  // without a trailing separator.
  reader.BasePath = quilltest::TestFolder() + "base";
  ASSERT_TRUE(reader.OpenFiles());
  std::string name = "a.xml";
  HBArray data;
  reader.LoadFile(name, data);
  EXPECT_EQ(Str(data), "woanders");
}

TEST(ContainerReader, UpdateDatabaseSplitsSiteIdsAtTheOlderSize) {
  std::string older = quilltest::SubFolder("older");
  std::string newer = quilltest::SubFolder("newer");
  // Pads with zeros up to the offset and appends the record there. Calls for one file must go in
  // rising order, since a file already longer than the offset would get the record at its end.
  auto put = [](HBArray& dat, size_t at, std::string_view text) {
    HBArray record = EncodeContainerRecord(Bytes(text), false);
    if (dat.size() < at) dat.resize(at, 0);
    dat.insert(dat.end(), record.begin(), record.end());
  };
  HBArray old, update;
  put(old, 0, "alt 0");
  put(old, 800, "alt 800");
  // The padded size is what counts: site ids from 1000 on belong to the newer file, at the site id
  // less 1000.
  old.resize(1000, 0);
  put(update, 0, "neu 0");
  // Offset 200 answers for site id 1000 + 200 = 1200, which the index below writes as 0x4B0.
  put(update, 200, "neu 1200");
  quilltest::WriteFile(older + "QLB_mainbook.dat", Str(old));
  quilltest::WriteFile(newer + "QLB_mainbook.dat", Str(update));
  quilltest::WriteFile(newer + "QLB_mainbook.idx", "000004B0neu.xml\n");
  TQLBReader reader("mainbook", newer + "mainbook");
  ASSERT_TRUE(reader.OpenFiles());
  reader.UseUpdateDatabase(plat::TFileStream::Open(older + "QLB_mainbook.dat"));
  HBArray data;
  // Site id 0 is the exception to the split: the book info comes from the newer file although 0 is
  // below 1000. 800 is found in the older one.
  for (auto [siteId, text] : {std::pair{1200, "neu 1200"}, {0, "neu 0"}, {800, "alt 800"}}) {
    reader.ReadItem(siteId, "", data);
    EXPECT_EQ(Str(data), text) << siteId;
  }
}

TEST(ContainerReader, PostingLists) {
  TBookModel book;
  book.documents = {Doc("a.xml", "a")};
  std::string path = WriteBook(book, "postings");
  std::string folder = quilltest::TestFolder() + "postings/";
  auto le32 = [](int32_t v) {
    std::string s(4, '\0');
    // The shift works on the unsigned value, so a negative number gives its two's complement
    // bytes, low byte first: -5 becomes FB FF FF FF.
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return s;
  };
  // Four bytes of padding put the list at offset 4. A negative number is no site id but a value
  // for the one after it, so -5, 17, 20 give 17 with 5 and 20 with 0.
  quilltest::WriteFile(folder + "QLB_mainbook_titel.dat", "pad!" + le32(-5) + le32(17) + le32(20));
  TQLBReader reader("mainbook", path);
  ASSERT_TRUE(reader.OpenFiles());

  // With offset -1 the last argument is the site id itself and not a count, so a word with one hit
  // needs no list in the file.
  auto single = reader.ReadSiteIDs("QLB_mainbook_titel.idx", -1, 1234);
  ASSERT_EQ(single->Count(), 1);
  EXPECT_EQ((*single)[0], "1234");
  EXPECT_EQ(single->Objects(0), 0);

  // The count covers the numbers stored, the negative one included: three numbers give two
  // entries.
  auto list = reader.ReadSiteIDs("QLB_mainbook_titel.idx", 4, 3);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ((*list)[0], "17");
  EXPECT_EQ(list->Objects(0), 5);
  EXPECT_EQ((*list)[1], "20");
  EXPECT_EQ(list->Objects(1), 0);

  quilltest::LogCapture log;
  // The file holds 3 numbers and not 1000; the list comes back empty instead of short.
  EXPECT_EQ(reader.ReadSiteIDs("QLB_mainbook_titel.idx", 4, 1000)->Count(), 0);
  // A name that leads out of the book folder gives an empty list as well.
  EXPECT_EQ(reader.ReadSiteIDs("../../titel.idx", 0, 1)->Count(), 0);
  EXPECT_FALSE(log.Lines().empty());
}

TEST(ContainerReader, PicturesByExtension) {
  TBookModel book = SampleBook();
  TQLBReader reader("mainbook", WriteBook(book, "pictures"));
  ASSERT_TRUE(reader.OpenFiles());

  auto gif = reader.LoadPicture("plan.gif.qlc");
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->Width(), 1);
  EXPECT_EQ(gif->Pixel(0, 0), 0x0000FFu);
  EXPECT_TRUE(gif->Transparent);
  EXPECT_EQ(gif->TransparentColor, 0xFFFFFFu);
  EXPECT_EQ(quilltest::ImageDepth(*gif), 24);

  // The part after the comma does not belong to the document's name. JPEG is lossy, so the size is
  // checked and not the colours.
  auto jpeg = reader.LoadPicture("bild.jpg,200");
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->Width(), 3);
  EXPECT_EQ(jpeg->Height(), 2);
  // Saved with 300 dpi but given as 96, and the BMP below likewise; of these three the TIFF alone
  // keeps its resolution.
  EXPECT_EQ(jpeg->HorizontalResolution, 96);

  auto tiff = reader.LoadPicture("scan.tiff");
  ASSERT_TRUE(tiff);
  EXPECT_EQ(tiff->Pixel(2, 1), 0xFF0000u);
  EXPECT_EQ(tiff->HorizontalResolution, 300);
  EXPECT_EQ(tiff->VerticalResolution, 300);

  auto bmp = reader.LoadPicture("karte.bmp");
  ASSERT_TRUE(bmp);
  // Red is in the high byte: the fill colour 0x12, 0x34, 0x56 reads as 0x123456.
  EXPECT_EQ(bmp->Pixel(0, 0), 0x123456u);
  EXPECT_EQ(bmp->HorizontalResolution, 96);

  // The document exists, but its extension is not that of a picture.
  EXPECT_FALSE(reader.LoadPicture("text.txt"));
  EXPECT_FALSE(reader.LoadPicture("fehlt.gif"));
  std::string text = "text.txt";
  HBArray notPicture = Bytes("kein Bild");
  // The format is chosen by the caller, so bytes that do not fit it must give no picture.
  EXPECT_FALSE(DecodePicture(notPicture, TPictureFormat::Gif));
  EXPECT_FALSE(DecodePicture(notPicture, TPictureFormat::Tiff));
}

TEST(ContainerReader, PictureBeyondTheAllocationLimitIsRefused) {
  // Decoded it takes 3000 * 3000 * 3 = 27 million bytes, above a limit of 10 megabytes and below
  // one of 256.
  QImage big(3000, 3000, QImage::Format_RGB888);
  big.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(big.save(&buffer, "BMP"));
  HBArray data(bytes.begin(), bytes.end());
  SetPictureAllocationLimit(10);
  std::string error;
  EXPECT_FALSE(DecodePicture(data, TPictureFormat::Bmp, &error));
  SetPictureAllocationLimit(256);
  // The same bytes decode under the wider limit, so the refusal came from the limit and not from
  // the data.
  EXPECT_TRUE(DecodePicture(data, TPictureFormat::Bmp));
}

TEST(ContainerWordIndexes, LookupsWithAndWithoutWildcards) {
  TBookModel book;
  book.documents = {Doc("a.xml", "a")};
  book.phon = {{"AB", "abt"}, {"ABC", "abend"}, {"AB", "abbe"}, {"AX", "axt"}, {"AB", "Abo"}, {"B", "bau"}};
  book.root = {{"haus", "haus\th\xE4user"}, {"baum", "baum"}};
  TQLBReader reader("mainbook", WriteBook(book, "words"));
  ASSERT_TRUE(reader.OpenFiles());

  // A multiset leaves the order of hits open but counts repeated ones, and a null list counts as
  // no hits.
  auto values = [](std::unique_ptr<TStringList> list) {
    std::multiset<std::string> out;
    for (int i = 0; list && i < list->Count(); ++i) out.insert((*list)[i]);
    return out;
  };
  using S = std::multiset<std::string>;
  EXPECT_EQ(values(reader.SearchPhonIDX("ab")), (S{"abt", "abbe", "Abo"}));
  // Of these masks ab* alone widens the search, to keys that begin with AB, and so adds abend.
  // *ab, a*b and *ab* find just what ab finds.
  EXPECT_EQ(values(reader.SearchPhonIDX("ab*")), (S{"abt", "abbe", "Abo", "abend"}));
  EXPECT_EQ(values(reader.SearchPhonIDX("*ab")), (S{"abt", "abbe", "Abo"}));
  EXPECT_EQ(values(reader.SearchPhonIDX("a*b")), (S{"abt", "abbe", "Abo"}));
  EXPECT_EQ(values(reader.SearchPhonIDX("*ab*")), (S{"abt", "abbe", "Abo"}));
  // An empty word finds all six entries.
  EXPECT_EQ(values(reader.SearchPhonIDX("")).size(), 6u);
  EXPECT_EQ(values(reader.SearchPhonIDX("q")), S{});
  // The book sets no words for this index, and the answer is null and not an empty list, so
  // callers have to test for it.
  EXPECT_EQ(reader.SearchRPhonIDX("ab"), nullptr);

  EXPECT_EQ(values(reader.SearchWordRootIDX("HAUS")), S{"haus\th\xE4user"});
  EXPECT_EQ(values(reader.SearchWordRootIDX("dach")), S{});
  // The book sets no word fragments either; here the word asked for comes back as its own hit.
  EXPECT_EQ(values(reader.SearchWordFragIDX("dach")), S{"dach"});
}

// A drive monitor that finds media in a folder standing in for the drives.
struct TFakeDrives : IDriveMonitor {
  TFakeDrives(std::string drive, TCheck check) : drive(std::move(drive)), check(std::move(check)) {}
  std::string Locate(const std::string& path, const std::string& label) override {
    located.push_back(path + "|" + label);
    // The paths are written with Windows separators, so the file name is cut off after the last
    // separator of either kind.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    std::string candidate = drive + name;
    // The file must have content and also pass the reader's own check before it counts as found.
    if (!quilltest::ReadFile(candidate).empty() && check(candidate)) return candidate;
    return {};
  }
  std::string drive;
  TCheck check;
  // Static because the reader makes its monitors through the factory and the test never holds one.
  // It keeps its entries between tests, hence the clear before use.
  static inline std::vector<std::string> located;
};

TEST(ContainerMedia, FilesOnOtherMedia) {
  std::string drive = quilltest::SubFolder("drive");
  TBookModel book;
  book.documents = {Doc("a.xml", "a")};
  TMediaListModel cd2;
  cd2.name = "cd2";
  // This path is a folder and the reader adds the name of the data file; the second medium's path
  // names the data file itself.
  cd2.path = "X:\\daten\\";
  cd2.title = "DISK2";
  cd2.dataFolder = drive;
  TMediaFile video;
  video.name = "film.mpg";
  video.content = Bytes("FILM");
  video.compressed = true;
  // The parameters stand between the fixed header and the data, so the reader has to skip them to
  // reach FILM.
  video.params = {"ab", "cd"};
  cd2.files = {video};
  TMediaListModel z;
  z.name = "Z_cd3";
  z.path = "Y:\\QLB_mainbook_CDDB_z_cd3.dat";
  z.title = "DISK3";
  z.dataFolder = drive;
  z.listBesideData = true;
  // The data file holds this record but the list beside it leaves it out, so loading nicht.mpg
  // below must give nothing.
  z.besideOmits = {"nicht.mpg"};
  TMediaFile ton, nicht;
  ton.name = "ton.wav";
  ton.content = Bytes("TON");
  nicht.name = "nicht.mpg";
  nicht.content = Bytes("NICHT");
  z.files = {ton, nicht};
  book.media = {cd2, z};
  std::string path = WriteBook(book, "media");

  SetDriveMonitorFactory([&](IDriveMonitor::TCheck check) { return std::make_unique<TFakeDrives>(drive, check); });
  TFakeDrives::located.clear();
  TQLBReader reader("mainbook", path);
  ASSERT_TRUE(reader.HasMediaLists());
  ASSERT_TRUE(reader.OpenFiles());
  std::string name = "film.mpg";
  HBArray data;
  reader.LoadFile(name, data);
  EXPECT_EQ(Str(data), "FILM");
  ASSERT_FALSE(TFakeDrives::located.empty());
  EXPECT_EQ(TFakeDrives::located[0], "X:\\daten\\QLB_mainbook_CDDB_cd2.dat|DISK2");

  name = "ton.wav";
  reader.LoadFile(name, data);
  EXPECT_EQ(Str(data), "TON");
  name = "nicht.mpg";
  reader.LoadFile(name, data);
  EXPECT_TRUE(data.empty());
  name = "nirgends.mpg";
  reader.LoadFile(name, data);
  EXPECT_TRUE(data.empty());
  // Loading searches the other media, but FileExists does not count what is only there.
  EXPECT_FALSE(reader.FileExists("film.mpg"));
  // The factory refers to the local drive string and must not outlive this test.
  SetDriveMonitorFactory(nullptr);
}

TEST(ContainerMedia, RecordParameters) {
  // H = 14 with a, b, NUL, NUL: one parameter; then the data.
  std::string folder = quilltest::SubFolder("params");
  // The 10 fixed bytes and the 4 after them make 14, where OK begins. The data are found by this
  // number; counting on from the end of "ab" and its NUL would start one byte early, at the second
  // NUL.
  quilltest::WriteFile(folder + "QLB_mainbook_CDDB_cd.dat", std::string("\x0E\0\0\0\x02\0\0\0\0\0ab\0\0OK", 16));
  quilltest::WriteFile(folder + "QLB_mainbook_CDDB_cd.idx", "00000000x.bin\n");
  quilltest::WriteFile(folder + "mainbook.cfg", "[CDDB]\r\ncd=1\r\n[cd]\r\npath=" + folder + "\r\n");
  // Eight zero bytes are the header of an empty record, enough for the main data file to open.
  quilltest::WriteFile(folder + "QLB_mainbook.dat", std::string(8, '\0'));
  quilltest::WriteFile(folder + "QLB_mainbook.idx", "00000000a.xml\n");
  TQLBReader reader("mainbook", folder + "mainbook");
  ASSERT_TRUE(reader.OpenFiles());
  std::string name = "x.bin";
  HBArray data;
  reader.LoadFile(name, data);
  EXPECT_EQ(Str(data), "OK");
}

struct TRecordingRemote : quilltest::TNullRemoteBook {
  std::vector<std::string> calls;
  std::string LoadFileAsString(const std::string& path) override { return calls.push_back("cfg " + path), ""; }
  HBArray QLB_LoadFileCached(const std::string& book, const std::string& name) override {
    calls.push_back("load " + book + " " + name);
    // One name has content, and it arrives packed, so the test sees whether the reader unpacks
    // what the remote side sends.
    return name == "p.gif.qlc" ? CompressPayload(kGif) : HBArray{};
  }
  HBArray QLB_ReadItemCached(const std::string& book, int32_t siteId) override {
    calls.push_back("item " + book + " " + std::to_string(siteId));
    return Bytes("remote");
  }
  HBArray QLB_ReadALTItem(const std::string& book, int32_t siteId) override {
    calls.push_back("alt " + std::to_string(siteId));
    return {};
  }
  std::unique_ptr<TStringList> QLB_ReadSiteIDs(const std::string&, const std::string& file, int32_t offset,
                                               int32_t count) override {
    calls.push_back("ids " + file + " " + std::to_string(offset) + " " + std::to_string(count));
    return nullptr;
  }
  // Shared by the four word searches, so the kind of search and the word are recorded as one text.
  std::unique_ptr<TStringList> Words(const std::string& what) {
    calls.push_back(what);
    return std::make_unique<TStringList>();
  }
  std::unique_ptr<TStringList> QLB_SearchPhonIDX(const std::string&, const std::string& w) override {
    return Words("phon " + w);
  }
  std::unique_ptr<TStringList> QLB_SearchRPhonIDX(const std::string&, const std::string& w) override {
    return Words("rphon " + w);
  }
  std::unique_ptr<TStringList> QLB_SearchWordRootIDX(const std::string&, const std::string& w) override {
    return Words("root " + w);
  }
  std::unique_ptr<TStringList> QLB_SearchWordFragIDX(const std::string&, const std::string& w) override {
    return Words("frag " + w);
  }
};

TEST(ContainerReader, RemoteBookForwardsEveryCall) {
  TRecordingRemote remote;
  // The path leads to a folder that is not there, so whatever is read has come through the remote
  // object.
  TQLBReader reader("fern", quilltest::TestFolder() + "nowhere/mainbook", "server", 4711);
  reader.SetRemote(&remote);
  EXPECT_TRUE(reader.OpenFiles());
  HBArray data;
  reader.ReadItem(42, "", data);
  EXPECT_EQ(Str(data), "remote");
  reader.ReadALTItem(43, data);
  std::string name = "p.gif.qlc";
  reader.LoadFile(name, data);
  EXPECT_EQ(name, "p.gif");
  EXPECT_EQ(Str(data), kGif);
  // There is no remote call for this question: the reader loads the file and takes empty content
  // as not there, as the recorded "load fern q.xml" shows.
  EXPECT_FALSE(reader.FileExists("q.xml"));
  // The remote object returns null here and the reader turns it into an empty list.
  EXPECT_EQ(reader.ReadSiteIDs("i.idx", 8, 2)->Count(), 0);
  reader.SearchPhonIDX("a");
  reader.SearchRPhonIDX("b");
  reader.SearchWordRootIDX("c");
  reader.SearchWordFragIDX("d");
  // The exact list also shows what is not sent: opening the book leaves no entry.
  EXPECT_EQ(remote.calls, (std::vector<std::string>{"item fern 42", "alt 43", "load fern p.gif.qlc", "load fern q.xml",
                                                    "ids i.idx 8 2", "phon a", "rphon b", "root c", "frag d"}));
}

// Random byte flips in every file of a written book: whatever the reader makes of them,
// it returns and does not crash.
TEST(ContainerReader, SurvivesFlippedBytes) {
  TBookModel book = SampleBook();
  book.phon = {{"AB", "abt"}, {"AC", "act"}};
  book.root = {{"haus", "haus"}};
  TContainerImage image;
  std::string path = WriteBook(book, "flips", &image);
  std::string folder = quilltest::TestFolder() + "flips/";
  const char* files[] = {"QLB_mainbook.dat",     "QLB_mainbook.idx",      "QLB_mainbook_ALT.dat",
                         "QLB_mainbook_ALT.idx", "QLB_mainbook_ALT2.idx", "QLB_mainbook_Phon.idx",
                         "QLB_mainbook_Root.idx"};
  std::map<std::string, std::string> originals;
  // The intact bytes are kept in memory, so each round damages a fresh copy and the harm does not
  // pile up.
  for (const char* file : files) originals[file] = quilltest::ReadFile(folder + file);
  // A fixed seed repeats the same damage in each run, so a crash can be reproduced.
  TRandom random(20261214);
  quilltest::LogCapture log;
  for (int round = 0; round < 150; ++round) {
    for (const char* file : files) {
      std::string bytes = originals[file];
      for (uint64_t n = random.Below(6); n > 0 && !bytes.empty(); --n) {
        bytes[random.Below(bytes.size())] = static_cast<char>(random.Below(256));
      }
      // About one file in ten is also cut short. The + 1 lets it keep its full length and leaves a
      // valid range when it is empty.
      if (random.Below(10) == 0) bytes.resize(random.Below(bytes.size() + 1));
      quilltest::WriteFile(folder + file, bytes);
    }
    TQLBReader reader("mainbook", path);
    // The result is not checked: damaged files may open or not, and the calls below must return in
    // both cases.
    reader.OpenFiles();
    HBArray data;
    // The site ids come from the intact image, so they point at records whose headers may now be
    // wrong.
    for (int32_t siteId : image.siteIds) {
      reader.ReadItem(siteId, "mainbook/x.xml", data);
      reader.ReadALTItem(siteId, data);
    }
    for (const TDocumentModel& document : book.documents) {
      std::string name = document.name;
      reader.LoadFile(name, data);
      reader.LoadPicture(document.name);
    }
    reader.AllDocumentOffsets();
    reader.SearchPhonIDX("a*");
    reader.SearchWordRootIDX("haus");
  }
}

}  // namespace

// The site ids read in pieces are those of the lines AllDocumentLines splits: line ends of
// every kind, empty and short lines, no hex, a last line without its end, and lines that
// cross the border of the 1 MB pieces (their head or their end on either side).
TEST(ContainerReader, SiteIdsAgreeWithTheDocumentLines) {
  TBookModel book = SampleBook();
  TContainerImage image;
  const std::string path = WriteBook(book, "siteids", &image);
  const std::string idx = quilltest::TestFolder() + "siteids/QLB_mainbook.idx";
  const std::string original = quilltest::ReadFile(idx);
  // Builds a text in which the given line starts exactly at offset before.
  const auto across = [](size_t before, const std::string& line) {
    std::string text;
    while (text.size() + 20 < before) text += "0000ABCDname.xml\r\n";
    // The filler lines have 18 bytes and stop at least 3 bytes short, so at least one x is left
    // and the subtraction cannot go below zero. For 65532, 3640 lines make 65520 bytes, and ten x
    // with CR and LF fill the rest.
    text += std::string(before - text.size() - 2, 'x') + "\r\n";
    return text + line;
  };
  const size_t piece = size_t{1} << 16;  // the reader's piece
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"as written", original},
      {"line ends", "0000000Aa.xml\n0000000B\r\r\n\n\r0000000Cc.xml\r0000000Dd"},
      {"short and odd", "1F\n\nzz000001q\nFFFFFFFFneg\n0000000e\n"},
      {"empty", ""},
      {"head across", across(piece - 4, "00012345across.xml\r\n0000FFFFnext.xml")},
      {"CR at the border", across(piece - 8, "00012345\r\n00000010x")},
      {"LF after the border", across(piece - 9, "00012345\r\n0000000Fy")},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    quilltest::WriteFile(idx, text);
    TQLBReader reader("mainbook", path);
    reader.OpenFiles();
    std::vector<int32_t> expected;
    // The first eight characters of a line are its number; shorter and empty lines go in as they
    // are, so both ways must agree on them too.
    for (const std::string& line : reader.AllDocumentLines()) expected.push_back(Hex8ToInt(line.substr(0, 8)));
    std::vector<int32_t> ids;
    EXPECT_TRUE(reader.ForEachDocumentSiteId([&ids](int32_t id) { ids.push_back(id); }));
    EXPECT_EQ(ids, expected);
    // Two empty lists would agree without proving anything, so only the empty file may give one.
    if (std::string(name) != "empty") {
      EXPECT_FALSE(expected.empty());
    }
  }
}
