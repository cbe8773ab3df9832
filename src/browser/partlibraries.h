#pragma once
// The parts whose Qt modules are large live in shared libraries beside the program, loaded
// the first time a part is used: the PDF view (QtPdf), the web view (QtWebEngine), video
// and sound (QtMultimedia) and, for the shell, reading aloud (QtTextToSpeech). Loading and
// relocating those modules at every start costs more than the whole first window. A part
// reaches the program's own routines through the symbols the program exports. A library
// that cannot be loaded is logged once; its part refuses until the library can be loaded.

#include <QColor>
#include <QSize>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QImage;
class QPrinter;
class QWidget;

// The PDF library: its view (TQLPDF) and the printing of a PDF file.
class IPdfPart {
 public:
  virtual ~IPdfPart() = default;
  virtual QWidget* NewPdfView(QWidget* parent) = 0;
  // The view's link callback: (link, target frame) for a clicked link that leads out of the
  // file, another file's native path or an address.
  using TLinkHandler = std::function<void(const std::string& link, const std::string& target)>;
  virtual void SetLinkHandler(QWidget* view, TLinkHandler handler) = 0;
  // TQLPDF::OpenFile with the places marked in the colour.
  virtual bool OpenPdf(QWidget* view, const std::string& fileNative, const std::string& highlight,
                       const QColor& markColor) = 0;
  // TQLPDF's marks in reading order: their number, and one brought into sight as the current.
  virtual int32_t MarkCount(QWidget* view) = 0;
  virtual bool ShowMark(QWidget* view, int32_t index) = 0;
  // Every page of the file on the printer (a new high-resolution one when null).
  virtual bool PrintPdf(const std::vector<uint8_t>& bytes, QPrinter* printer) = 0;
  // Each page of the file as a picture fitting the size (pixels), in order, handed to page;
  // the number of pages, 0 when the file cannot be read.
  virtual int32_t RenderPdfPages(const std::vector<uint8_t>& bytes, QSize fit,
                                 const std::function<void(const QImage& page)>& page) = 0;
  // The UTF-8 text of every page of the file (native path), pages separated by a line
  // break; empty when it is no PDF or cannot be read.
  virtual std::string PdfText(const std::string& fileNative) = 0;
};

// The web library: its view (TQLWebView).
class IWebPart {
 public:
  virtual ~IWebPart() = default;
  virtual QWidget* NewWebView(QWidget* parent) = 0;
  // TQLWebView::Navigate: false (logged) for an address it does not show.
  virtual bool Navigate(QWidget* view, const std::string& address) = 0;
};

// The sound and video library: the video panel of an IMAGE (TMediaPanel).
class IMediaPart {
 public:
  virtual ~IMediaPart() = default;
  // A hidden panel whose player holds a copy of the bytes; null when it could not take them.
  virtual QWidget* NewMediaPanel(QWidget* parent, const std::string& name, const std::vector<uint8_t>& bytes,
                                 uint32_t color) = 0;
  virtual QSize DisplaySize(QWidget* panel) = 0;
  virtual void Play(QWidget* panel) = 0;
};

// The library's file names, beside the program.
inline constexpr char kPdfPartLibrary[] = "libquill_pdfview.so";
inline constexpr char kWebPartLibrary[] = "libquill_webview.so";
inline constexpr char kMediaPartLibrary[] = "libquill_media.so";
inline constexpr char kSpeechPartLibrary[] = "libquill_speech.so";

// The object the library's entry (an extern "C" function without arguments returning it)
// gives, from a library the program already holds (the tests link them) or loaded from the
// program's folder with all its symbols resolved at once; null while loading fails (logged
// the first time). GUI thread.
void* LoadPart(const char* library, const char* entry);

IPdfPart* PdfPart();
IWebPart* WebPart();
IMediaPart* MediaPart();
