/*
 * Exercises loading, unpacking and saving pictures, and resolving picture names within a set of
 * root folders. Most fixtures go through Put, which writes them below the program folder and
 * returns the converted path that the loader takes. Since that folder is shared between the tests,
 * a file left by one can be seen by another, and the fixture names have to stay distinct. Expected
 * refusals are a null or false result; some cases also count the log lines behind them.
 */
#include "library/bookfiles/picturefiles.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/picture_fixtures.h"
#include "support/test_support.h"

using plat::AnsiUpperCase;

namespace {

using quilltest::AsString;
using quilltest::CornerPattern;
using quilltest::SavedImage;

std::string Program() { return plat::IncludeTrailingDelimiter(plat::ProgramFolder()); }

// The GIF fixtures come from EncodePicture, so a broken encoder shows up in the loading tests too.
// EXPECT_TRUE does not stop the test: after a failure the caller goes on with whatever bytes were
// written.
std::vector<uint8_t> Gif(QImage image) {
  TQLBitmap bitmap;
  bitmap.Private().image = image.convertToFormat(QImage::Format_RGB888);
  std::vector<uint8_t> out;
  EXPECT_TRUE(EncodePicture(bitmap, TPictureFormat::Gif, out));
  return out;
}

// Writes bytes below the program folder and gives the Windows-1252 path.
std::string Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
  std::string native = Program() + relative;
  // Cuts at the last slash, so "p/a.png" creates the folder p, while a bare name leaves just the
  // program folder.
  plat::CreateFolders(native.substr(0, native.rfind('/')));
  quilltest::WriteFile(native, AsString(bytes));
  return plat::FromNativePath(native);
}

// Each case pairs a file with the size and resolution expected after loading. The TIFF is saved
// with 200 and must keep it. The WMF shows the scaling to 96: 300 * 96 / 144 = 200 wide and 150 *
// 96 / 144 = 100 high.
TEST(PictureFiles, EveryFormatLoadsFromItsFile) {
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    int width, height, dpi;
  } cases[] = {
      {"p/a.png", SavedImage(CornerPattern(6, 4), "PNG"), 6, 4, 96},
      {"p/a.bmp", SavedImage(CornerPattern(6, 4), "BMP"), 6, 4, 96},
      {"p/a.tiff", SavedImage(CornerPattern(6, 4), "TIFF", 200), 6, 4, 200},
      {"p/a.gif", Gif(CornerPattern(6, 4)), 6, 4, 96},
      {"p/a.jfif", SavedImage(CornerPattern(16, 8), "JPEG"), 16, 8, 96},
      {"p/a.ico", SavedImage(CornerPattern(16, 16), "ICO"), 16, 16, 96},
      {"p/a.emf", quilltest::RectangleEmf(5, 2, {0, 0, 4, 4}, 0), 20, 8, 96},
      {"p/a.wmf", quilltest::RectangleWmf(300, 150, 144, {0, 0, 4, 4}, 0), 200, 100, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = Put(c.file, c.bytes);
    auto bitmap = LoadPicture(path);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Width(), c.width);
    EXPECT_EQ(bitmap->Height(), c.height);
    // Whatever depth the file format stores, the loaded picture has 24 bits per pixel.
    EXPECT_EQ(quilltest::ImageDepth(*bitmap), 24);
    EXPECT_EQ(bitmap->HorizontalResolution, c.dpi);
    // Relative names are taken from the program folder, in any case.
    EXPECT_TRUE(LoadPicture(AnsiUpperCase(c.file)));
  }
}

TEST(PictureFiles, BareNamesFallBackToTheImagesFolder) {
  Put("Images/logo.gif", Gif(CornerPattern(3, 2)));
  auto logo = LoadPicture("logo.gif");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->Width(), 3);
  EXPECT_EQ(logo->Pixel(0, 0), 0xFF0000u);
  // Only a bare name falls back to Images. A name with a folder part is not reduced to its last
  // part, although Images/logo.gif exists.
  EXPECT_FALSE(LoadPicture("missing/logo.gif"));
  EXPECT_FALSE(LoadPicture("nothing.gif"));
  EXPECT_FALSE(LoadPicture("../program/Images/logo.gif"));
  EXPECT_FALSE(LoadPicture(""));
}

TEST(PictureFiles, CompressedFilesDecodeByTheirInnerExtension) {
  std::vector<uint8_t> jpeg = SavedImage(CornerPattern(16, 8), "JPEG");
  std::string jpegQlc = Put("bild.jpeg.qlc", publisher::CompressPayload(jpeg));
  auto bitmap = LoadPicture(jpegQlc);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->Width(), 16);

  // Both extensions are in capitals here, so neither the outer nor the inner one may be compared
  // by case.
  std::string gifQlc = Put("plan.GIF.QLC", publisher::CompressPayload(Gif(CornerPattern(2, 2))));
  EXPECT_TRUE(LoadPicture(gifQlc));
  // Inside ".qlc" only GIF, JPEG, metafiles and BMP are pictures.
  EXPECT_FALSE(LoadPicture(Put("bild.png.qlc", publisher::CompressPayload(SavedImage(CornerPattern(2, 2), "PNG")))));
  EXPECT_TRUE(LoadPicture(Put("karte.bmp.qlc", publisher::CompressPayload(SavedImage(CornerPattern(2, 2), "BMP")))));

  // LoadCompressedFile stops after unpacking: it returns the JPEG file's own bytes, not a decoded
  // picture, with the stream at its start.
  auto stream = LoadCompressedFile(jpegQlc);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Position(), 0);
  EXPECT_EQ(stream->Bytes(), jpeg);
  EXPECT_FALSE(LoadCompressedFile(Put("leer.qlc", {})));
  EXPECT_FALSE(LoadCompressedFile(plat::FromNativePath(Program() + "fehlt.qlc")));
  std::vector<uint8_t> packed = publisher::CompressPayload(jpeg);
  // Half of a valid payload starts correctly and then breaks off, so the failure comes from the
  // missing rest.
  packed.resize(packed.size() / 2);
  quilltest::LogCapture log;
  EXPECT_FALSE(LoadCompressedFile(Put("halb.qlc", packed)));
  EXPECT_FALSE(LoadPicture(Put("halb.gif.qlc", packed)));
}

TEST(PictureFiles, UndecodableFilesGiveNothingAndALogLine) {
  // Warnings reach the status line only while their log file is on.
  InitLogFiles(quilltest::TestFolder() + "Quillarium7q7.log", true);
  for (const char* name : {"kaputt.gif", "kaputt.jpg", "kaputt.png", "kaputt.emf", "kaputt.wmf"}) {
    // A new capture for each file keeps the count below at one line per failed load.
    quilltest::LogCapture log;
    EXPECT_FALSE(LoadPicture(Put(name, {'n', 'o', 'p', 'e'}))) << name;
    ASSERT_EQ(log.Lines().size(), 1u) << name;
    EXPECT_NE(log.Lines()[0].find(name), std::string::npos);
  }
  // Undoes InitLogFiles, whose setting would otherwise carry over into later tests in the same
  // process.
  ResetLogStateForTests();
}

TEST(PictureFiles, SaveWritesTheFormatTheNameAsks) {
  TQLBitmap picture;
  picture.Private().image = CornerPattern(5, 3).convertToFormat(QImage::Format_RGB888);
  struct Case {
    std::string name, nameAfter;
    bool written;
    const char* magic;
  } cases[] = {
      {"x.bmp", "x.bmp", true, "BM"},
      {"x.GIF", "x.GIF", true, "GIF"},
      {"x.jpe", "x.jpe", true, "\xFF\xD8"},
      {"x.jpeg.qlc", "x.jpeg", true, "\xFF\xD8"},
      {"x.png", "x.png", false, ""},
      {"x.png.QLC", "x.png", false, ""},
      {"x", "x", false, ""},
  };
  // The reference is not const because SavePictureToStream rewrites the name: a final ".qlc" is
  // removed in either case, even when the format is then refused, as "x.png.QLC" becoming "x.png"
  // shows.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream;
    EXPECT_EQ(SavePictureToStream(c.name, &picture, &stream), c.written);
    EXPECT_EQ(c.name, c.nameAfter);
    EXPECT_EQ(stream.Position(), 0);
    if (!c.written) {
      EXPECT_EQ(stream.Size(), 0);
      continue;
    }
    // For "x.jpeg.qlc" the magic is that of a plain JPEG, so the stream holds the picture unpacked
    // although the name asked for ".qlc".
    std::string magic = c.magic;
    ASSERT_GE(stream.Bytes().size(), magic.size());
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().begin() + static_cast<long>(magic.size())), magic);
    auto back = DecodeNamedPicture(stream.Bytes(), c.nameAfter);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width(), 5);
  }
  std::string name = "x.bmp";
  TMemoryStream stream;
  EXPECT_FALSE(SavePictureToStream(name, nullptr, &stream));
  EXPECT_FALSE(SavePictureToStream(name, &picture, nullptr));
  // A bitmap without an image makes the encoding throw. The exception must end inside
  // SavePictureToStream, as one log line and a false result.
  TQLBitmap empty;
  quilltest::LogCapture log;
  EXPECT_FALSE(SavePictureToStream(name, &empty, &stream));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("Exception in SavePictureToStream:"), std::string::npos);
}

TEST(PictureFiles, DocumentNamesResolveOnlyInsideTheirRoots) {
  Put("Symbols/alpha.gif", Gif(CornerPattern(2, 2)));
  Put("Layout/img/knopf.gif", Gif(CornerPattern(2, 2)));
  // This file really exists, so the cases naming it fail because it lies outside both roots, not
  // because it is missing.
  Put("secret.gif", Gif(CornerPattern(2, 2)));
  std::vector<std::string> roots{"Symbols\\", plat::FromNativePath(Program() + "Layout/img/")};
  struct Case {
    const char* name;
    const char* found;  // below the program folder; "" for none
  } cases[] = {
      {"symbols\\alpha.gif", "Symbols/alpha.gif"},
      {"SYMBOLS/ALPHA.GIF", "Symbols/alpha.gif"},
      {"alpha.gif", "Symbols/alpha.gif"},
      {"knopf.gif", "Layout/img/knopf.gif"},
      {"secret.gif", ""},
      {"symbols\\..\\secret.gif", ""},
      {"..\\secret.gif", ""},
      {"Layout/img/../../secret.gif", ""},
      {"/etc/passwd", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> path = ConfinedPicturePath(c.name, roots);
    if (*c.found) {
      ASSERT_TRUE(path) << c.name;
      EXPECT_EQ(*path, Program() + c.found) << c.name;
    } else {
      EXPECT_FALSE(path) << c.name << " -> " << path.value_or("");
    }
  }
  // An absolute path is accepted when it lies in a root, and the result takes the spelling on
  // disk: symbols/Alpha.gif comes back as Symbols/alpha.gif.
  std::string absolute = plat::FromNativePath(Program() + "symbols/Alpha.gif");
  EXPECT_EQ(ConfinedPicturePath(absolute, roots).value_or(""), Program() + "Symbols/alpha.gif");
}

}  // namespace
