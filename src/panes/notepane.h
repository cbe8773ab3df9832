#pragma once
// The note pane TQLNote: the editor of one reader's note. Rich text with its web addresses
// coloured, the list of attached files, and the owner line; it turns a note into its note
// string and back, and copies, exports, prints and mails it.

#include <QPointer>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "library/lists/notestring.h"
#include "layout/layoutpanes.h"
#include "ui/panel.h"

class QLabel;
class QListWidget;
class QMenu;
class QPrinter;
class QSplitter;
class QTextEdit;
class TBookSet;
class TQLLanguage;

struct TNoteContext {
  TBookSet* Books = nullptr;  // the owners of all notes
  const TQLLanguage* Language = nullptr;
  std::string ProjectTitle;
  // The user's documents folder for the export dialog.
  std::string DocumentsFolder;
  // A save dialog: filter ("text|pattern|..."), index (1-based, in and out), folder,
  // default extension; the chosen path (native, as the dialog gives it), empty when cancelled.
  std::function<std::string(const std::string& filter, int& index, const std::string& folder,
                            const std::string& extension)>
      ChooseSaveFile;
  // An open dialog with multiple choice; the chosen paths.
  std::function<std::vector<std::string>(const std::string& filter)> ChooseOpenFiles;
  // Hands a file or an address to the desktop with a verb ("open" or "print").
  std::function<void(const std::string& path, const std::string& verb)> ShellExecute;
  // The text lines as a rich-text document.
  std::function<std::string(const std::vector<std::string>& lines)> LinesToRtf;
  // The printer the reader chose; null when cancelled.
  std::function<QPrinter*()> ChoosePrinter;
  // Tells the reader of a failure (a PDF file the print could not write); empty: logged.
  std::function<void(const std::string& text)> TellFailure;
  // The configured print margins in millimetres: left, top, right, bottom.
  std::array<int32_t, 4> PrintMargins{};
  // Sends a mail: subject, body, attachment paths separated by CR.
  std::function<void(const std::string& subject, const std::string& body, const std::string& attachments)> SendMail;
  // The owner question: owners of all notes (CR-separated) and the current owner in, the
  // confirmed name out; false when not confirmed.
  std::function<bool(const std::string& owners, std::string& owner)> AskOwner;
};

// The page rectangle of a print in dots: each margin (mm) × dpi / 25.4, halves to even;
// the vertical resolution serves all four margins.
struct TNotePrintRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TNotePrintRect NotePrintRect(int32_t dpiY, int32_t pageWidth, int32_t pageHeight, const std::array<int32_t, 4>& margins);

class TQLNote : public TQLPanel, public ILayoutNote {
 public:
  TQLNote(QWidget* owner, bool transparent, TNoteContext context);

  // ILayoutNote
  void SetColor(TColor color) override;
  void SetReadOnly(bool readOnly) override;
  void SetShowEvent(TNotifyEvent event) override { OnShow = std::move(event); }
  const TNotifyEvent* ShowEvent() const override { return &OnShow; }
  void SetNoteText(const std::string& note) override;
  std::string GetNoteText() override;
  bool AskOwnerName() override;
  void MailNote(const std::string& rtf) override;
  bool IsModified() const override { return Modified; }
  void SetModified(bool modified) override { Modified = modified; }
  void SetSkipOwnerQuestion(bool skip) override { SkipOwnerQuestion = skip; }
  void FocusTextEnd() override;

  // The dialogs the pane asks through (they need the pane as their owner).
  void SetDialogs(decltype(TNoteContext::ChooseSaveFile) save, decltype(TNoteContext::ChooseOpenFiles) open,
                  decltype(TNoteContext::AskOwner) owner) {
    FContext.ChooseSaveFile = std::move(save);
    FContext.ChooseOpenFiles = std::move(open);
    FContext.AskOwner = std::move(owner);
  }

  void ParseNoteText(const std::string& note);
  void AddAttachment(const std::string& path);
  void CopyNote() override;
  void ExportNote() override;
  // Writes the note as ".rtf" (rtf) or ".txt" under the name (a native path) with that
  // extension; the path written.
  std::string ExportNoteTo(const std::string& fileNative, bool rtf);
  // The export dialog's file name after a change of type: a name with an extension takes
  // the chosen type's pattern ("*.RTF") from its first "." up to a ";", lower-cased.
  static std::string ExportTypeChange(const std::string& fileName, const std::string& pattern);
  void PrintNote() override;
  // The editor's lines, without the empty line after a last line break.
  std::vector<std::string> Lines() const;
  std::vector<std::string> AttachmentPaths() const;
  std::string Owner() const { return FOwner; }
  // Opens the web address under the position of the editor's text, when there is one.
  bool OpenWordAt(int position);
  void OpenAttachments(const std::string& verb);
  void DeleteSelectedAttachments();

  QLabel* OwnerLabel = nullptr;
  QTextEdit* Editor = nullptr;
  QListWidget* Attachments = nullptr;
  QSplitter* Splitter = nullptr;
  QMenu* EditorMenu = nullptr;
  QMenu* AttachmentMenu = nullptr;
  TColor PaneColour = clNone;
  bool ReadOnly = false;
  TNotifyEvent OnShow;
  bool Modified = false;
  bool SkipOwnerQuestion = false;

 protected:
  void Resize() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetOwner(const std::string& owner);
  void ColorizeUrls(const std::string& text);
  // The cursor at the end of the last line, writing in the plain colour.
  void PlaceCursorAtTextEnd();
  std::string Text(const char* key, const char* text) const;
  // Runs a command of the pane's own menus: what it throws is logged and told, never let
  // through to the event loop.
  void RunMenuCommand(const std::function<void()>& work);

  TNoteContext FContext;
  std::string FOwner;
};
