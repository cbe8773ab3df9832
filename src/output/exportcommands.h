#pragma once
// The copy, export and save commands of the main window: func_copy (clipboard), func_export
// (save dialog, then RTF, plain text, HTML or the picture file), func_word (the page in the
// word processor), func_savenstart (saved and opened at once), the save entry of the
// browsers' popup menus, and the check whether an outside program can show a file. Files for
// outside programs go to the private temporary folder.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/filedialogs.h"

class QObject;
class QWidget;
class IPrintJobHost;
class TFQLV1Main;
class TQLBrowser;
class tQLXDomNode;

// The save dialog's filter for the formats (","-separated; empty: RTF and text) and the
// default extension its first entry sets. Formats that are neither rtf, txt, htm(l) nor in
// the extension list (",rtf,htm,txt," and a picture's extensions) are skipped.
struct TExportFilter {
  std::string Filter;
  std::string DefaultExt;
};
TExportFilter ExportFilter(const std::string& formats, const std::string& extensions);

// The name in the dialog's name box after another file type was chosen: the name with the
// extension of the type's first pattern ("*.TXT;*.TEXT" gives ".txt"), all lower-cased.
std::string ExportTypeChange(const std::string& name, const std::string& pattern);

// What the commands reach outside the main window; tests give their own.
struct TExportContext {
  // The save dialog; empty: the main window's file dialog.
  TFileDialogRunner RunFileDialog;
  // Opens a file with the program the desktop has for its type (the shell verb "open");
  // empty: xdg-open.
  std::function<bool(const std::string& fileNative)> OpenFile;
  // The program the desktop opens a file of that name with, empty when it knows none;
  // empty: the desktop's answer (xdg-mime).
  std::function<std::string(const std::string& fileNative)> ProgramForFile;
  // Starts the program with the file as its argument in the folder; empty: gtk-launch.
  std::function<bool(const std::string& program, const std::string& fileNative, const std::string& folderNative)>
      StartProgram;
  // A message box of the system (the missing word processor); empty: QMessageBox.
  std::function<void(const std::string& text)> SystemMessage;
  // The user's documents folder (native); empty: the desktop's, else the temporary folder.
  std::string DocumentsFolder;
};

class TExportCommands {
 public:
  TExportCommands(TFQLV1Main& main, IPrintJobHost& host, TExportContext context = {});

  // Sets the handlers of func_copy, func_export, func_word and func_savenstart and the save
  // entry of the browsers' popup menus.
  void Install();
  void FuncCopy(QObject* sender);
  void FuncExport(QObject* sender);
  void FuncWord(QObject* sender);
  void FuncSaveNStart(QObject* sender);
  // The save entry of a browser's popup menu.
  void BrowserExport(TQLBrowser* browser);
  // Whether a program can show the file; the NOPLAYER_<EXT> message when none can (always
  // for a name beginning with "!").
  bool CanShowExternalFile(QObject* browser, const std::string& fileName);

 private:
  std::string Text(const char* key, const char* text) const;
  TQLBrowser* BrowserOf(QObject* sender) const;
  std::string Parameter(QObject* sender, const char* word, const char* name) const;
  // Writes the bytes to a new file of the private temporary folder; its native path or empty.
  static std::string WriteTempFile(const std::string& prefix, const std::string& extension, std::string_view bytes);
  bool Open(const std::string& fileNative);
  // A hidden browser showing every result of the source's result list on one page (the
  // option BROWSERSEARCHRESULTS is "0" meanwhile); null when it shows nothing.
  std::unique_ptr<TQLBrowser> AllResults(TQLBrowser& source);
  // Whether the browser shows a page of search results (a result list and its stylesheet).
  static bool ShowsResultPage(const TQLBrowser& browser);

  TFQLV1Main& main_;
  IPrintJobHost& host_;
  TExportContext context_;
};
