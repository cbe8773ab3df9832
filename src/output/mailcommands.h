#pragma once
// func_email: the shown document by mail, as plain text in the body, as an attached RTF
// file, as the attached picture of the page or as a postcard made from that picture; its
// choice dialog TFQuestCheck and the send window of SendMailModal. The mail itself goes
// through TTools::SendMail. Attachments stay in the private temporary folder until the
// program ends, since the desktop's mail program reads them after the hand-over.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QObject;
class QPushButton;
class QWidget;
class IPrintJobHost;
class TLayoutActions;
class TQLBrowser;
class TQLLanguage;
class TTools;
class tQLXDomNode;

// What func_email needs of a browser.
class IMailBrowser {
 public:
  virtual ~IMailBrowser() = default;
  // The shown document's tree; null when none is shown.
  virtual tQLXDomNode* Document() const = 0;
  // RTF and plain text of the node, else of the selection, else of the whole document,
  // with the condition "Save" set during the export; false when nothing was exported.
  virtual bool GetRtfForSave(tQLXDomNode* node, std::string& rtf, std::string& plain) = 0;
  // The file name and bytes of the node's picture; false when it has none.
  virtual bool GetImageFileData(tQLXDomNode* node, std::string& fileName, std::vector<uint8_t>& bytes) = 0;
};

// A layout browser seen by func_email: the RTF is that of the node, else of the browser's
// selection, else of the whole document.
class TQLBrowserMail final : public IMailBrowser {
 public:
  TQLBrowserMail(TQLBrowser& browser, TTools* settings) : browser_(browser), settings_(settings) {}
  tQLXDomNode* Document() const override;
  bool GetRtfForSave(tQLXDomNode* node, std::string& rtf, std::string& plain) override;
  // The first picture in the node: its download file, else its large file, else its own
  // file from the book; a picture without a file gives its shown bitmap as JPEG.
  bool GetImageFileData(tQLXDomNode* node, std::string& fileName, std::vector<uint8_t>& bytes) override;

 private:
  TQLBrowser& browser_;
  TTools* settings_;
};

// Choice dialog: a question, nine hidden check boxes, Ok and Abbrechen.
class TFQuestCheck : public QDialog {
 public:
  TFQuestCheck(QWidget* owner, const TQLLanguage* language);
  // Box n (1 to 9) gets the caption (Windows-1252) and the state and becomes visible.
  void SetCheckBox(int n, const std::string& caption, bool checked);
  bool GetChecked(int n) const;
  QCheckBox* CheckBox(int n) const { return n >= 1 && n <= 9 ? boxes_[n - 1] : nullptr; }

  QLabel* sQuestion = nullptr;
  QPushButton* bOk = nullptr;
  QPushButton* bCancel = nullptr;

 private:
  QCheckBox* boxes_[9] = {};
};

// Sends one mail from a 1 x 1 modal window whose first timer tick calls send; the window
// closes whether or not the mail went. The calling form comes to the front afterwards.
// A sender returns what the reader is told when the mail did not go (empty when it went);
// SendMailModal returns that.
using TMailSender = std::function<std::string(const std::string& subject, const std::string& body,
                                              const std::string& attachments)>;
std::string SendMailModal(QWidget* form, const TMailSender& send, const std::string& subject,
                          const std::string& body, const std::string& attachments);

// What the mail commands reach outside the main window; tests give their own.
struct TMailContext {
  // The browser view of a control; null when it is no browser. Default: TQLBrowserMail.
  std::function<std::unique_ptr<IMailBrowser>(QWidget*)> Browser;
  // Default: TTools::SendMail of the host's settings object.
  TMailSender Send;
  // The postcard made from the picture file; empty when the reader cancels. Default:
  // EditPostcard (postcard.h).
  std::function<std::string(QWidget* owner, const std::string& file)> EditPostcard;
  // Shows the choice dialog; false when the reader does not answer OK. Default: exec.
  std::function<bool(TFQuestCheck&)> AskKinds;
  // Tells the reader why nothing went; a mail that went, or a command that did nothing
  // the reader could see, is said too. Default: the message box of the settings object.
  std::function<void(const std::string& text)> ShowFailure;
};

class TMailCommands {
 public:
  // mainWindow owns the dialogs; actions gives the senders' parameters.
  TMailCommands(QWidget* mainWindow, TLayoutActions& actions, IPrintJobHost& host, TMailContext context = {});

  // Sets the handler of func_email.
  void Install();
  void FuncEmail(QObject* sender);
  // The command after its parameters are read: browser (the sender's, else the default),
  // kind ("text", "rtf", "image", "postcard" or empty for the dialog), stylesheet.
  void Email(QWidget* browser, std::string kind, const std::string& stylesheet);

 private:
  std::string Text(const char* key, const char* text) const;

  QWidget* main_;
  TLayoutActions& actions_;
  IPrintJobHost& host_;
  TMailContext context_;
};
