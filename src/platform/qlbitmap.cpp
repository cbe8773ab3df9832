/*
 * Decodes picture files into 24-bit RGB bitmaps, encodes them as GIF, JPEG or BMP, and edits or
 * scales them in memory. DecodePicture sends metafiles through an SVG converter and RenderSvg, and
 * the raster formats to ReadImage, which tries a direct copy for plain BMP data before Qt's
 * reader. EncodePicture first makes an RGB888 copy, so the encoders can rely on one pixel layout.
 * Decoders report failure as a null pointer with a reason, encoders as false, and an encoder that
 * fails has appended nothing to the output. The shared state is the allocation limit and the codec
 * tables, each filled once on first use.
 */
#include "platform/qlbitmap.h"

#include <QTransform>

#include <dlfcn.h>
#include <gif_lib.h>
#include <jpeglib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include "platform/qlbitmap_qt.h"

namespace {

// In megabytes. Atomic, so that one thread may change it while another decodes.
std::atomic<int> allocationLimit{256};

// The libraries of the formats Qt does not write or read (GIF and JPEG written with their
// resolution, Windows and enhanced metafiles) load with the first picture that needs them:
// the start needs none. Each table holds the library's routines by their own names; null
// when the library or one of them is missing.
#define QUILL_GIF_ROUTINES(X)                                                                                  \
  X(EGifOpen) X(GifErrorString) X(EGifSetGifVersion) X(GifMakeMapObject) X(EGifPutScreenDesc)                  \
  X(EGifGCBToExtension) X(EGifPutExtension) X(EGifPutImageDesc) X(EGifPutLine) X(GifFreeMapObject)             \
  X(EGifCloseFile)
#define QUILL_JPEG_ROUTINES(X)                                                                                 \
  X(jpeg_std_error) X(jpeg_CreateCompress) X(jpeg_mem_dest) X(jpeg_set_defaults) X(jpeg_set_quality)           \
  X(jpeg_start_compress) X(jpeg_write_scanlines) X(jpeg_finish_compress) X(jpeg_destroy_compress)
#define QUILL_WMF_ROUTINES(X)                                                                                  \
  X(wmf_svg_function) X(wmf_api_create) X(wmf_api_destroy) X(wmf_mem_open) X(wmf_scan) X(wmf_display_size)     \
  X(wmf_play) X(wmf_stream_create) X(wmf_stream_destroy)
#define QUILL_EMF_ROUTINES(X) X(emf2svg)

// decltype takes the routine's type from the library's header without referring to the symbol, so
// the program needs no link against the library.
#define QUILL_ROUTINE_FIELD(name) decltype(&::name) name = nullptr;
// Expands inside the loader's lambda, so its return leaves the lambda with null at the first
// routine not found. A table that is handed out therefore has no null field.
#define QUILL_ROUTINE_BIND(name) \
  if (!(table.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)))) return nullptr;
// Makes a struct of routine pointers and a Load function for it. The static pointer is initialised
// once, even with several threads calling, and a failed load is remembered too: later calls return
// null without trying again. RTLD_NOW makes unresolved symbols fail here instead of at a later
// call, and RTLD_LOCAL keeps the library's symbols from serving other libraries. The handle is
// never closed, because the table points into the library for the rest of the run.
#define QUILL_CODEC_LIBRARY(Type, Routines, soname)                            \
  struct Type {                                                                \
    Routines(QUILL_ROUTINE_FIELD)                                              \
  };                                                                           \
  const Type* Load##Type() {                                                   \
    static const Type* const loaded = []() -> const Type* {                    \
      static Type table;                                                       \
      void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);                   \
      if (!library) return nullptr;                                            \
      Routines(QUILL_ROUTINE_BIND) return &table;                              \
    }();                                                                       \
    return loaded;                                                             \
  }

// Defines TGifLibrary and LoadTGifLibrary; the next three lines do the same for their libraries.
// Callers must test the returned pointer for null before using a routine.
QUILL_CODEC_LIBRARY(TGifLibrary, QUILL_GIF_ROUTINES, QUILL_GIF_SONAME)
QUILL_CODEC_LIBRARY(TJpegLibrary, QUILL_JPEG_ROUTINES, QUILL_JPEG_SONAME)
QUILL_CODEC_LIBRARY(TWmfLibrary, QUILL_WMF_ROUTINES, QUILL_WMF_SONAME)
QUILL_CODEC_LIBRARY(TEmfLibrary, QUILL_EMF_ROUTINES, QUILL_EMF2SVG_SONAME)

int DotsPerInch(int dotsPerMeter) {
  // Files without a resolution give zero here and get the default 96. Otherwise 11811 dots per
  // metre times 0.0254 is 299.9994, which rounding turns into 300; truncation would give 299.
  if (dotsPerMeter <= 0) return 96;
  return static_cast<int>(std::lround(dotsPerMeter * 0.0254));
}

// Gives the name Qt uses to choose its reader. The metafile formats have none, as DecodePicture
// handles them before it asks for a name.
const char* FormatName(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::Gif: return "gif";
    case TPictureFormat::Jpeg: return "jpeg";
    case TPictureFormat::Tiff: return "tiff";
    case TPictureFormat::Bmp: return "bmp";
    case TPictureFormat::Png: return "png";
    case TPictureFormat::Icon: return "ico";
    case TPictureFormat::Wmf:
    case TPictureFormat::Emf: break;
  }
  return "";
}

// The transparent colour of a GIF: the global colour table's entry named by the first
// graphic control extension. Qt keeps only the alpha channel of it.
bool GifTransparentColor(std::span<const uint8_t> gif, uint32_t& color) {
  // The 13 bytes are the signature and the screen descriptor. The top bit of byte 10 says that a
  // global colour table follows; without one there is no entry to look up.
  if (gif.size() < 13 || !(gif[10] & 0x80)) return false;
  // The low three bits hold the table size as a power of two, less one: a value of 7 gives 3 << 8
  // = 768 bytes, which is 256 colours of three bytes.
  size_t tableSize = size_t{3} << ((gif[10] & 7) + 1);
  size_t table = 13;
  size_t at = table + tableSize;
  // Walks the extension blocks between the colour table and the first image. Any other block type
  // ends the search, so a control extension of a later frame is not considered.
  while (at + 1 < gif.size() && gif[at] == 0x21) {
    uint8_t label = gif[at + 1];
    at += 2;
    // An extension's data comes in sub-blocks, each led by its length, and a zero length ends the
    // list. The bound on at stops the walk in a truncated file.
    while (at < gif.size() && gif[at] != 0) {
      size_t length = gif[at];
      if (label == 0xF9 && length == 4 && at + 4 < gif.size()) {
        // The lowest flag bit says whether the transparent index is in use. The first control
        // block decides, so the search ends here even when the answer is no.
        if (!(gif[at + 1] & 1)) return false;
        size_t entry = table + size_t{3} * gif[at + 4];
        // The index may lie beyond a small table. With 4 colours the table is 12 bytes long, and
        // index 4 would read the bytes after it as a colour.
        if (entry + 3 > table + tableSize || entry + 3 > gif.size()) return false;
        // Table entries are stored red, green, blue, and the result is 0xRRGGBB. On every false
        // return color is left as the caller set it.
        color = static_cast<uint32_t>(gif[entry]) << 16 | static_cast<uint32_t>(gif[entry + 1]) << 8 | gif[entry + 2];
        return true;
      }
      at += length + 1;
    }
    // Steps over the zero that ends the sub-blocks, to the start of the next block.
    ++at;
  }
  return false;
}

}  // namespace

// The constructor and destructor are defined here because the header only declares TPrivate, and
// unique_ptr needs the complete type to delete it.
TQLBitmap::TQLBitmap() : d_(std::make_unique<TPrivate>()) {}
TQLBitmap::~TQLBitmap() = default;

int TQLBitmap::Width() const { return d_->image.width(); }
int TQLBitmap::Height() const { return d_->image.height(); }
bool TQLBitmap::Empty() const { return d_->image.isNull(); }

uint32_t TQLBitmap::Pixel(int x, int y) const {
  // QImage's pixel call needs coordinates inside the image, and an empty image has none, so this
  // check also covers an empty bitmap.
  if (!d_->image.valid(x, y)) return 0;
  return d_->image.pixel(x, y) & 0xFFFFFFu;
}

// Values below 1 become 1, because Qt's image reader takes a limit of 0 as no limit at all.
void SetPictureAllocationLimit(int megabytes) { allocationLimit = megabytes > 0 ? megabytes : 1; }
int PictureAllocationLimit() { return allocationLimit; }

namespace {

// Lets a decoder store its reason and return null in one statement; error may be null.
std::unique_ptr<TQLBitmap> Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return nullptr;
}

// Whether an image of that size would pass the allocation limit at 32 bits a pixel.
bool WithinLimit(qint64 width, qint64 height) {
  // Divided, not multiplied: a metafile's header can name sizes whose product overflows.
  const qint64 pixels = qint64{PictureAllocationLimit()} * 1024 * 1024 / 4;
  // The whole-number division gives the same answer as comparing the product. At 256 megabytes
  // pixels is 67108864, so a height of 8192 allows a width of up to 8192. Zero and negative sizes
  // fail first, which also keeps the divisor positive.
  return width > 0 && height > 0 && width <= pixels / height;
}

// Gives decoded pictures their common form, RGB888 without alpha. The resolution stays at the
// bitmap's default of 96 dpi unless the caller sets it afterwards.
std::unique_ptr<TQLBitmap> FromImage(const QImage& image, std::string* error) {
  auto bitmap = std::make_unique<TQLBitmap>();
  bitmap->Private().image = image.convertToFormat(QImage::Format_RGB888);
  if (bitmap->Private().image.isNull()) return Fail(error, "cannot convert the picture");
  return bitmap;
}

// An uncompressed 24-bit Windows bitmap, the kind of the layouts' button strips, its rows
// copied straight into the picture: the image reader's way through a device and a second
// pixel format cost as much as all the rest of building a button. Null for any other kind,
// and for a file that lacks part of what it names: the image reader then has its say.
std::unique_ptr<TQLBitmap> ReadPlainBitmap(std::span<const uint8_t> bytes) {
  // 54 bytes are the 14-byte file header plus the shortest accepted information header, so the
  // fixed offsets read below all lie inside the data.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
  // Fields are put together byte by byte, as the file is little-endian and its 32-bit fields do
  // not lie on four-byte boundaries.
  auto u16 = [&](size_t at) { return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  const uint32_t headerSize = u32(14);
  // The information header and its later versions; the core and OS/2 forms go to the reader.
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
    return nullptr;
  const uint64_t offset = u32(10);
  // Pixel data that starts inside the headers is left to the image reader. A gap after them, such
  // as an unused palette, is allowed and skipped by the offset.
  if (offset < 14 + uint64_t{headerSize}) return nullptr;
  const auto width = static_cast<int32_t>(u32(18));
  const auto height = static_cast<int32_t>(u32(22));
  // One plane, 24 bits a pixel, no compression.
  if (u16(26) != 1 || u16(28) != 24 || u32(30) != 0) return nullptr;
  // A negative height marks rows stored from the top down. INT32_MIN is refused because its
  // positive counterpart, 2147483648, does not fit the int that QImage takes.
  if (width <= 0 || height == 0 || height == INT32_MIN) return nullptr;
  const bool topDown = height < 0;
  const int64_t rows = topDown ? -int64_t{height} : height;
  if (!WithinLimit(width, rows)) return nullptr;
  // File rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) with
  // the low two bits cleared gives 16.
  const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * 3 + 3) & ~uint64_t{3};
  // The offset is compared first, so that the subtraction cannot wrap around. The last row must be
  // present with its padding, or the image reader gets the file.
  if (offset > bytes.size() || stride * static_cast<uint64_t>(rows) > bytes.size() - offset) return nullptr;
  QImage image(width, static_cast<int>(rows), QImage::Format_RGB888);
  if (image.isNull()) return nullptr;
  for (int64_t y = 0; y < rows; ++y) {
    // The usual bitmap stores its bottom row first: of 3 rows, picture row 0 comes from file row
    // 2. Starting each row afresh from its stride also skips the padding.
    const uint8_t* from = bytes.data() + offset + stride * static_cast<uint64_t>(topDown ? y : rows - 1 - y);
    uchar* to = image.scanLine(static_cast<int>(y));
    for (int32_t x = 0; x < width; ++x, from += 3, to += 3) {
      // The file holds blue, green, red; RGB888 wants red first.
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  auto bitmap = std::make_unique<TQLBitmap>();
  bitmap->Private().image = std::move(image);
  return bitmap;
}

// Decodes a raster picture with the reader named by format, which must be in lower case. The
// resolution is taken from the file only when withResolution is set; otherwise the bitmap keeps 96
// dpi.
std::unique_ptr<TQLBitmap> ReadImage(std::span<const uint8_t> bytes, const QByteArray& format, bool withResolution,
                                     std::string* error) {
  // The direct way does not read the resolution, so it is open only to callers that do not ask for
  // it. A null from it is no error yet, just a reason to go on to Qt's reader.
  if (format == "bmp" && !withResolution)
    if (std::unique_ptr<TQLBitmap> plain = ReadPlainBitmap(bytes)) return plain;
  // The reader works on a copy-free view; the data outlives the reader.
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  // QBuffer holds a pointer to data, so data must be declared first and outlive it.
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  // This setting is global to Qt, so the current limit is applied again before every read.
  QImageReader::setAllocationLimit(allocationLimit);
  QImageReader reader(&buffer, format);
  // The type is known: asking every image plug-in whether it reads the bytes would load
  // them all, and the reader for the type is the one they would agree on.
  reader.setAutoDetectImageFormat(false);
  // Pixels come as stored; an orientation noted in the file's metadata is not applied.
  reader.setAutoTransform(false);
  QImage image;
  if (!reader.read(&image) || image.isNull()) return Fail(error, reader.errorString().toStdString());
  std::unique_ptr<TQLBitmap> bitmap = FromImage(image, error);
  if (bitmap && withResolution) {
    bitmap->HorizontalResolution = DotsPerInch(image.dotsPerMeterX());
    bitmap->VerticalResolution = DotsPerInch(image.dotsPerMeterY());
  }
  return bitmap;
}

std::unique_ptr<TQLBitmap> RenderSvg(const QByteArray& svg, qint64 width, qint64 height, std::string* error);

// An enhanced metafile turned into SVG and drawn at its own size (its frame in device
// units) on white.
std::unique_ptr<TQLBitmap> ReadEnhancedMetafile(std::span<const uint8_t> bytes, std::string* error) {
  // The header record: type 1, the frame in 0.01 mm at 24..39, the device size in pixels
  // and millimetres at 72..87.
  auto le32 = [&](size_t at) {
    // The top byte is shifted as unsigned, since a value of 128 or more would run into the sign
    // bit of an int. The final cast brings back negative frame coordinates.
    return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24);
  };
  // The length is tested first, because the two reads that follow depend on it.
  if (bytes.size() < 88 || le32(0) != 1 || le32(40) != 0x464D4520) return Fail(error, "no enhanced metafile");
  // Converted to double before subtracting, so that extreme frame edges cannot overflow 32 bits.
  // Dividing by 100 turns hundredths of a millimetre into millimetres.
  double frameWidth = (double(le32(32)) - le32(24)) / 100.0;
  double frameHeight = (double(le32(36)) - le32(28)) / 100.0;
  // The horizontal scale of the device serves both directions. A device 1920 pixels and 480 mm
  // wide gives 4 pixels per mm, so a frame 100 mm wide becomes 400 pixels. Without usable device
  // sizes, 96 dpi is assumed.
  double pixelsPerMm = le32(80) > 0 && le32(72) > 0 ? double(le32(72)) / le32(80) : 96 / 25.4;
  qint64 width = std::llround(frameWidth * pixelsPerMm);
  qint64 height = std::llround(frameHeight * pixelsPerMm);
  // Also refuses empty and reversed frames, whose width or height is zero or negative, before the
  // library is loaded.
  if (!WithinLimit(width, height)) return Fail(error, "metafile size out of range");

  const TEmfLibrary* emf = LoadTEmfLibrary();
  if (!emf) return Fail(error, "metafile reader not available");
  generatorOptions options{};
  options.svgDelimiter = true;
  options.imgWidth = static_cast<double>(width);
  options.imgHeight = static_cast<double>(height);
  // The converter takes a pointer to non-const data, so it gets a copy and the caller's bytes stay
  // untouched.
  std::vector<char> input(bytes.begin(), bytes.end());
  char* svg = nullptr;
  size_t svgLength = 0;
  int ok = emf->emf2svg(input.data(), input.size(), &svg, &svgLength, &options);
  // Takes charge of the converter's buffer before the result is checked, so it is freed on failure
  // as well. RenderSvg works on a QByteArray with its own copy of the text.
  std::unique_ptr<char, decltype(&std::free)> svgOwner(svg, &std::free);
  if (!ok || !svg) return Fail(error, "metafile not readable");
  return RenderSvg(QByteArray(svg, static_cast<qsizetype>(svgLength)), width, height, error);
}

// Draws SVG text stretched to exactly width by height. The callers test the size with WithinLimit
// first, as nothing here does.
std::unique_ptr<TQLBitmap> RenderSvg(const QByteArray& svg, qint64 width, qint64 height, std::string* error) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return Fail(error, "metafile not readable");
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB888);
  // A new QImage holds undefined pixels, and RGB888 has no transparency, so whatever the drawing
  // leaves bare must be given a colour first.
  image.fill(Qt::white);
  QPainter painter(&image);
  renderer.render(&painter);
  // Finishes the drawing before the image is read for conversion.
  painter.end();
  return FromImage(image, error);
}

// A Windows metafile played into SVG and drawn at its own size (the placeable header's
// box at its units per inch, else its extent at 96 dpi) on white.
std::unique_ptr<TQLBitmap> ReadWindowsMetafile(std::span<const uint8_t> bytes, std::string* error) {
  // The reader allocates what the header claims for the largest record; a header that
  // claims more than the file holds is refused before it can.
  const bool placeable =
      bytes.size() >= 4 && bytes[0] == 0xD7 && bytes[1] == 0xCD && bytes[2] == 0xC6 && bytes[3] == 0x9A;
  // A placeable metafile puts 22 bytes ahead of the standard header, which is 18 bytes long. The
  // offsets from header onwards therefore fit both kinds.
  const size_t header = placeable ? 22 : 0;
  if (bytes.size() < header + 18) return Fail(error, "no Windows metafile");
  const uint64_t largestRecord = uint64_t{bytes[header + 12]} | uint64_t{bytes[header + 13]} << 8 |
                                 uint64_t{bytes[header + 14]} << 16 | uint64_t{bytes[header + 15]} << 24;
  // The record size counts 16-bit words, hence the doubling: a claim of 50000 words needs a file
  // of at least 100000 bytes. The 64-bit type keeps the doubling from overflowing.
  if (largestRecord * 2 > bytes.size()) return Fail(error, "metafile header out of range");

  const TWmfLibrary* wmf = LoadTWmfLibrary();
  if (!wmf) return Fail(error, "metafile reader not available");
  wmfAPI_Options options{};
  options.function = wmf->wmf_svg_function;
  wmfAPI* api = nullptr;
  const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  if (wmf->wmf_api_create(&api, flags, &options) != wmf_E_None) {
    // Creation can fail after the object was made, so it is destroyed here if there is one.
    if (api) wmf->wmf_api_destroy(api);
    return Fail(error, "metafile reader not available");
  }
  // The reader keeps a pointer to the data while it plays.
  std::vector<unsigned char> input(bytes.begin(), bytes.end());
  QByteArray svg;
  unsigned int width = 0, height = 0;
  wmfD_Rect box{};
  // The steps must run in this order: open, scan for the box, ask for the size, then play. Each
  // runs only if the one before succeeded, so result keeps the first failure.
  wmf_error_t result = wmf->wmf_mem_open(api, input.data(), static_cast<long>(input.size()));
  if (result == wmf_E_None) result = wmf->wmf_scan(api, 0, &box);
  if (result == wmf_E_None) result = wmf->wmf_display_size(api, &width, &height, 96, 96);
  // The scan gives the box of what is drawn; a placeable metafile names its own box, which
  // the device measures in points.
  if (result == wmf_E_None && placeable) {
    auto le16 = [&](size_t at) { return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8); };
    // Units per inch are unsigned, unlike the box edges: a value above 32767 would otherwise turn
    // negative and fail the test below.
    double inch = static_cast<uint16_t>(le16(14));
    if (inch > 0 && le16(10) > le16(6) && le16(12) > le16(8)) {
      box.TL.x = 0;
      box.TL.y = 0;
      // There are 72 points to the inch: a box 2880 units wide at 1440 units per inch is 2 inches,
      // or 144 points. The box is moved to start at zero.
      box.BR.x = static_cast<float>((le16(10) - le16(6)) * 72.0 / inch);
      box.BR.y = static_cast<float>((le16(12) - le16(8)) * 72.0 / inch);
    }
  }
  bool sized = result == wmf_E_None && WithinLimit(width, height);
  if (sized) {
    wmf_svg_t* device = WMF_SVG_GetData(api);
    // Playing writes its SVG into this stream, so it is set up before wmf_play. Destroying the
    // stream afterwards hands over the collected text, and is done even when playing failed.
    device->out = wmf->wmf_stream_create(api, nullptr);
    device->Description = const_cast<char*>("");
    device->bbox = box;
    device->width = width;
    device->height = height;
    result = wmf->wmf_play(api, 0, &box);
    char* text = nullptr;
    unsigned long length = 0;
    if (device->out) wmf->wmf_stream_destroy(api, device->out, &text, &length);
    // The text belongs to the reader's memory, freed with it.
    if (result == wmf_E_None && text) svg = QByteArray(text, static_cast<qsizetype>(length));
  }
  // By now svg holds its own copy of the text, so the reader and its memory can go before the
  // drawing starts.
  wmf->wmf_api_destroy(api);
  // When sized is false but result shows no error, the size was what failed; any other result
  // means that a reading step did.
  if (!sized) return Fail(error, result == wmf_E_None ? "metafile size out of range" : "metafile not readable");
  if (svg.isEmpty()) return Fail(error, "metafile not readable");
  return RenderSvg(svg, width, height, error);
}

}  // namespace

// Checks the length once for all formats, then picks the decoder. Only TIFF passes on the file's
// own resolution.
std::unique_ptr<TQLBitmap> DecodePicture(std::span<const uint8_t> bytes, TPictureFormat format, std::string* error) {
  if (bytes.empty()) return Fail(error, "no data");
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Fail(error, "too large");
  if (format == TPictureFormat::Emf) return ReadEnhancedMetafile(bytes, error);
  if (format == TPictureFormat::Wmf) return ReadWindowsMetafile(bytes, error);
  // JPEG, BMP and PNG keep the 96 dpi of the book's pictures. A GIF has no resolution:
  // what the reader reports is its own default.
  bool withResolution = format == TPictureFormat::Tiff;
  std::unique_ptr<TQLBitmap> bitmap = ReadImage(bytes, FormatName(format), withResolution, error);
  // The decoded bitmap has lost its alpha channel, so the transparent colour is looked up in the
  // file's bytes. If none is found, TransparentColor keeps its 0 and Transparent is false.
  if (bitmap && format == TPictureFormat::Gif)
    bitmap->Transparent = GifTransparentColor(bytes, bitmap->TransparentColor);
  return bitmap;
}

std::unique_ptr<TQLBitmap> DecodePictureByExtension(std::span<const uint8_t> bytes, std::string_view extension,
                                                    std::string* error) {
  // ".TIF", "tif" and "Tif" all become "tif"; one leading dot is removed.
  QByteArray format = QByteArray(extension.data(), static_cast<qsizetype>(extension.size())).toLower();
  if (format.startsWith('.')) format.remove(0, 1);
  // Formats that DecodePicture treats specially go through it: GIF for its transparent colour,
  // TIFF for its resolution, metafiles for their converters. JPEG's several extensions are brought
  // to one format name there.
  if (format == "gif") return DecodePicture(bytes, TPictureFormat::Gif, error);
  if (format == "jpg" || format == "jpeg" || format == "jpe" || format == "jfif")
    return DecodePicture(bytes, TPictureFormat::Jpeg, error);
  if (format == "tif" || format == "tiff") return DecodePicture(bytes, TPictureFormat::Tiff, error);
  if (format == "emf") return DecodePicture(bytes, TPictureFormat::Emf, error);
  if (format == "wmf") return DecodePicture(bytes, TPictureFormat::Wmf, error);
  if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format))
    return Fail(error, "no reader for " + format.toStdString());
  // Repeats DecodePicture's length checks, since the extensions that get this far go straight to
  // ReadImage. They always come out at 96 dpi.
  if (bytes.empty()) return Fail(error, "no data");
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Fail(error, "too large");
  return ReadImage(bytes, format, false, error);
}

std::unique_ptr<TQLBitmap> RenderSvgPicture(std::span<const uint8_t> bytes, int scale, std::string* error) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return Fail(error, "no SVG picture");
  const QByteArray svg(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  // A first parse just finds the natural size, and RenderSvg parses the text again to draw it. A
  // size that is not positive is refused below.
  const QSize size = QSvgRenderer(svg).defaultSize();
  // Clamped before it is used, so the resolution matches the scale really drawn: 100 by 50 at
  // scale 3 becomes 300 by 150 pixels at 288 dpi.
  scale = std::clamp(scale, 1, 16);
  const qint64 width = qint64{size.width()} * scale, height = qint64{size.height()} * scale;
  if (!WithinLimit(width, height)) return Fail(error, "SVG picture size out of range");
  std::unique_ptr<TQLBitmap> bitmap = RenderSvg(svg, width, height, error);
  if (bitmap) bitmap->HorizontalResolution = bitmap->VerticalResolution = 96 * scale;
  return bitmap;
}

namespace {

// The GIF library calls this for its output; UserData is the vector given to EGifOpen. Returning
// the full length reports that everything was written.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Writes a GIF with one image and a global colour table. The output collects in a local vector and
// goes to out only after the file has closed without error.
bool EncodeGif(const TQLBitmap& picture, std::vector<uint8_t>& out, std::string& error) {
  // Qt picks the palette: the exact colours when there are at most 256, else a dithered cube.
  QImage indexed = picture.Private().image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  QList<QRgb> table = indexed.colorTable();
  if (indexed.isNull() || table.isEmpty()) {
    error = "cannot reduce the colours";
    return false;
  }
  // A GIF colour table has a power of two entries, at least 2. Five colours give 3 bits and 8
  // entries, and the 3 unused ones stay zero, which is black.
  int bits = 1;
  while ((1 << bits) < table.size()) ++bits;
  std::vector<GifColorType> colours(size_t{1} << bits);
  for (qsizetype i = 0; i < table.size(); ++i)
    colours[static_cast<size_t>(i)] = {static_cast<GifByteType>(qRed(table[i])),
                                       static_cast<GifByteType>(qGreen(table[i])),
                                       static_cast<GifByteType>(qBlue(table[i]))};
  // Stays -1 when no palette entry has exactly the transparent colour, for instance after
  // dithering; the GIF is then written without transparency. The top byte is masked off because
  // the table's entries carry alpha there.
  int transparentIndex = -1;
  if (picture.Transparent) {
    for (qsizetype i = 0; i < table.size(); ++i) {
      if ((table[i] & 0xFFFFFFu) == (picture.TransparentColor & 0xFFFFFFu)) {
        transparentIndex = static_cast<int>(i);
        break;
      }
    }
  }

  const TGifLibrary* lib = LoadTGifLibrary();
  if (!lib) {
    error = "GIF library not available";
    return false;
  }
  std::vector<uint8_t> bytes;
  int code = 0;
  GifFileType* gif = lib->EGifOpen(&bytes, WriteToVector, &code);
  if (!gif) {
    error = lib->GifErrorString(code);
    return false;
  }
  // The version goes into the header, which the screen descriptor writes.
  lib->EGifSetGifVersion(gif, transparentIndex >= 0);
  ColorMapObject* map = lib->GifMakeMapObject(1 << bits, colours.data());
  bool ok = map && lib->EGifPutScreenDesc(gif, indexed.width(), indexed.height(), bits, 0, map) == GIF_OK;
  if (ok && transparentIndex >= 0) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.TransparentColor = transparentIndex;
    GifByteType extension[4];
    lib->EGifGCBToExtension(&control, extension);
    // The control extension applies to the image that follows it, so it must come before the image
    // descriptor.
    ok = lib->EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
  }
  // The null colour map makes the image use the global table written with the screen descriptor.
  ok = ok && lib->EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < indexed.height(); ++y)
    ok = lib->EGifPutLine(gif, const_cast<GifByteType*>(indexed.constScanLine(y)), indexed.width()) == GIF_OK;
  // Read before the close, which frees the structure that holds the error.
  if (!ok) error = lib->GifErrorString(gif->Error);
  lib->GifFreeMapObject(map);
  int closeError = 0;
  // The close stands first in the condition, so it runs after a failure too and releases the
  // encoder. Its own error is reported only if no earlier step failed.
  if (lib->EGifCloseFile(gif, &closeError) != GIF_OK && ok) {
    error = lib->GifErrorString(closeError);
    ok = false;
  }
  if (ok) out.insert(out.end(), bytes.begin(), bytes.end());
  return ok;
}

// The manager must stay the first member: JpegErrorExit gets a pointer to it and casts that to the
// whole structure.
struct TJpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The JPEG library requires that its error handler does not return, so control goes back to the
// setjmp in EncodeJpeg. The text is formatted before the jump, while the library's state is still
// intact.
void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

// Reads three bytes a pixel straight from the image, so it must be RGB888, as EncodePicture
// ensures.
bool EncodeJpeg(const TQLBitmap& picture, int quality, std::vector<uint8_t>& out, std::string& error) {
  const QImage& image = picture.Private().image;
  const TJpegLibrary* lib = LoadTJpegLibrary();
  if (!lib) {
    error = "JPEG library not available";
    return false;
  }
  jpeg_compress_struct info{};
  TJpegError jerr{};
  // The handler is installed before the compressor is created, since creation itself can report an
  // error through it.
  info.err = lib->jpeg_std_error(&jerr.manager);
  jerr.manager.error_exit = JpegErrorExit;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Nothing with a destructor lives between setjmp and the library calls.
  if (setjmp(jerr.jump)) {
    lib->jpeg_destroy_compress(&info);
    std::free(buffer);
    error = jerr.message;
    return false;
  }
  lib->jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof info);
  lib->jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width());
  info.image_height = static_cast<JDIMENSION>(image.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Chooses its defaults from in_color_space, so that must be set already. It also resets the
  // quality and density, which is why those follow it.
  lib->jpeg_set_defaults(&info);
  // Any other value, including EncodePicture's default of 0, leaves the library's own quality.
  if (quality >= 1 && quality <= 100) lib->jpeg_set_quality(&info, quality, TRUE);
  // Unit 1 means dots per inch. The densities are 16-bit fields, so larger values are clamped
  // rather than cut to their low bits.
  info.density_unit = 1;
  info.X_density = static_cast<UINT16>(std::clamp(picture.HorizontalResolution, 1, 65535));
  info.Y_density = static_cast<UINT16>(std::clamp(picture.VerticalResolution, 1, 65535));
  lib->jpeg_start_compress(&info, TRUE);
  // The library advances next_scanline itself as it takes each row, so the loop needs no counter
  // of its own.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(info.next_scanline)));
    lib->jpeg_write_scanlines(&info, &row, 1);
  }
  lib->jpeg_finish_compress(&info);
  lib->jpeg_destroy_compress(&info);
  // The size is final only once jpeg_finish_compress has flushed the last data. The buffer comes
  // from the library's malloc, hence the free below.
  out.insert(out.end(), buffer, buffer + size);
  std::free(buffer);
  return true;
}

bool EncodeWithQt(const TQLBitmap& picture, const char* format, std::vector<uint8_t>& out, std::string& error) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImage image = picture.Private().image;
  // The reverse of DotsPerInch: 96 / 0.0254 is 3779.5, rounded to 3780, which reads back as 96.
  // Setting it detaches this copy, so the picture itself does not change.
  image.setDotsPerMeterX(static_cast<int>(std::lround(picture.HorizontalResolution / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(picture.VerticalResolution / 0.0254)));
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) {
    error = writer.errorString().toStdString();
    return false;
  }
  out.insert(out.end(), data.begin(), data.end());
  return true;
}

}  // namespace

// Empty pictures and formats without an encoder fail with a reason. On success *error is left as
// it was.
bool EncodePicture(const TQLBitmap& picture, TPictureFormat format, std::vector<uint8_t>& out, std::string* error,
                   int jpegQuality) {
  std::string reason;
  bool ok = false;
  if (picture.Empty()) {
    reason = "no picture";
  } else {
    // Encoders see 24-bit pixels in red, green, blue order whatever the bitmap holds.
    TQLBitmap rgb;
    rgb.Private().image = picture.Private().image.convertToFormat(QImage::Format_RGB888);
    rgb.HorizontalResolution = picture.HorizontalResolution;
    rgb.VerticalResolution = picture.VerticalResolution;
    rgb.Transparent = picture.Transparent;
    rgb.TransparentColor = picture.TransparentColor;
    switch (format) {
      case TPictureFormat::Gif: ok = EncodeGif(rgb, out, reason); break;
      case TPictureFormat::Jpeg: ok = EncodeJpeg(rgb, jpegQuality, out, reason); break;
      case TPictureFormat::Bmp: ok = EncodeWithQt(rgb, "bmp", out, reason); break;
      default: reason = "no encoder for this format"; break;
    }
  }
  if (!ok && error) *error = reason;
  return ok;
}

void InvertBitmap(TQLBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  QImage& image = bitmap->Private().image;
  if (image.format() != QImage::Format_RGB888) image = image.convertToFormat(QImage::Format_RGB888);
  // Counts the pixel bytes without the padding that QImage adds at the end of a row.
  const qsizetype rowBytes = qsizetype{image.width()} * 3;
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    // Flipping all bits gives 255 minus the value, so 200 becomes 55, and inverting twice restores
    // the picture.
    for (qsizetype i = 0; i < rowBytes; ++i) row[i] = static_cast<uchar>(~row[i]);
  }
}

std::unique_ptr<TQLBitmap> CopyBitmap(const TQLBitmap& bitmap) {
  auto copy = std::make_unique<TQLBitmap>();
  // A deep copy of the pixels, so neither bitmap shares memory with the other.
  copy->Private().image = bitmap.Private().image.copy();
  copy->HorizontalResolution = bitmap.HorizontalResolution;
  copy->VerticalResolution = bitmap.VerticalResolution;
  copy->Transparent = bitmap.Transparent;
  copy->TransparentColor = bitmap.TransparentColor;
  return copy;
}

std::unique_ptr<TQLBitmap> NewBitmap(int width, int height, uint32_t rgb) {
  if (width < 1 || height < 1) return nullptr;
  // Counts the three bytes a pixel of RGB888, not the four that WithinLimit assumes for decoding.
  // At 256 megabytes this allows 89478485 pixels.
  if (static_cast<int64_t>(width) * height * 3 > static_cast<int64_t>(PictureAllocationLimit()) * 1024 * 1024)
    return nullptr;
  auto bitmap = std::make_unique<TQLBitmap>();
  QImage image(width, height, QImage::Format_RGB888);
  if (image.isNull()) return nullptr;
  image.fill(QColor::fromRgb(rgb));
  bitmap->Private().image = std::move(image);
  return bitmap;
}

std::unique_ptr<TQLBitmap> RotatedBitmap(const TQLBitmap& bitmap, int degrees) {
  auto copy = CopyBitmap(bitmap);
  // A positive angle turns clockwise because the y axis points down. At 90 and 270 degrees width
  // and height change places: 30 by 20 becomes 20 by 30.
  if (degrees == 90 || degrees == 180 || degrees == 270)
    copy->Private().image = bitmap.Private().image.transformed(QTransform().rotate(degrees));
  return copy;
}

std::unique_ptr<TQLBitmap> StretchBitmap(const TQLBitmap& bitmap, int width, int height) {
  if (width < 1 || height < 1 || bitmap.Empty()) return nullptr;
  auto copy = CopyBitmap(bitmap);
  // Nearest-pixel scaling creates no mixed colours, so pixels of the transparent colour still
  // match it exactly.
  copy->Private().image = bitmap.Private().image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return copy;
}

std::unique_ptr<TQLBitmap> StretchBitmapPart(const TQLBitmap& bitmap, int width, int height, int left, int top,
                                             int partWidth, int partHeight) {
  // The sums are made in 64 bits, as left + partWidth could overflow an int and slip past the
  // comparison.
  if (width < 1 || height < 1 || bitmap.Empty() || partWidth < 1 || partHeight < 1 || left < 0 || top < 0 ||
      int64_t{left} + partWidth > width || int64_t{top} + partHeight > height)
    return nullptr;
  // Pictures are 24-bit; anything else is sampled as 24 or 32 bits.
  QImage source = bitmap.Private().image;
  // Pixels are copied as whole bytes into an image without a colour table, so palette and
  // low-depth pictures are converted first. Alpha is kept where there is some.
  if (source.depth() < 24 || source.colorCount() > 0)
    source = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB888);
  QImage part(partWidth, partHeight, source.format());
  if (part.isNull()) return nullptr;
  const int bytes = source.depth() / 8;
  // The source pixel under the centre of each target pixel, as the nearest-pixel scaling
  // of the whole picture picks it.
  const int64_t sw = source.width();
  const int64_t sh = source.height();
  std::vector<int> columns(static_cast<size_t>(partWidth));
  // The centre of target column t is (2t + 1) / 2, scaled by sw / width. With 4 source columns
  // stretched to 10, column 3 takes 7 * 4 / 20 = 1 and column 9 takes 19 * 4 / 20 = 3, still
  // inside the source. The columns are worked out once, as they are the same for every row.
  for (int x = 0; x < partWidth; ++x)
    columns[static_cast<size_t>(x)] = static_cast<int>(((2 * int64_t{left + x} + 1) * sw) / (2 * int64_t{width}));
  for (int y = 0; y < partHeight; ++y) {
    const int sy = static_cast<int>(((2 * int64_t{top + y} + 1) * sh) / (2 * int64_t{height}));
    const uchar* from = source.constScanLine(sy);
    uchar* to = part.scanLine(y);
    for (int x = 0; x < partWidth; ++x, to += bytes)
      std::memcpy(to, from + static_cast<ptrdiff_t>(columns[static_cast<size_t>(x)]) * bytes, static_cast<size_t>(bytes));
  }
  // Built by hand rather than with CopyBitmap, which would copy the whole source image just to
  // have it replaced.
  auto copy = std::make_unique<TQLBitmap>();
  copy->Private().image = std::move(part);
  copy->HorizontalResolution = bitmap.HorizontalResolution;
  copy->VerticalResolution = bitmap.VerticalResolution;
  copy->Transparent = bitmap.Transparent;
  copy->TransparentColor = bitmap.TransparentColor;
  return copy;
}

void ReplacePixelColor(TQLBitmap* bitmap, uint32_t fromRgb, uint32_t toRgb) {
  // Returns early for equal colours, where the pass would change nothing.
  if (!bitmap || bitmap->Empty() || fromRgb == toRgb) return;
  QImage& image = bitmap->Private().image;
  // The loop steps three bytes at a time, so any other pixel format is converted first, and the
  // bitmap keeps the converted image.
  if (image.format() != QImage::Format_RGB888) image = image.convertToFormat(QImage::Format_RGB888);
  // Split in the order RGB888 stores its bytes; the top byte of both colours is dropped.
  const uchar from[3] = {uchar(fromRgb >> 16), uchar(fromRgb >> 8), uchar(fromRgb)};
  const uchar to[3] = {uchar(toRgb >> 16), uchar(toRgb >> 8), uchar(toRgb)};
  for (int y = 0; y < image.height(); ++y) {
    uchar* p = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x, p += 3) {
      if (p[0] == from[0] && p[1] == from[1] && p[2] == from[2]) {
        p[0] = to[0];
        p[1] = to[1];
        p[2] = to[2];
      }
    }
  }
}
