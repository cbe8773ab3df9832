/*
 * Carries out the func_email command, from a layout action to the hand-over to the mail sender.
 * The action's parameters give a kind and a stylesheet; the kind, or the reader's answer in the
 * choice dialog, ends up as the state of numbered check boxes, which the rest of the command
 * reads. The picture is taken from the tree that the stylesheet produces, while RTF and plain text
 * come from the browser's own document or selection. Files to attach are written as temporary
 * files first, because the sender takes paths and not bytes. Browser access, sending, messages and
 * dialogs go through replaceable functions, whose defaults use the host's settings object.
 */
#include "output/mailcommands.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "browser/browser.h"
#include "core/language.h"
#include "core/email.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "core/routines.h"
#include "library/bookset/bookset.h"
#include "output/postcard.h"
#include "output/printhost.h"
#include "output/rtfexport.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap.h"
#include "platform/tempdir.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "renderer/layoutdata.h"
#include "layout/actionbinding.h"

namespace {

QString LanguageText(const TQLLanguage* language, const char* key, const char* text) {
  return plat::ToQString(GetText(language, key, text));
}

// The extension of a file name with its dot ("" when it has none).
std::string ExtensionOf(const std::string& name) {
  // A dot counts only after the last separator: "pics.old/cover" gives "", "pics/a.b.gif" gives
  // ".gif".
  const auto dot = name.rfind('.');
  const auto slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

// A new file of the private temporary folder holding the bytes; its path, or empty.
std::string WriteTempFile(const std::string& extension, std::string_view bytes) {
  // An empty result covers both a file that could not be created and one that could not be
  // written, so callers need to test only for empty.
  const std::string path = plat::CreateTempFile({}, "ql", extension);
  if (path.empty() || !plat::WriteFileAtomic(path, bytes)) return {};
  return path;
}

}  // namespace

// --- TQLBrowserMail ----------------------------------------------------------------------

tQLXDomNode* TQLBrowserMail::Document() const { return browser_.FDocument.get(); }

bool TQLBrowserMail::GetRtfForSave(tQLXDomNode* node, std::string& rtf, std::string& plain) {
  // The shown page goes through the browser's own export: it knows which words of its
  // selection are selected, and completes a page laid out in two steps before it reads it.
  if (!node) return browser_.GetRtfForSave(nullptr, rtf, plain);
  // A separate node is exported with the browser's book, conditions and font, so that it matches
  // the shown page. The font is passed by pointer and stays the browser's.
  TRtfExportContext context;
  context.Settings = settings_;
  context.BookSet = settings_ ? settings_->FBookSet.get() : nullptr;
  context.Glyphs = browser_.GlyphCache();
  TRtfExportRequest request;
  request.BookKey = browser_.FBook;
  request.Root = node;
  request.Conditions.assign(browser_.FConditions.begin(), browser_.FConditions.end());
  request.BaseFont = &browser_.FFont;
  ExportRtfFor(context, request, TRtfPurpose::Save, rtf, plain);
  // Success is judged by the RTF alone; the plain text is not looked at.
  return !rtf.empty();
}

bool TQLBrowserMail::GetImageFileData(tQLXDomNode* node, std::string& fileName, std::vector<uint8_t>& bytes) {
  if (!node) return false;
  // Comes before the walk because the loop below reads the image data and bitmaps of the elements.
  browser_.LoadPictureData(node);
  for (tQLXDomNode* element : node->Flatten()) {
    if (element->Kind != nkElement || element->Code != QLX_IMAGE) continue;
    auto* data = NodeData<TQLXImageData>(element);
    if (!data) continue;
    TBookSet* books = settings_ ? settings_->FBookSet.get() : nullptr;
    // All sources of one picture, its bitmap included, are tried before the next picture. A first
    // picture with only a bitmap therefore wins over a second one that has a file.
    for (const std::string* list : {&data->DownloadSource, &data->BigSource, &data->Source}) {
      // A picture offering several files ("a.gif,b.jpg") gives its first here; choosing
      // among them is the browser's select-image event.
      const std::string name = list->substr(0, list->find(','));
      // The name is empty for an unset source and also for a list such as ",b.jpg"; both fall
      // through to the next source.
      if (name.empty() || !books) continue;
      HBArray file;
      books->LoadFile(browser_.FBook, name, file);
      if (file.empty()) continue;
      fileName = name;
      bytes.assign(file.begin(), file.end());
      return true;
    }
    if (data->Bitmap && EncodePicture(*data->Bitmap, TPictureFormat::Jpeg, bytes)) {
      // The bitmap has no file name, so this one supplies the extension that Email gives the
      // temporary file.
      fileName = "picture.jpg";
      return true;
    }
  }
  return false;
}

// --- TFQuestCheck ------------------------------------------------------------------------

TFQuestCheck::TFQuestCheck(QWidget* owner, const TQLLanguage* language) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize(255, 275);
  auto* column = new QVBoxLayout(this);
  sQuestion = new QLabel(this);
  sQuestion->setWordWrap(true);
  column->addWidget(sQuestion);
  // Index 0 to 8 becomes box 1 to 9, in the object names as in SetCheckBox and GetChecked. A box
  // stays hidden until SetCheckBox gives it a caption.
  for (int i = 0; i < 9; ++i) {
    boxes_[i] = new QCheckBox(this);
    boxes_[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
    boxes_[i]->hide();
    column->addWidget(boxes_[i]);
  }
  column->addStretch();
  auto* buttons = new QHBoxLayout;
  bOk = new QPushButton(LanguageText(language, "Ok", "Ok"), this);
  bOk->setDefault(true);
  bCancel = new QPushButton(LanguageText(language, "Abbrechen", "Abbrechen"), this);
  buttons->addStretch();
  buttons->addWidget(bOk);
  buttons->addWidget(bCancel);
  column->addLayout(buttons);
  connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Works without the dialog being shown: Email also uses it to record a kind given by the action. A
// number outside 1 to 9 is ignored.
void TFQuestCheck::SetCheckBox(int n, const std::string& caption, bool checked) {
  QCheckBox* box = CheckBox(n);
  if (!box) return;
  box->setText(plat::ToQString(caption));
  box->setChecked(checked);
  box->show();
}

// Boxes that were never set are unchecked, so Email can ask for all its kinds without knowing
// which were offered.
bool TFQuestCheck::GetChecked(int n) const {
  QCheckBox* box = CheckBox(n);
  return box && box->isChecked();
}

// --- SendMailModal -----------------------------------------------------------------------

std::string SendMailModal(QWidget* form, const TMailSender& send, const std::string& subject,
                          const std::string& body, const std::string& attachments) {
  QDialog window(form, Qt::FramelessWindowHint | Qt::Dialog);
  window.setGeometry(0, 0, 1, 1);
  QTimer timer;
  timer.setInterval(10);
  std::string failure;
  // Capturing the locals by reference holds because exec below does not return before the window
  // closes, and the timer ends with this function.
  QObject::connect(&timer, &QTimer::timeout, &window, [&] {
    // The timer repeats every 10 ms. If send runs an event loop of its own, a further tick would
    // start the same mail again, so it stops first.
    timer.stop();
    // An exception must not leave a slot through Qt's event loop; it becomes a failure text
    // instead, and the window still gets closed.
    try {
      if (send) failure = send(subject, body, attachments);
    } catch (const std::exception& error) {
      LogError(std::string("Mail: ") + error.what());
      failure = MailFailureText(nullptr, MAPI_E_FAILURE);
    }
    window.close();
  });
  timer.start();
  window.exec();
  if (form) {
    form->raise();
    form->activateWindow();
  }
  return failure;
}

// --- TMailCommands -----------------------------------------------------------------------

TMailCommands::TMailCommands(QWidget* mainWindow, TLayoutActions& actions, IPrintJobHost& host, TMailContext context)
    : main_(mainWindow), actions_(actions), host_(host), context_(std::move(context)) {
  // Only members the caller left empty get a default. The defaults capture this, so the object has
  // to stay where it is while they can be called; they ask the host for its settings at each call.
  if (!context_.Browser) {
    context_.Browser = [this](QWidget* control) -> std::unique_ptr<IMailBrowser> {
      auto* browser = dynamic_cast<TQLBrowser*>(control);
      if (!browser) return nullptr;
      return std::make_unique<TQLBrowserMail>(*browser, host_.Settings());
    };
  }
  if (!context_.Send) {
    context_.Send = [this](const std::string& subject, const std::string& body, const std::string& attachments) {
      TTools* tools = host_.Settings();
      return tools ? tools->SendMail(subject, body, attachments) : std::string();
    };
  }
  if (!context_.ShowFailure) {
    context_.ShowFailure = [this](const std::string& text) {
      if (TTools* tools = host_.Settings(); tools && tools->OnShowMessage) tools->OnShowMessage(text);
    };
  }
  if (!context_.EditPostcard) {
    context_.EditPostcard = [this](QWidget* owner, const std::string& file) {
      TTools* tools = host_.Settings();
      return EditPostcard(owner, tools ? tools->FLanguage.get() : nullptr, file);
    };
  }
  if (!context_.AskKinds) context_.AskKinds = [](TFQuestCheck& dialog) { return dialog.exec() == QDialog::Accepted; };
}

void TMailCommands::Install() {
  // The handler captures this, so the object must exist for as long as the action can fire.
  actions_.SetHandler("func_email", [this](QObject* sender) { FuncEmail(sender); });
}

std::string TMailCommands::Text(const char* key, const char* text) const {
  TTools* tools = host_.Settings();
  return GetText(tools ? tools->FLanguage.get() : nullptr, key, text);
}

void TMailCommands::FuncEmail(QObject* sender) {
  auto* control = qobject_cast<QWidget*>(sender);
  // The view built here only tests whether the sender is a browser; Email builds its own. Any
  // other sender, or none, leads to the host's default browser.
  QWidget* browser = control && context_.Browser(control) ? control : host_.DefaultBrowser();
  if (!browser) return;
  std::string kind, stylesheet;
  if (sender) {
    kind = actions_.GetActionParameter(sender, "func_email", "", "");
    // Email searches kind for words, so a stylesheet whose name contains "text" would otherwise
    // select the text mail. What stands before STYLESHEET is kept.
    if (auto at = kind.find("STYLESHEET"); at != std::string::npos) kind.erase(at);
    stylesheet = actions_.GetActionParameter(sender, "func_email", "STYLESHEET", "");
  }
  Email(browser, kind, stylesheet);
}

void TMailCommands::Email(QWidget* control, std::string kind, const std::string& stylesheet) {
  std::unique_ptr<IMailBrowser> browser = control ? context_.Browser(control) : nullptr;
  if (!browser) return;
  // Stays null without a stylesheet. The picture and postcard boxes are then not offered, and a
  // kind asking for them ends in the failure message.
  std::unique_ptr<tQLXDomNode> picture;
  if (!stylesheet.empty()) picture = host_.ApplyStylesheet(browser->Document(), stylesheet);

  TTools* tools = host_.Settings();
  TFQuestCheck dialog(main_, tools ? tools->FLanguage.get() : nullptr);
  if (kind.empty()) {
    dialog.SetCheckBox(1, "Text", true);
    dialog.SetCheckBox(2, "Rich Text Format (RTF)", false);
    if (picture) {
      dialog.SetCheckBox(3, "Bild ", false);
      dialog.SetCheckBox(4, "Postkarte", false);
    }
    // Cancelling ends the command before any file is written.
    if (!context_.AskKinds(dialog)) return;
  } else if (kind.find("text") != std::string::npos) {
    dialog.SetCheckBox(1, "Text", true);
  } else if (kind.find("rtf") != std::string::npos) {
    dialog.SetCheckBox(2, "Rich Text Format (RTF)", true);
  } else if (kind.find("image") != std::string::npos) {
    dialog.SetCheckBox(3, "Bild ", true);
  } else if (kind.find("postcard") != std::string::npos) {
    dialog.SetCheckBox(4, "Postkarte", true);
  }

  std::string subject, body, pictureFile, rtfFile;
  // A postcard is made from the page's picture, so both choices need the picture file first.
  if (dialog.GetChecked(3) || dialog.GetChecked(4)) {
    std::string name;
    std::vector<uint8_t> bytes;
    if (picture && browser->GetImageFileData(picture.get(), name, bytes) && !bytes.empty())
      pictureFile = WriteTempFile(ExtensionOf(name),
                                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Without a picture there is nothing to send, and a postcard has nothing to show.
    if (pictureFile.empty()) {
      context_.ShowFailure(Text("MAILNOPICTURE", "Diese Seite hat kein Bild, das sich versenden l\xE4sst."));
      return;
    }
    if (dialog.GetChecked(4)) {
      const std::string card = context_.EditPostcard(main_, pictureFile);
      if (card.empty() || !plat::FileExists(card)) return;
      // The card replaces the plain picture, so ticking both boxes attaches one file, the card.
      // Cancelling the card above gives up the whole mail, ticked text included.
      pictureFile = card;
      subject = Text("Postcard_Title", "Quillarium7Q7 - Postkarte");
    }
  }
  if (dialog.GetChecked(1) || dialog.GetChecked(2)) {
    std::string rtf, plain;
    // One export serves both choices; the null node asks for the selection or the whole document.
    if (browser->GetRtfForSave(nullptr, rtf, plain)) {
      if (dialog.GetChecked(2)) rtfFile = WriteTempFile(".rtf", rtf);
      if (dialog.GetChecked(1)) body = plain;
    }
  }
  // Paths go to the mail layer in Windows-1252 like every other path.
  std::string attachments = plat::FromNativePath(pictureFile);
  if (!rtfFile.empty()) {
    // A carriage return separates the paths, picture first. With only an RTF file the list is that
    // single path without a separator.
    if (!attachments.empty()) attachments += '\r';
    attachments += plat::FromNativePath(rtfFile);
  }
  if (const std::string failure = SendMailModal(main_, context_.Send, subject, body, attachments); !failure.empty())
    context_.ShowFailure(failure);
  // The files stay: the mail program reads them after the hand-over, and the private
  // temporary folder goes when the program ends.
}
