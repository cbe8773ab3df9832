// The browser's hand-off to printing, the clipboard and saving: what it passes to the print
// engine and the exporters (through TBrowserOutput) and what it does with their results.

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "browser/browser.h"
#include "core/busystrip.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "library/bookfiles/memorystream.h"
#include "library/bookfiles/picturefiles.h"
#include "library/bookset/bookset.h"
#include "platform/bitmapcanvas.h"
#include "platform/text.h"
#include "platform/waitcursor_qt.h"

namespace {

// The lower-cased extension of a file name without its dot; "" without one.
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return plat::LowerCase(name.substr(dot + 1));
}

bool EndsWithQlc(const std::string& name) { return plat::LowerCase(name).ends_with(".qlc"); }

// Takes off one ".qlc" in any case, so "a.jpg.qlc" becomes "a.jpg" and its real type shows.
std::string WithoutQlc(std::string name) {
  if (EndsWithQlc(name)) name.erase(name.size() - 4);
  return name;
}

// An IMAGE's layout data; a wrapper root (code 0 with children) stands for its first child.
TQLXImageData* ImageOf(tQLXDomNode*& node) {
  // The node is passed by reference: when a wrapper is skipped, the caller goes on with the child,
  // also where null comes back because the node carries no image data.
  if (!node) return nullptr;
  if (node->Kind == nkElement && node->Code == 0 && !node->Children.empty()) node = node->Children.front().get();
  return NodeData<TQLXImageData>(node);
}

}  // namespace

TImagePrintSize ImagePrintSize(int32_t width, int32_t height, double xres, double yres, int32_t dpi,
                               double screenDpi) {
  TImagePrintSize size;
  const double most = std::max(xres, yres);
  // The finer of the two resolutions sets one scale for both sides, which keeps the proportions. A
  // picture of 300 on a 600 dpi printer gets scale 2, so 400 by 200 becomes 800 by 400. Without a
  // resolution of its own the picture is taken as shown on screen; with no screen value either,
  // scale and size are 0.
  size.Scale = most != 0 ? dpi / most : (screenDpi != 0 ? dpi / screenDpi : 0);
  size.Width = static_cast<int32_t>(std::nearbyint(width * size.Scale));
  size.Height = static_cast<int32_t>(std::nearbyint(height * size.Scale));
  return size;
}

// Splits at each comma and keeps empty entries: "a.bmp,,b.jpg" gives three. An empty list gives
// one empty entry, so the result is never empty.
std::vector<std::string> PictureFileEntries(const std::string& list) {
  std::vector<std::string> entries;
  size_t from = 0;
  while (true) {
    const size_t comma = list.find(',', from);
    entries.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return entries;
}

// With a wanted name, the first entry of the same extension wins: "a.bmp,b.jpg" and "x.JPG" give
// "b.jpg". Without a match the whole list comes back, commas included, so GetImageFileData cuts
// the answer at its first comma. With no wanted name the chooser decides, or else the first entry
// is taken.
std::string ChooseFileVariant(const std::string& list, const std::string& wanted,
                              const std::function<std::string(const std::string&)>& choose) {
  if (!wanted.empty()) {
    const std::string extension = ExtensionOf(wanted);
    for (const std::string& entry : PictureFileEntries(list))
      if (ExtensionOf(entry) == extension) return entry;
    return list;
  }
  if (choose) return choose(list);
  return list.substr(0, list.find(','));
}

// Each type has a comma before it, the first too: "a.bmp.qlc,b.jpg" gives ",bmp,jpg". An entry
// without an extension still adds its comma.
std::string PictureFileTypes(const std::string& list) {
  std::string types;
  for (const std::string& entry : PictureFileEntries(list)) types += "," + ExtensionOf(WithoutQlc(entry));
  return types;
}

// --- Printing --------------------------------------------------------------------------------------

void TQLBrowser::CompleteTree() {
  // The blocks of a long page set aside for its first screen belong to what is printed
  // and exported.
  if (!FCentreRest.empty()) WaitForLayout();
}

// Returns 0 when there is no document or no engine. A PDF standing for the page gives -1 when no
// page count is known, else its number of pages; if it cannot be loaded, the page itself is
// printed.
int32_t TQLBrowser::Print(QPrinter* printer, TPrintPreview* preview, bool countOnly, bool continueJob) {
  if (!FDocument) return 0;
  CompleteTree();
  // Waiting for the layout can change the page, so the document is tested again before it is used.
  if (!FDocument) return 0;
  if (!FPdfPrintFile.empty()) {
    // Counting a job's pages prints nothing: the file stands for the page.
    if (countOnly) return -1;
    if (const int32_t printed = PrintPdfFile(printer, preview); printed != 0) return printed;
  }
  FLayout->RepeaterIds.clear();
  if (!FContext.Output) {
    LogError("Print: no print engine");
    return 0;
  }
  TBrowserPrintOptions options;
  options.PrintFootnotes = FPrintFootnotes;
  options.PrintComments = FPrintComments;
  options.CountOnly = countOnly;
  options.ContinueJob = continueJob;
  // The engine lays out a copy: its nodes are found by their places in it.
  FCopyRoot = nullptr;
  // Clears the copy's root and node index on every way out, an exception included; they would
  // otherwise point into a copy that is gone.
  struct TCopyScope {
    const TQLBrowser& browser;
    ~TCopyScope() {
      browser.FCopyRoot = nullptr;
      browser.FCopyIndex.clear();
    }
  } scope{*this};
  return FContext.Output->PrintDocument(*FLayout, FDocument.get(), printer, preview, options);
}

bool TQLBrowser::PrintSelection(QPrinter* printer, TPrintPreview* preview) {
  if (HasSelection()) {
    FPrintingSelection = true;
    // Print takes no selection argument: the engine learns of it through these flags on the layout
    // it is handed. InSelection starts false for each run.
    FLayout->PrintSelection = true;
    FLayout->InSelection = false;
    try {
      Print(printer, preview, false, false);
    } catch (const std::exception& error) { LogDebug("PrintSelection:" + std::string(error.what())); }
    // Reached after a failed print too, since the exception is caught above; flags left set would
    // limit the next ordinary print to the selection.
    FPrintingSelection = false;
    FLayout->PrintSelection = false;
    FLayout->InSelection = false;
  }
  Relayout(false);
  return true;
}

// 0 means the file was not handled and Print goes on with the page; -1 means handled without a
// page count; a positive number is the pages added to the preview.
int32_t TQLBrowser::PrintPdfFile(QPrinter* printer, TPrintPreview* preview) {
  if (FPdfPrintFile.empty() || !FContext.BookSet || !FContext.Output) return 0;
  HBArray bytes;
  FContext.BookSet->LoadFile(FBook, FPdfPrintFile, bytes);
  // Not found in the browser's book: the folder in the file's own address is tried as the book.
  if (bytes.empty()) {
    std::string folder, name, suffix;
    if (SplitDocumentUrl(FPdfPrintFile, folder, name, suffix)) FContext.BookSet->LoadFile(folder, FPdfPrintFile, bytes);
  }
  if (bytes.empty()) return 0;
  // Printed here from memory: the file goes to no program outside. In a print job its
  // pages join the job's, to be seen in the preview and printed with the others.
  if (preview) {
    const int32_t pages = FContext.Output->PrintPdfPages(bytes, preview);
    return pages > 0 ? pages : -1;
  }
  FContext.Output->PrintPdf(bytes, printer);
  return -1;
}

bool TQLBrowser::PrintImage(tQLXDomNode* node, QPrinter* printer, TPrintPreview* preview) {
  TWaitCursor wait;
  TQLXImageData* image = ImageOf(node);
  if (!node || !FContext.Output) return false;
  if (!image) {
    // Any other node is printed alone through the engine, under a pane of its own.
    tQLXDomNode* parent = node->Parent;
    tQLXDomNode pane;
    pane.Kind = nkElement;
    pane.Code = QLX_PANECENTER;
    // The pane's child list takes ownership of a node that its real parent still owns. It must be
    // released before the pane goes, or the node would be freed twice; that is why the engine's
    // exceptions are caught here.
    pane.Children.emplace_back(node);
    node->Parent = &pane;
    TBrowserPrintOptions options;
    try {
      FContext.Output->PrintDocument(*FLayout, &pane, printer, preview, options);
    } catch (const std::exception& error) { LogDebug("PrintImage:" + std::string(error.what())); }
    (void)pane.Children.front().release();
    pane.Children.clear();
    // The pane is a local, so the parent link has to be put back before the return.
    node->Parent = parent;
    return false;
  }
  std::unique_ptr<TQLBitmap> picture;
  auto load = [&](const std::string& list) {
    const std::string name = ChooseImageFile(list);
    if (FContext.BookSet) picture = FContext.BookSet->LoadPicture(FBook, name);
  };
  // Best source first: the picture meant for printing, then the big one, then a copy of what is on
  // screen. Each later step runs only if the earlier ones brought no picture.
  if (!image->PrintSource.empty()) load(image->PrintSource);
  if (!picture && !image->BigSource.empty()) load(image->BigSource);
  if (!picture && image->Bitmap) picture = CopyBitmap(*image->Bitmap);
  return FContext.Output->PrintPicture(picture.get(), printer, preview);
}

// --- Export and the clipboard ----------------------------------------------------------------------

TBrowserExportRequest TQLBrowser::ExportRequest(tQLXDomNode* root, bool selection) const {
  TBrowserExportRequest request;
  request.BookKey = FBook;
  request.Root = root;
  request.BaseFont = &FFontWork;
  request.Glyphs = FGlyphs.get();
  // Without a selection the bounds keep their defaults, so asking for the selection then exports
  // the whole root. The nodes are borrowed from the page, and the request is good only as long as
  // the page is.
  if (selection && HasSelection()) {
    request.StartNode = FSelStartNode;
    request.StartWord = FSelStartWord;
    request.EndNode = FSelEndNode;
    request.EndWord = FSelEndWord;
  }
  return request;
}

// Both texts are emptied first, so a caller that gets nothing back sees empty strings. The
// condition is added to those already set for the page, and the full set goes with the request.
void TQLBrowser::ExportWith(const char* condition, const TBrowserExportRequest& given, std::string& rtf,
                            std::string& plain) {
  rtf.clear();
  plain.clear();
  if (!FContext.Output || !given.Root) return;
  if (given.Root == FDocument.get()) {
    // The request already holds pointers into the tree. If the layout run changes during the wait,
    // they may belong to the old page, so the export is given up.
    const int32_t run = FLayoutRun;
    CompleteTree();
    if (run != FLayoutRun) return;  // another page came meanwhile
  }
  // The condition holds for this export only, whatever happens in it.
  const std::set<std::string, TNoCaseLess> before = FConditions;
  struct TRestore {
    TQLBrowser& browser;
    const std::set<std::string, TNoCaseLess>& conditions;
    ~TRestore() { browser.FConditions = conditions; }
  } restore{*this, before};
  SetCondition(condition);
  TBrowserExportRequest request = given;
  request.Conditions.assign(FConditions.begin(), FConditions.end());
  FContext.Output->ExportRtf(request, rtf, plain);
}

std::string TQLBrowser::BusyText() const {
  return GetText(FContext.Settings ? FContext.Settings->FLanguage.get() : nullptr, "Busy", "Bitte warten...");
}

void TQLBrowser::CopySelection(QObject*) {
  FSelectedText.clear();
  FSelectedRtf.clear();
  {
    // The inner block takes the busy strip down before the clipboard is set.
    TBusyPhase busy(BusyText(), true);
    if (HasSelection()) {
      std::string plain;
      ExportWith("Copy", ExportRequest(FDocument.get(), true), FSelectedRtf, plain);
      if (!plain.empty()) FSelectedText = plain;
    }
  }
  // The RTF is offered only if that option is on; the plain text goes along in either case.
  if (FContext.Output) FContext.Output->SetClipboardText(FRtfToClipboard ? FSelectedRtf : "", FSelectedText);
}

// A selection goes before the node that was asked for; only without one is the node, or else the
// whole document, copied.
void TQLBrowser::CopyToClipboard(tQLXDomNode* node) {
  if (HasSelection()) {
    CopySelection(nullptr);
    return;
  }
  tQLXDomNode* root = node ? node : FDocument.get();
  if (!root) return;
  std::string rtf;
  std::string plain;
  ExportWith("Copy", ExportRequest(root, false), rtf, plain);
  if (FContext.Output) FContext.Output->SetClipboardText(FRtfToClipboard ? rtf : "", plain);
}

void TQLBrowser::GetSelectedText(std::string& text) {
  TBusyPhase busy(BusyText(), true);
  FSelectedText.clear();
  FSelectedRtf.clear();
  if (HasSelection()) {
    std::string plain;
    ExportWith("Copy", ExportRequest(FDocument.get(), true), FSelectedRtf, plain);
    if (!plain.empty()) FSelectedText = plain;
  }
  text = FSelectedText;
}

// A given node is exported whole. Without one it is the selection, or the whole document if
// nothing is selected. The result goes by the RTF alone: plain text without it counts as failure.
bool TQLBrowser::GetRtfForSave(tQLXDomNode* node, std::string& rtf, std::string& plain) {
  rtf.clear();
  plain.clear();
  if (!node && !FDocument) return false;
  TBusyPhase busy(BusyText(), true);
  if (node)
    ExportWith("Save", ExportRequest(node, false), rtf, plain);
  else
    ExportWith("Save", ExportRequest(FDocument.get(), true), rtf, plain);
  return !rtf.empty();
}

void TQLBrowser::GetDocumentText(std::string& text) {
  text.clear();
  if (!FDocument) return;
  std::string rtf;
  // The exporter makes both forms in one run; the RTF is dropped here.
  ExportWith("Copy", ExportRequest(FDocument.get(), false), rtf, text);
}

void TQLBrowser::GetDocumentMarkup(bool markHits, std::string& text) {
  text.clear();
  if (!FDocument) return;
  TQLXParser reader(vocDocument);
  text = reader.SaveToText(FDocument.get(), markHits, 0);
}

// --- Pictures -------------------------------------------------------------------------------------

bool TQLBrowser::CopyImage(tQLXDomNode* node) {
  TWaitCursor wait;
  // For a wrapper this moves node on to its child, so the copy below is of that child if it is no
  // image.
  TQLXImageData* image = ImageOf(node);
  if (!node) return false;
  if (!image) {
    CopyToClipboard(node);
    return true;
  }
  // Owns a picture read from the book until the clipboard call is done; picture only points to it,
  // or to the page's own bitmap.
  std::unique_ptr<TQLBitmap> loaded;
  const TQLBitmap* picture = nullptr;
  auto load = [&](const std::string& name) {
    if (FContext.BookSet) loaded = FContext.BookSet->LoadPicture(FBook, name);
    picture = loaded.get();
  };
  // The first source that is named decides. If it cannot be loaded, nothing is copied: the
  // screen's bitmap serves only when neither other source is named.
  if (!image->ClipboardSource.empty())
    load(image->ClipboardSource);
  else if (image->BigSource.empty())
    picture = image->Bitmap.get();
  else
    load(image->BigSource);
  if (!picture || !FContext.Output) return false;
  FContext.Output->SetClipboardPicture(*picture);
  return true;
}

// fileName works both ways: a name given asks for that extension, an empty one leaves the choice
// open, and the name chosen comes back in it. Bytes stay empty if no source delivers.
void TQLBrowser::GetImageFileData(tQLXDomNode* node, std::string& fileName, HBArray& bytes) {
  bytes.clear();
  TBusyPhase busy(BusyText(), false);
  TWaitCursor wait;
  TQLXImageData* image = ImageOf(node);
  if (!image) return;
  std::function<std::string(const std::string&)> choose;
  if (OnChooseFile) choose = [this](const std::string& list) { return ChooseImageFile(list); };
  auto fromList = [&](const std::string& list) {
    if (list.empty() || !FContext.BookSet) return;
    // A quick test on the text of the whole list: if the wanted extension occurs nowhere in it,
    // the next source gets its turn and fileName stays as it was.
    if (!fileName.empty() && plat::LowerCase(list).find(ExtensionOf(fileName)) == std::string::npos) return;
    std::string name = ChooseFileVariant(list, fileName, choose);
    name = name.substr(0, name.find(','));
    std::replace(name.begin(), name.end(), '/', '\\');
    // Set before the load, so if that brings nothing, the next source is searched for the
    // extension chosen here.
    fileName = name;
    FContext.BookSet->LoadFile(FBook, fileName, bytes);
  };
  fromList(image->DownloadSource);
  if (bytes.empty()) fromList(image->BigSource);
  // Last resort: the bitmap on screen is written out under a name chosen from the page's own
  // source list.
  if (bytes.empty() && image->Bitmap) {
    std::string name = ChooseFileVariant(image->Source, fileName, choose);
    fileName = name.substr(0, name.find(','));
    TMemoryStream stream;
    if (SavePictureToStream(fileName, image->Bitmap.get(), &stream)) {
      bytes.resize(static_cast<size_t>(stream.Size()));
      // Saving leaves the stream at its end; without going back to the start the read would get
      // nothing.
      stream.Seek(0);
      stream.Read(bytes.data(), stream.Size());
    }
  }
  fileName = WithoutQlc(fileName);
}

// Loads what the images of a tree still lack; those that have data already are left alone. The
// one-pixel bitmap only supplies the canvas that the loader asks for.
void TQLBrowser::LoadPictureData(tQLXDomNode* root) {
  if (!root) return;
  std::unique_ptr<TQLBitmap> target = NewBitmap(1, 1, 0xFFFFFF);
  TBitmapCanvas canvas(*target);
  // A video's panel lies on the browser itself.
  const TLayoutOwner self(this);
  for (tQLXDomNode* node : root->Flatten())
    if (node->Kind == nkElement && node->Code == QLX_IMAGE && !node->Data)
      node->Data = Layout().LoadImageData(*node, canvas.Canvas(), &self);
}

void TQLBrowser::GetImageFileTypes(tQLXDomNode* node, std::string& fileName, std::string& types) {
  types.clear();
  TBusyPhase busy(BusyText(), false);
  TWaitCursor wait;
  TQLXImageData* image = ImageOf(node);
  if (!image) return;
  // Same order as GetImageFileData, so the types offered fit what it will deliver; the page's own
  // source counts only with a bitmap to save and no big picture named. If the list is empty, types
  // becomes a single comma.
  const std::string& list = !image->DownloadSource.empty()                   ? image->DownloadSource
                            : (image->BigSource.empty() && image->Bitmap) ? image->Source
                                                                            : image->BigSource;
  types = PictureFileTypes(list);
  if (fileName.empty()) fileName = WithoutQlc(list.substr(0, list.find(',')));
}
