#pragma once
// What a browser hands its content to: the print engine, the RTF and plain-text export with
// the clipboard, the HTML export and the system's PDF printing. The browser knows only this
// interface; the output library implements it (output/browseroutput_qt.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "core/routines.h"

class QPrinter;
class TGlyphCache;
class TQLBitmap;
class TPrintPreview;
class TQLBrowserLayout;
class tQLXDomNode;

// Five bytes in this order, each 0 or 1.
struct TBrowserPrintOptions {
  uint8_t PrintFootnotes = 1;
  uint8_t PrintComments = 1;
  uint8_t StripMode = 0;
  uint8_t CountOnly = 0;
  uint8_t ContinueJob = 0;
};

// A tree or the selected part of it: both nodes null (and both words -1) for the whole tree.
struct TBrowserExportRequest {
  std::string BookKey;
  tQLXDomNode* Root = nullptr;
  std::vector<std::string> Conditions;  // "Copy" or "Save" is added by the exporter's caller
  const TCanvasFont* BaseFont = nullptr;
  tQLXDomNode* StartNode = nullptr;
  int32_t StartWord = -1;
  tQLXDomNode* EndNode = nullptr;
  int32_t EndWord = -1;
  // The pictures of named character references ("&name;"); null: none are written.
  TGlyphCache* Glyphs = nullptr;
};

class TBrowserOutput {
 public:
  virtual ~TBrowserOutput() = default;
  // Prints (or counts) root's children laid out by the browser's layout; the page count.
  virtual int32_t PrintDocument(TQLBrowserLayout& layout, tQLXDomNode* root, QPrinter* printer,
                                TPrintPreview* preview, const TBrowserPrintOptions& options) = 0;
  // RTF and plain text (Windows-1252) of the request; the conditions are the request's.
  virtual void ExportRtf(const TBrowserExportRequest& request, std::string& rtf, std::string& plain) = 0;
  // Puts the RTF (under "Rich text format" and the desktop's RTF names) and the plain text
  // on the clipboard, each only when not empty.
  virtual void SetClipboardText(const std::string& rtf, const std::string& plain) = 0;
  // Writes the request as an HTML file (a native path).
  virtual void ExportHtml(const TBrowserExportRequest& request, const std::string& fileNative) = 0;
  // Prints a PDF file's bytes on the printer (null: the default printer); false when it
  // cannot be read or printed.
  virtual bool PrintPdf(const HBArray& bytes, QPrinter* printer) = 0;
  // A PDF file's pages as pages of the preview's document, each on a sheet of its own (the
  // document is opened, or goes on, on a new page); their number, 0 when none could be made.
  virtual int32_t PrintPdfPages(const HBArray& bytes, TPrintPreview* preview) {
    (void)bytes;
    (void)preview;
    return 0;
  }
  // Prints one picture alone on a page (null: the job is aborted); true.
  virtual bool PrintPicture(const TQLBitmap* picture, QPrinter* printer, TPrintPreview* preview) = 0;
  virtual void SetClipboardPicture(const TQLBitmap& picture) = 0;
};

// A picture's printed size: scale = dpi / its larger resolution, or dpi / the screen's
// pixels per inch when it has none; sizes rounded halves to even.
struct TImagePrintSize {
  double Scale = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};
TImagePrintSize ImagePrintSize(int32_t width, int32_t height, double xres, double yres, int32_t dpi,
                               double screenDpi);

// The entries of a ","-separated list of file names, empty ones kept.
std::vector<std::string> PictureFileEntries(const std::string& list);
// One variant of a ","-separated list of file names: the first with the wanted name's
// extension (the whole list when none has it); without a wanted name the chooser's answer,
// else the first entry.
std::string ChooseFileVariant(const std::string& list, const std::string& wanted,
                              const std::function<std::string(const std::string&)>& choose);
// "," and the lower-cased extension of each entry, judged without a trailing ".qlc".
std::string PictureFileTypes(const std::string& list);
