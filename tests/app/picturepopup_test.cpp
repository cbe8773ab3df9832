// A picture clicked in a page of the demo opens alone in the picture window of the demo's
// reading-desk layout, whose copy and export buttons take that picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <utility>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/logging.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "output/exportcommands.h"
#include "core/gui/qtprinter.h"
#include "output/printbrowser.h"
#include "output/printcommands.h"
#include "platform/text_qt.h"
#include "document/vocabulary_document.h"
#include "platform/environment.h"
#include "renderer/layoutdata.h"
#include "shell/popupwindows.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/imagebutton.h"

namespace {

using quilltest::Settle;

// The program's print browsers, recording what a job takes as its source and what its
// hidden browser prints.
class TRecordingPrints : public IPrintBrowsers {
 public:
  // The real factory does the work, so a print job runs as in the program and the recording adds
  // nothing to its course.
  TRecordingPrints(TBookSet* books, TTools* tools) : real_(books, tools) {}
  // Owns the wrapped browser and passes each call on to it; the three printing calls also note
  // what they were asked to print. The list belongs to the enclosing TRecordingPrints, held by
  // reference, so that object has to outlive every recorder it hands out.
  class TRecorder : public IPrintBrowser {
   public:
    TRecorder(std::unique_ptr<IPrintBrowser> inner, std::vector<std::string>& printed)
        : inner_(std::move(inner)), printed_(printed) {}
    std::string GetURL() const override { return inner_->GetURL(); }
    bool HasSelection() const override { return inner_->HasSelection(); }
    tQLXDomNode* Document() const override { return inner_->Document(); }
    const TStringList* ResultList() const override { return inner_->ResultList(); }
    int32_t GetResultCount() const override { return inner_->GetResultCount(); }
    int32_t ResultStart() const override { return inner_->ResultStart(); }
    std::string ResultStylesheet() const override { return inner_->ResultStylesheet(); }
    std::string GetSearchTerms() const override { return inner_->GetSearchTerms(); }
    int32_t FontSize() const override { return inner_->FontSize(); }
    void SetFontSize(int32_t size) override { inner_->SetFontSize(size); }
    void SetCondition(const std::string& name) override { inner_->SetCondition(name); }
    void ClearCondition(const std::string& name) override { inner_->ClearCondition(name); }
    void SetRunEntryCommands(bool on) override { inner_->SetRunEntryCommands(on); }
    bool Navigate(const std::string& link) override { return inner_->Navigate(link); }
    bool ShowDom(std::unique_ptr<tQLXDomNode> root) override { return inner_->ShowDom(std::move(root)); }
    void TakeSelection(IPrintBrowser& source) override { inner_->TakeSelection(source); }
    int32_t Print(QPrinter* printer, TPrintPreview* preview, const TPrintOptions& options) override {
      printed_.push_back("page");
      return inner_->Print(printer, preview, options);
    }
    int32_t PrintSelection(QPrinter* printer, TPrintPreview* preview) override {
      printed_.push_back("selection");
      return inner_->PrintSelection(printer, preview);
    }
    // The entry is made before the real call, so it tells what the job asked for, not whether
    // printing succeeded. A null node or one that is not an image is recorded as "no picture",
    // which fails the tests' comparison with one "picture".
    int32_t PrintImage(tQLXDomNode* node, QPrinter* printer, TPrintPreview* preview) override {
      printed_.push_back(node && node->Code == QLX_IMAGE ? "picture" : "no picture");
      return inner_->PrintImage(node, printer, preview);
    }

   private:
    std::unique_ptr<IPrintBrowser> inner_;
    std::vector<std::string>& printed_;
  };
  // Notes the widget even when the real factory finds no source for it. The source is handed back
  // unwrapped, so printing is recorded on the hidden browsers alone and MakeOffscreen can pass the
  // real source on.
  std::unique_ptr<IPrintBrowser> Source(QWidget* browser) override {
    sources.push_back(browser);
    return real_.Source(browser);
  }
  std::unique_ptr<IPrintBrowser> MakeOffscreen(QWidget* parent, IPrintBrowser* source) override {
    return std::make_unique<TRecorder>(real_.MakeOffscreen(parent, source), printed);
  }
  std::vector<QWidget*> sources;
  std::vector<std::string> printed;

 private:
  TQLBrowserPrints real_;
};

// Filled while the program runs and checked after it has ended. The defaults all stand for "did
// not happen", so a step that returns early shows up as a failed check.
struct TPopupRun {
  // What a print job run while the picture window shows took and printed.
  bool printSourceIsThePictureBrowser = false;
  std::vector<std::string> printed;
  bool layoutSwitched = false;
  bool clicked = false;
  std::vector<QWidget*> modal;
  std::string windowTitle;
  QSize shown;           // the picture in the window's pane
  QSize copied;          // the picture on the clipboard after the window's copy button
  std::string exported;  // the file the window's export wrote
  std::string proposed;  // the name the export dialog proposed
  std::string book;      // the large version's bytes in the book
  bool forgottenOnClose = false;
  QImage shot;
};

// Searches below the given window alone, so a button of the same name elsewhere in the program is
// not taken. Gives nullptr when there is none, which the callers test.
TQLButton* Button(QWidget* window, const char* name) {
  for (TQLButton* button : window->findChildren<TQLButton*>())
    if (button->objectName() == name) return button;
  return nullptr;
}

// Switches the layout, opens the page, prepares the answer to the modal window and then presses
// the mouse on the picture. Each failed wait or lookup returns quietly; layoutSwitched and clicked
// tell the test how far it came.
void ClickThePicture(TFQLV1Main& main, const std::string& folder, TPopupRun& run, TModalRunner& modal) {
  // Looked up afresh on each use, because the layout switch rebuilds the window and a browser
  // pointer from before it may no longer be valid.
  const auto browserOf = [&] { return dynamic_cast<TQLBrowser*>(main.FindBrowserTarget("")); };
  if (!browserOf() || !Settle([&] { return !browserOf()->GetURL().empty() && browserOf()->WaitForLayout(); }, 3000))
    return;
  // The reading desk's layout has the picture window.
  QAction* desk = nullptr;
  // The menu entry is found by its text, with the mnemonic's ampersand, among the menus of the
  // whole application. Without a match nothing is switched and the test stops at layoutSwitched.
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* menu = qobject_cast<QMenu*>(widget))
      for (QAction* item : menu->actions())
        if (item->text() == "&Lesepult") desk = item;
  if (!desk) return;
  desk->trigger();
  TTools* tools = main.Tools();
  // The switch has ended when its state is empty again, the window is visible, a browser shows a
  // page and the new layout has brought at least one popup window. An earlier return would leave
  // the click without a picture window.
  if (!Settle([&] { return tools->FLayoutSwitchState.empty() && main.isVisible() && browserOf() &&
                           !browserOf()->GetURL().empty() && main.FPopupWindows.Count() > 0; },
              8000))
    return;
  run.layoutSwitched = true;
  // Safe to keep from here on in this function, since no further layout switch follows.
  TQLBrowser* browser = browserOf();
  main.OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "objekte.qlx");
  // The address is tested as well as the layout: the page shown before is already laid out, so
  // WaitForLayout alone could end the wait too early.
  if (!Settle([&] { return browser->GetURL().find("objekte") != std::string::npos && browser->WaitForLayout(); }, 3000))
    return;
  QApplication::processEvents();
  TQLXImageData* picture = nullptr;
  // Takes the last picture on the page that names a large version; one without it is passed over.
  for (tQLXDomNode* node : browser->FDocument->Flatten())
    if (auto* data = NodeData<TQLXImageData>(node); data && !data->BigSource.empty()) picture = data;
  if (!picture || !browser->FMainPaintBox) return;
  // The expected bytes come straight from the book set, not through the export, so the later
  // comparison has an independent side. If loading fails they stay empty, which the test catches.
  HBArray bytes;
  if (TBookSet* books = main.Tools() ? main.Tools()->FBookSet.get() : nullptr)
    books->LoadFile("mainbook/mainbook", "landschaft.bmp", bytes);
  run.book.assign(bytes.begin(), bytes.end());

  TPrintCommands host(main, nullptr);
  TExportContext context;
  // Stands in for the file dialog: keeps the proposed name and answers with a fixed path. The
  // written file is therefore bild.bmp although landschaft.bmp was proposed.
  context.RunFileDialog = [&](QWidget*, const TFileDialogRequest& request) {
    run.proposed = request.FileName;
    return folder + "bild.bmp";
  };
  context.DocumentsFolder = folder;
  TExportCommands exports(main, host, context);
  // Set just before the click, so windows run modally during the start or the layout switch get 0
  // from the test's RunModal and are not counted in run.modal.
  modal = [&](QWidget* window) {
    run.modal.push_back(window);
    // What the reader's modal show would do: the window shows until its buttons are used.
    window->show();
    QApplication::processEvents();
    run.windowTitle = window->windowTitle().toStdString();
    if (auto* box = window->findChild<QScrollArea*>())
      if (auto* label = qobject_cast<QLabel*>(box->widget())) run.shown = label->pixmap().size();
    run.shot = window->grab().toImage();
    // Emptied first, so that an image left on the clipboard from before cannot pass for the one
    // the copy button put there.
    QGuiApplication::clipboard()->clear();
    if (TQLButton* copy = Button(window, "b_imagecopy")) copy->DoClick();
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData(); data && data->hasImage())
      run.copied = qvariant_cast<QImage>(data->imageData()).size();
    if (TQLButton* save = Button(window, "b_imageexport")) exports.FuncExport(save);
    run.exported = quilltest::ReadFile(folder + "bild.bmp");
    // A print job while the window shows: the picture from the window's own browser.
    if (auto* printers = dynamic_cast<TQtPrinterSource*>(GetPrinterSource())) {
      // A file name ending in .pdf makes QPrinter write a PDF file instead of using a printer
      // device.
      printers->Printer().setOutputFileName(plat::ToQString(folder + "bild.pdf"));
      TRecordingPrints prints(main.Tools()->FBookSet.get(), main.Tools());
      TPrintCommands commands(main, printers, &prints);
      // Names neither a sender nor a particular job, so the choice of the picture has to come from
      // the window that is showing. The job must therefore run before the close button is used.
      commands.RunPrintJob(nullptr, false, "", PRT_NIX);
      auto* popup = dynamic_cast<TFPopupWindow*>(window);
      run.printSourceIsThePictureBrowser = popup && !prints.sources.empty() && popup->PictureBrowser() &&
                                           prints.sources.back() == popup->PictureBrowser();
      run.printed = prints.printed;
    }
    // Comes last, because closing makes the window drop its picture, and the copy, export and
    // print steps above need it.
    if (TQLButton* close = Button(window, "b_imageclose")) close->DoClick();
    auto* popup = dynamic_cast<TFPopupWindow*>(window);
    run.forgottenOnClose = popup && !popup->Picture() && !window->isVisible();
    return 0;
  };
  // Ten units inside the picture's top left corner, which lies well within its 84 x 52 on the
  // page.
  const int32_t x = picture->Left + 10, y = picture->Top + 10;
  // The window has to open and close within this call, since the modal answer is removed right
  // after it.
  browser->ContentMouseDown(browser->FMainPaintBox, Qt::LeftButton, x, y);
  run.clicked = true;
  // The lambda holds references to locals of this function, such as exports and context, and must
  // not be callable once they are gone.
  modal = nullptr;
}

TEST(PicturePopup, AClickedDemoPictureOpensAloneAndItsButtonsCopyAndExportIt) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  const std::string folder = quilltest::SubFolder("picture-popup");
  TPopupRun run;
  {
    TProgramWiring wiring({});
    TStartContext& context = wiring.Start();
    TModalRunner modal;
    // Looks at modal on each call, so ClickThePicture can set and clear the answer while the
    // program runs; while it is empty the result is 0.
    context.RunModal = [&](QWidget* window) { return modal ? modal(window) : 0; };
    bool started = false;
    context.FirstPainted = [&](TFQLV1Main& main) {
      // The steps run once, even if the rebuilt window reports its first paint again.
      if (std::exchange(started, true)) return;
      // Out of the paint: the layout switch rebuilds the window.
      QMetaObject::invokeMethod(
          &main,
          [&] {
            ClickThePicture(main, folder, run, modal);
            // Runs after an early return of the steps too; closing the window is what lets
            // RunQuillarium come back.
            main.close();
          },
          Qt::QueuedConnection);
    };
    EXPECT_EQ(RunQuillarium(context), 0);
  }
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_TRUE(run.layoutSwitched);
  ASSERT_TRUE(run.clicked) << "the demo's objekte page lacks a picture with a large version";
  // Tells a click that opened nothing from a click that was not made, as clicked is set in both
  // cases where the mouse was pressed.
  ASSERT_EQ(run.modal.size(), 1u);
  EXPECT_EQ(run.windowTitle, "Bild");
  // The large version at its own size, not the page's 84 x 52.
  EXPECT_EQ(run.shown, QSize(168, 104));
  EXPECT_EQ(run.copied, QSize(168, 104));
  EXPECT_EQ(run.proposed, "landschaft.bmp");
  // Two empty strings would compare equal below, so the bytes must be there first. The comparison
  // then shows that the export wrote the book's file unchanged.
  ASSERT_FALSE(run.book.empty());
  EXPECT_EQ(run.exported, run.book);
  EXPECT_TRUE(run.forgottenOnClose);
  EXPECT_TRUE(run.printSourceIsThePictureBrowser);
  EXPECT_EQ(run.printed, std::vector<std::string>{"picture"});
  ASSERT_FALSE(run.shot.isNull());
  run.shot.save(quilltest::ScreenshotDir() + "/picture-popup-demo.png");
}

}  // namespace

namespace {

// The picture a browser keeps from its print button, printed by a func_print(PRT_NODE) that a
// layout control (not the browser) runs: the job prints that picture, not the page.
void PrintTheKeptPicture(TFQLV1Main& main, const std::string& folder, std::vector<std::string>& printed,
                         QWidget*& browserShown) {
  // The print windows' controls (the print choice) are built once the window has painted.
  if (!Settle([&] { return !main.LayoutWaiting(); }, 8000)) return;
  auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
  if (!browser || !Settle([&] { return !browser->GetURL().empty() && browser->WaitForLayout(); }, 3000)) return;
  main.OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "objekte.qlx");
  if (!Settle([&] { return browser->GetURL().find("objekte") != std::string::npos && browser->WaitForLayout(); }, 3000))
    return;
  // Keeps the first image of the page, or the one the browser already holds: once the field is set
  // the condition is false for the remaining nodes.
  for (tQLXDomNode* node : browser->FDocument->Flatten())
    if (node->Code == QLX_IMAGE && !browser->FImageButtonNode) browser->FImageButtonNode = node;
  auto* printers = dynamic_cast<TQtPrinterSource*>(GetPrinterSource());
  if (!browser->FImageButtonNode || !printers) return;
  // Set after all lookups have succeeded, so a null pointer in the test means that no job was run.
  browserShown = browser;
  printers->Printer().setOutputFileName(plat::ToQString(folder + "bild-knopf.pdf"));
  TRecordingPrints prints(main.Tools()->FBookSet.get(), main.Tools());
  TPrintCommands commands(main, printers, &prints);
  QObject control;  // a layout control outside every browser
  // The sender leads to no browser, so the job has to find the kept picture through the window's
  // browser. A fallback to the page would be recorded as "page".
  commands.RunPrintJob(&control, false, "", PRT_NODE);
  printed = prints.printed;
}

TEST(PicturePopup, APictureJobFromALayoutControlPrintsThePictureTheBrowserKeeps) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  const std::string folder = quilltest::SubFolder("picture-node-job");
  std::vector<std::string> printed;
  QWidget* browser = nullptr;
  {
    TProgramWiring wiring({});
    TStartContext& context = wiring.Start();
    // No window waits for the reader (a printer choice would).
    context.RunModal = [](QWidget*) { return 0; };
    // Runs directly in the callback, without the queued call of the test above, because no layout
    // switch rebuilds the window here.
    context.FirstPainted = [&](TFQLV1Main& main) {
      PrintTheKeptPicture(main, folder, printed, browser);
      main.close();
    };
    EXPECT_EQ(RunQuillarium(context), 0);
  }
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_NE(browser, nullptr) << "the demo's objekte page lacks a picture";
  // Exactly one entry: a page printed in addition to the picture would fail as well.
  EXPECT_EQ(printed, std::vector<std::string>{"picture"});
}

}  // namespace
