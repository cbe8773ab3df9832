/*
 * Writes small pictures as a symbol database below the program folder and looks them up by name,
 * as raw bytes or as bitmaps. The publisher's writer and the database reader are checked against
 * each other, and one test builds the index and data files by hand to reach records the writer
 * would not produce. Where the database is absent or cannot give a symbol, the lookup turns to
 * picture files on disk, and then just to certain folders. The tests work in the same program
 * folder, so each puts its files there before it creates its reader.
 */
#include "library/bookfiles/symboldb.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap_qt.h"
#include "publisher/writers.h"
#include "support/picture_fixtures.h"
#include "support/test_support.h"

namespace {

using publisher::TSymbolModel;
using quilltest::AsString;
using quilltest::CornerPattern;
using quilltest::SavedImage;

std::string Program() { return plat::IncludeTrailingDelimiter(plat::ProgramFolder()); }

std::vector<uint8_t> Gif(int width, int height) {
  TQLBitmap bitmap;
  bitmap.Private().image = CornerPattern(width, height).convertToFormat(QImage::Format_RGB888);
  std::vector<uint8_t> out;
  // The fatal ASSERT macros need a function returning void, so a failed encoding is reported here
  // and the function goes on.
  EXPECT_TRUE(EncodePicture(bitmap, TPictureFormat::Gif, out));
  return out;
}

void Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
  std::string native = Program() + relative;
  // The folders must exist before the file is written; for "Layout/img/knopf.gif" the cut at the
  // last slash leaves the path down to "img".
  plat::CreateFolders(native.substr(0, native.rfind('/')));
  quilltest::WriteFile(native, AsString(bytes));
}

// The five pictures differ in size, so a mixed-up lookup shows in width or height. The gamma entry
// is handed over already compressed, and the last entry can be found but not decoded.
std::vector<TSymbolModel> Symbols() {
  return {
      {"alpha.gif", Gif(3, 2), false},
      {"beta.jpeg", SavedImage(CornerPattern(16, 8), "JPEG"), true},
      {"gamma.gif.qlc", publisher::CompressPayload(Gif(5, 4)), false},
      {"delta.png", SavedImage(CornerPattern(7, 3), "PNG"), true},
      {"\xC4rger.bmp", SavedImage(CornerPattern(2, 6), "BMP"), false},
      {"kaputt.gif", {'k', 'a', 'p', 'u', 't', 't'}, false},
  };
}

void WriteDatabase() {
  std::string error;
  // A failed ASSERT leaves just this function; the calling test runs on.
  ASSERT_TRUE(publisher::WriteSymbolDatabase(Symbols(), Program() + "Symbols/", &error)) << error;
}

TEST(SymbolDatabase, PicturesComeFromTheDatabaseByName) {
  WriteDatabase();
  TSymbolsDB db("Symbols\\");
  ASSERT_TRUE(db.IsOpen());
  struct Case {
    const char* name;
    int width, height;
  } cases[] = {
      {"symbols/alpha.gif,12", 3, 2}, {"ALPHA.GIF", 3, 2}, {"beta.jpeg", 16, 8},
      {"gamma.gif.qlc", 5, 4},        {"delta.png", 7, 3}, {"\xC4rger.bmp", 2, 6},
      {"\xE4RGER.BMP", 2, 6},
  };
  // The folder part and the ",12" are dropped before the lookup, and case is ignored, also for the
  // umlaut: 0xC4 and 0xE4 are its upper and lower case in the Windows ANSI code page.
  for (const Case& c : cases) {
    auto bitmap = db.LoadPicture(c.name);
    ASSERT_TRUE(bitmap) << c.name;
    EXPECT_EQ(bitmap->Width(), c.width) << c.name;
    EXPECT_EQ(bitmap->Height(), c.height) << c.name;
    // Depth and resolution come out the same for each stored format, even for GIF, which stores
    // palette indexes.
    EXPECT_EQ(quilltest::ImageDepth(*bitmap), 24);
    EXPECT_EQ(bitmap->HorizontalResolution, 96);
  }
  // The whole path as the renderer builds it: only the file name is looked up.
  EXPECT_TRUE(db.LoadPicture(plat::FromNativePath(Program()) + "Symbols\\alpha.gif"));
  EXPECT_FALSE(db.LoadPicture("omega.gif"));
  // The name is in the database, but its bytes are no picture, so decoding fails and no bitmap
  // comes back.
  EXPECT_FALSE(db.LoadPicture("kaputt.gif"));
}

TEST(SymbolDatabase, ReadSymbolGivesTheStoredBytesDecompressed) {
  WriteDatabase();
  TSymbolsDB db("Symbols");
  std::vector<TSymbolModel> symbols = Symbols();
  HBArray data;
  db.ReadSymbol("beta.jpeg", data);
  EXPECT_EQ(data, symbols[1].content);
  // The entry was stored compressed under this name and comes back as the plain GIF.
  db.ReadSymbol("GAMMA.GIF.QLC", data);
  EXPECT_EQ(data, Gif(5, 4));
  // The array still holds the previous symbol, so the empty result shows that a miss clears it.
  db.ReadSymbol("omega.gif", data);
  EXPECT_TRUE(data.empty());
}

TEST(SymbolDatabase, DamagedRecordsGiveNoBytes) {
  // Called for the folder it creates; the empty index is overwritten below.
  Put("Symbols/qlsdb.idx", {});
  // An index line is eight hex digits of offset with the name straight after them. The records lie
  // at 0, 16 and 32; the last offset is far beyond the 44 bytes of data.
  std::string idx = "00000000eins.gif\n00000010zwei.gif\n00000020drei.gif\n7FFFFFF0vier.gif\n";
  quilltest::WriteFile(Program() + "Symbols/qlsdb.idx", idx);
  HBArray dat = {0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0};  // eins: length beyond the file
  // Padding brings the next record to offset 16, where the index expects it. The length stands low
  // byte first in bytes 2 to 5 of a record, so FE FF FF FF reads as -2.
  dat.resize(16);
  HBArray zwei = {0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0};  // zwei: negative length
  dat.insert(dat.end(), zwei.begin(), zwei.end());
  dat.resize(32);
  HBArray drei = {0, 0, 4, 0, 0, 0, 1, 0, 'x', 'y', 'z', 'w'};  // drei: flagged, not a payload
  dat.insert(dat.end(), drei.begin(), drei.end());
  quilltest::WriteFile(Program() + "Symbols/qlsdb.dat", AsString(dat));
  TSymbolsDB db("Symbols");
  for (const char* name : {"eins.gif", "zwei.gif", "drei.gif", "vier.gif"}) {
    // Starts with one byte, so that an untouched array would be noticed.
    HBArray data{1};
    db.ReadSymbol(name, data);
    EXPECT_TRUE(data.empty()) << name;
    EXPECT_FALSE(db.LoadPicture(name)) << name;
  }
  // The file on disk stands in for a symbol the database cannot give.
  Put("Symbols/drei.gif", Gif(4, 4));
  auto bitmap = db.LoadPicture("drei.gif");
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->Width(), 4);
}

TEST(SymbolDatabase, WithoutTheDatabaseNamesComeFromTheDiskInsideTheAllowedFolders) {
  Put("Symbols/alpha.gif", Gif(3, 3));
  Put("Images/logo.gif", Gif(2, 1));
  Put("Layout/img/knopf.gif", Gif(6, 1));
  // This file does exist, one level above Symbols. Getting nothing for its three spellings below
  // therefore means the folder is not allowed, not that the file is missing.
  Put("secret.gif", Gif(1, 1));
  // A global setting that adds a folder to the search; without it knopf.gif would not be found.
  LayoutImageDir = plat::FromNativePath(Program() + "Layout/img/");
  TSymbolsDB db("Symbols\\");
  EXPECT_FALSE(db.IsOpen());
  struct Case {
    const char* name;
    int width;  // 0: nothing
  } cases[] = {
      {"symbols/alpha.gif,12", 3},    {"alpha.gif", 3},     {"logo.gif", 2},      {"knopf.gif", 6}, {"secret.gif", 0},
      {"symbols\\..\\secret.gif", 0}, {"../secret.gif", 0}, {"/etc/hostname", 0}, {"omega.gif", 0},
  };
  for (const Case& c : cases) {
    auto bitmap = db.LoadPicture(c.name);
    if (c.width == 0) {
      EXPECT_FALSE(bitmap) << c.name;
    } else {
      ASSERT_TRUE(bitmap) << c.name;
      EXPECT_EQ(bitmap->Width(), c.width) << c.name;
    }
  }
  // Reset, because the setting outlives this test and would let later lookups find pictures there.
  LayoutImageDir.clear();
}

TEST(SymbolDatabase, PublicationWritesItsSymbols) {
  publisher::TPublicationModel model;
  model.symbols = Symbols();
  std::string error;
  ASSERT_TRUE(publisher::WritePublication(model, Program(), &error)) << error;
  EXPECT_TRUE(plat::FileExists(Program() + "Symbols/qlsdb.idx"));
  TSymbolsDB db("Symbols");
  EXPECT_TRUE(db.LoadPicture("alpha.gif"));

  // Lookups ignore case, so this name clashes with "alpha.gif" and the writer must refuse the
  // list.
  model.symbols.push_back({"ALPHA.gif", Gif(1, 1), false});
  EXPECT_FALSE(publisher::WriteSymbolDatabase(model.symbols, Program() + "Other/", &error));
  EXPECT_NE(error.find("twice"), std::string::npos);
}

}  // namespace
