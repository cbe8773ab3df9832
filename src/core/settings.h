#pragma once
// TTools: the one settings and services object. It holds the publication's folders and
// names, the user options, the layouts, the language, the printer choice, the text rules,
// the reader's contents edits and the search-result document, and it owns the book set.
// Created first by the shell, before any window, and freed last; reached through
// GlobalTools. Texts are Windows-1252 byte strings; paths use '\' or '/'.
//
// Objects of later layers (book set, symbols, phonetic rules, pictures, menus, the result
// tree) are held here by forward declaration; whoever creates one hands it over with
// TakeOwnership, which records how to free it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/drawingaids.h"
#include "core/language.h"
#include "core/memini.h"
#include "core/storefailurenotice.h"
#include "core/savedtogether.h"
#include "platform/stringlist.h"

class TBookSet;
class TTools;
class TSymbolsDB;
class TPhoneticIndex;
class TPrintDialog;
class TPopupMenu;
class TQLBitmap;
class tQLXDomNode;

// An owning pointer to an object whose type this layer does not know.
template <typename T>
struct TLaterDeleter {
  void (*free)(T*) = nullptr;
  void operator()(T* object) const {
    if (free) free(object);
  }
};
template <typename T>
using TOwned = std::unique_ptr<T, TLaterDeleter<T>>;
// Call where T is complete.
template <typename T>
TOwned<T> TakeOwnership(T* object) {
  return TOwned<T>(object, TLaterDeleter<T>{[](T* p) { delete p; }});
}

// What the settings object needs of a printer; the print support implements it.
class IPrinter {
 public:
  virtual ~IPrinter() = default;
  // 0 portrait, 1 landscape.
  virtual uint8_t Orientation() const = 0;
  // Position in the system's printer list; -1 when it is not listed there.
  virtual int32_t Index() const = 0;
  virtual std::string Name() const = 0;
  // Horizontal dots per inch. May throw.
  virtual int32_t ResolutionX() const = 0;
  // Printable page size in device pixels.
  virtual int32_t PageWidth() const = 0;
  virtual int32_t PageHeight() const = 0;
};

// The system's printers. None is installed in core (no printer); the print support
// installs its own at start-up.
class IPrinterSource {
 public:
  virtual ~IPrinterSource() = default;
  // The current printer, or null when no printer is installed. May throw.
  virtual IPrinter* CurrentPrinter() = 0;
  // The print dialog, made on first use and owned by the main window; null when none can
  // be shown.
  virtual TPrintDialog* CreatePrintDialog() = 0;
  // Shows it; true when the reader confirmed, and the choice is then the current printer.
  virtual bool ExecutePrintDialog(TPrintDialog* dialog) = 0;
};

// A printer fact of the settings object (the printer, its orientation), read the first time
// it is asked for: asking the system for its printers loads the print support, which a
// start that prints nothing does not need. Once set it holds what it was given.
template <typename T>
class TPrinterFact {
 public:
  explicit TPrinterFact(std::function<T()> read) : read_(std::move(read)) {}
  TPrinterFact(const TPrinterFact&) = delete;
  TPrinterFact& operator=(const TPrinterFact&) = delete;
  TPrinterFact& operator=(T value) {
    read_ = nullptr;
    value_ = value;
    return *this;
  }
  bool Pending() const { return static_cast<bool>(read_); }
  // Read with this when next asked for, in place of what it holds.
  void ReadLater(std::function<T()> read) { read_ = std::move(read); }
  operator T() const {
    if (read_) {
      const std::function<T()> read = std::move(read_);
      read_ = nullptr;
      value_ = read();
    }
    return value_;
  }
  T operator->() const { return *this; }

 private:
  mutable std::function<T()> read_;
  mutable T value_{};
};

// The print job record of a caller: its first field is the printer to use.
struct TQLPrintJob {
  IPrinter* Printer = nullptr;
};
void SetPrinterSource(IPrinterSource* source);
IPrinterSource* GetPrinterSource();
// The debug lines naming the printer in use: its index, name, resolution and page size.
void LogPrinterDetails(const IPrinter& printer);

// The rule machines behind the text rules. Phonetic coding and replace rules belong to the
// book library, which installs them before it loads the rule files (library/textanalysis/textrules.h).
class ITextRuleMachines {
 public:
  virtual ~ITextRuleMachines() = default;
  // The text rewritten by the rules ("pattern=replacement" lines), in order.
  virtual std::string ApplyReplaceRules(const TStringList& rules, const std::string& text) = 0;
  // The word's phonetic code spelled back through the coder's rule table.
  virtual std::string PhoneticSpelling(TPhoneticIndex& index, const std::string& word) = 0;
};
void SetTextRuleMachines(ITextRuleMachines* machines);

// What the search-term expansions need of the book library: the books' word lists, the
// main book's information, phonetic codes, word roots and synonyms. The library installs
// them with its text-rule machines.
class ISearchTermMachines {
 public:
  enum class TWordList { Phonetic, ReversedPhonetic, WordRoot, WordFragment };
  virtual ~ISearchTermMachines() = default;
  // The lookup over every book of the set, one word a line (CR-separated).
  virtual std::string BookWordList(TBookSet& books, TWordList list, const std::string& word) = 0;
  virtual std::string MainBookInfo(TBookSet& books, const std::string& name) = 0;
  virtual std::string PhoneticCode(TPhoneticIndex& index, const std::string& word) = 0;
  virtual std::string PhoneticReverseCode(TPhoneticIndex& index, const std::string& code) = 0;
  virtual void WordRoot(const std::string& word, int& rootPos, std::string& folded, bool& hasRoot) = 0;
  // The term and its synonyms by the rules of the file, sorted, without duplicates.
  virtual std::vector<std::string> ExpandSynonymTerm(const std::string& fileName, const std::string& term) = 0;
};
void SetSearchTermMachines(ISearchTermMachines* machines);

// The main window's position, as SaveWindowPos and RestoreWindowPos see it.
class IWindowBounds {
 public:
  virtual ~IWindowBounds() = default;
  virtual int32_t Left() const = 0;
  virtual int32_t Top() const = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual void SetLeft(int32_t value) = 0;
  virtual void SetTop(int32_t value) = 0;
  virtual void SetWidth(int32_t value) = 0;
  virtual void SetHeight(int32_t value) = 0;
  // Keeps the platform from placing the window itself.
  virtual void SetDesignedPlacement() = 0;
};

// ExpandKeyEntities with a given rule list (null: every entity expands to nothing), for
// writers that sort keys by the rules they ship.
std::string ExpandKeyEntitiesWith(const std::string& text, const TStringList* entities);

// What the start and the end need of the book library: the book set, the symbol pictures,
// the phonetic coder, the word-separator table and the reader's lists belong to it. The
// library installs its machines before Init (library/librarymachines.h); without them Init opens
// no books and loads none of these rules.
class IStartupMachines {
 public:
  virtual ~IStartupMachines() = default;
  // An empty book set over the program folder. Its messages to the reader go to
  // tools.OnShowMessage.
  virtual TOwned<TBookSet> CreateBookSet(TTools& tools) = 0;
  // Opens the book (folder plus base name) and merges it under the key by its mode.
  virtual void AddBook(TBookSet& books, const std::string& path, const std::string& key) = 0;
  // The product version the book's configuration gives; empty when none or no such book.
  virtual std::string BookProductVersion(const TBookSet& books, const std::string& key) = 0;
  // Symbol pictures of the folder (relative ones from the program folder).
  virtual TOwned<TSymbolsDB> CreateSymbolsDB(const std::string& folder) = 0;
  // The rule file's [CharWrap] into the word-separator table, its [Replace] into the list.
  virtual void LoadWordWrapRules(const std::string& fileName, TStringList& replaceRules) = 0;
  virtual TOwned<TPhoneticIndex> CreatePhoneticIndex(const std::string& rules) = 0;
  virtual void LoadUserData(TBookSet& books) = 0;
  // All lists in one atomic replacement; false when they could not be saved (logged).
  virtual bool SaveUserData(TBookSet& books) = 0;
};
void SetStartupMachines(IStartupMachines* machines);
IStartupMachines* GetStartupMachines();

// Resource texts: file and value names.
inline constexpr char ProductConfigFileName[] = "Quillarium.cfg";
inline constexpr char KeyEntityFileName[] = "KeyEntity.cfg";
inline constexpr char PhoneticFileName[] = "KeyPhonetic.cfg";
inline constexpr char KeyWordWrapFileName[] = "KeyWordWrap.cfg";
inline constexpr char MainBookKey[] = "mainbook/mainbook";
inline constexpr char MainBookConfigName[] = "mainbook.cfg";
inline constexpr char RegLastLayout[] = "LastLayout";
inline constexpr char RegLocalPath[] = "LocalPath";
inline constexpr char RegUserName[] = "UserName";
inline constexpr char RegCompanyName[] = "CompanyName";
inline constexpr char RegMainWindowPos[] = "MainWindowPos";
inline constexpr char RegNoCDChange[] = "NoCDChange";
inline constexpr char RegNoContentTimeout[] = "NoContentTimeout";
inline constexpr char UninstallKey[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class TTools {
 public:
  // Create: the initial values below, WILDCARDS=* in the options and, when a printer is
  // installed, that printer and its orientation (asked of it when first read). Nothing is
  // read yet.
  TTools();
  // Destroy: the running mark 0, then the book set and the other owned objects in the
  // order the settings object frees them.
  ~TTools();
  TTools(const TTools&) = delete;
  TTools& operator=(const TTools&) = delete;

  // Builds everything that depends on files, in this order: the book set, the product
  // configuration, the symbol pictures, the settings store (ReadRegistrySettings), the rule
  // files (LoadRuleFiles), the layout menu and the word-wrap characters. Always true.
  bool Init();
  // The settings-store values (ReadRegistryValues), then the language, the main book, its
  // product version, the books registered in the store, the start layout, the reader's
  // lists and an update book in the folder "Update".
  void ReadRegistrySettings();
  // The exit: the settings-store values, the reader's lists and the contents edits, all in
  // one atomic replacement of the user hive. A failure is logged and shown (OnShowMessage);
  // false then, with the first reason in error when given.
  bool SaveSettings(std::string* error = nullptr);
  // The exit's save as the program ends: SaveSettings with one wait, lockWaitMilliseconds
  // at most, for another running reader's save for all its parts (a stopped one holds the
  // exit up once, not once per part). The savers' own messages only go to the log: the
  // caller tells the reader (error says why; locked: another reader holds the store).
  bool SaveSettingsAtExit(int lockWaitMilliseconds, std::string& error, bool& locked);
  // What the exit could not store goes into a recovery file of its own in
  // RecoveryFolder(): the exit's values, and the unsaved lists and contents edits with
  // what they were last stored as, so that the next start merges them like a save would.
  // The recovery files this process took in at its start, or kept before, go then (this
  // one holds what they held); a later exit save that succeeds takes this one away too.
  // False when the file could not be written either (error says why); keptAs names it.
  bool KeepForRecovery(std::string& keptAs, std::string& error);
  // The user's state folder's "recovery/", made at every start so that it can still be
  // written when the folder around it cannot.
  static std::string RecoveryFolder();
  // At start, after the lists: every recovery file an exit left is taken in, oldest first,
  // and saved at once; the reader is told (OnShowMessage) and the file goes once the
  // save succeeded. Else what it held stays as changes not yet stored, and the file stays.
  void TakeInRecovery();
  // The rule files of the program folder: KeyEntity.cfg into a new sorted FKeyEntities,
  // KeyWordWrap.cfg into the separator table and a new FReplaceRules, and a phonetic
  // coder for a KeyPhonetic.cfg that is not empty (none otherwise).
  void LoadRuleFiles();

  // Reads "Quillarium.cfg" in the program folder; a missing file or key keeps the default.
  void ReadProductConfig();

  // The settings-store steps of the start (machine values, then user values over them):
  // the registry path, the running mark, the window and copy values, the new-data notice,
  // the options, the program links and the contents edits.
  void ReadRegistryValues();
  // Stores the contents overlay at once (every edit of it is kept even when the program
  // ends without its exit); false when the store could not be saved (logged; the reader
  // is told once, and the edits stay in memory for the next save). Another reader on the
  // same publication may have saved its edits since this one read them: both are kept
  // (listmerge.h); an entry both added under the same key keeps theirs there and this
  // one's after its siblings, and FDynamicToc follows it there; moved receives those
  // keys (old, new).
  // Every save of the reader's lists takes the edits along while they wait to be stored, so
  // moved also receives the keys such a save moved since the last call.
  bool SaveDynamicToc(std::vector<std::pair<std::string, std::string>>* moved = nullptr);
  // The contents edits differ from what was last stored (or nothing was read yet).
  bool DynamicTocUnsaved() const;

  // "Running" in the publication's uninstall key, when that key exists: 1 at start, 0 at
  // the end.
  void WriteRunningMark(int32_t value);

  void SaveWindowPos(const IWindowBounds& window);
  // Each of the four fields that is a number is applied; an empty position changes nothing.
  void RestoreWindowPos(IWindowBounds& window);

  // The program's copy under LocalPath (LocalPath/ProjectName/<program file name>) to hand
  // over to: only when it exists, is a regular file that only its owner (root or this user)
  // may change, and is not the running program itself. The caller starts it with an
  // argument list, never through a shell.
  bool GetLocalCopyPath(std::string& path) const;

  // Gives every option of the defaults table that is absent its default; all of them when
  // FIXOPTIONVERSION is present and below 1.
  void ApplyOptionDefaults();

  // Replaces the language by <program folder><code>.lll (prefix "QL").
  void SetLanguage(const std::string& code);

  // "\SOFTWARE\" + FGroup + "\" + FProjectName.
  void BuildRegistryPath();

  // Text rules. Word lists are texts with one word a line.
  // Every "&name;" replaced by the name's value in FKeyEntities (empty when unknown); a
  // "&" without a ";" after it is dropped.
  std::string ExpandKeyEntities(const std::string& text) const;
  // FWordWrapChars from the option WORDWRAP: one entry a character, "name;" for an entity.
  void LoadWordWrapChars();
  // The text rewritten by FReplaceRules; unchanged without rules.
  std::string ApplyReplaceRules(const std::string& text) const;
  // Every run of letters (A-Z, a-z, ÄÖÜäöüß) replaced by its phonetic spelling; unchanged
  // without a phonetic coder or a book set.
  std::string PhoneticText(const std::string& text) const;
  bool HasPhoneticIndex() const;
  static std::string ReverseText(const std::string& text);
  // Reversed, but every "&...;" still reads forwards: ab&uuml;c gives c&uuml;ba.
  static std::string ReverseKeepEntities(const std::string& text);

  // Search-term expansions over the books' word lists. Word lists are texts with one word a
  // line (lines end in CR or CR LF).
  // Every entry replaced by its synonyms (the entry among them), a fuzzy marker dropped;
  // unchanged without the synonym file of the program folder.
  void ExpandSynonyms(TStringList* list) const;
  // The books' words sharing the word's root; the word itself when there are none.
  std::string ExpandWordRoot(const std::string& word) const;
  // The books' words containing the term (without its wildcards), collapsed by prefix
  // (haus, hausbau, katze give haus* and katze); the term with "*" when there are none.
  std::string ExpandWordFragment(const std::string& term) const;
  // The books' words that sound like the term; the term itself when there are none.
  std::string ExpandPhonetic(const std::string& term) const;
  // "user", "company", "productversion", "info.<name>" of the main book, or a value of the
  // program's version block; one "!" at either end is dropped.
  std::string ResolvePlaceholder(const std::string& name) const;

  // Opens the reader's mail program with the subject (first 255 characters), the whole
  // body and the attachments (one file per line) filled in; the reader addresses the mail
  // there. Failures are logged and returned as the words the reader is shown, in the
  // reader's language (empty: the mail program has the mail); a missing mail program is
  // one of them. The current folder is the same afterwards.
  std::string SendMail(const std::string& subject, const std::string& body, const std::string& attachments);
  // Shows the print dialog; on confirmation the chosen printer goes into the job, FPrinter
  // and (its orientation) FPrinterOrientation, and is logged. False when cancelled or when
  // no dialog can be shown.
  bool SelectPrinter(TQLPrintJob& job);

  // Layouts (core/layoutswitch.h has the windows they need).
  // FLayoutMenu from FLayouts: built only for more than one layout, one radio item per
  // line with the decoded caption and the file name as hint; none without windows.
  void BuildLayoutMenu();
  // A click on a layout menu item: with a hint, CaptureScreen, then SwitchLayout(hint).
  void LayoutMenuClick(const std::string& hint);
  // FScreenCapture := a picture of the screen; none (logged) when it cannot be taken.
  void CaptureScreen();
  // Asks the main window to rebuild with the layout name (".qll" put in place of its
  // extension). Ignored while a switch is pending (FLayoutSwitchState set), for the
  // current layout, and for a name that is no file in the program folder. Puts up the
  // cover window with FScreenCapture, which it takes.
  void SwitchLayout(const std::string& name);

  // Shows a message to the reader; the shell installs it before Init, so that the book
  // set's messages reach it too. Without it messages are only logged.
  std::function<void(const std::string& message)> OnShowMessage;
  // One notice for every save into the store (the book set's lists share it).
  std::shared_ptr<TStoreFailureNotice> FStoreFailureNotice = std::make_shared<TStoreFailureNotice>();
  // The owners of the user hive's data, each save writing along what the others left
  // unsaved; the contents edits are one, the book set's lists join.
  std::shared_ptr<TUserHiveParts> FUserHiveParts = std::make_shared<TUserHiveParts>();
  // Whether the books may go to the server a "ql7q7:" address named; the shell installs it
  // with OnShowMessage. Without it such a server is not used.
  std::function<bool(const std::string& server, const std::string& port)> OnConfirmProtocolServer;
  // The reader's answer when a book's files are out of reach (the message names the book
  // and its folder): Abort, Retry or Ignore. The shell installs it with OnShowMessage;
  // without it the read is given up without a question.
  enum class TDataMissingChoice { Abort, Retry, Ignore };
  std::function<TDataMissingChoice(const std::string& message)> OnAskDataMissing;

  // Fields, in the order of the settings object's description.
  std::unique_ptr<TStringList> FKeyEntities;   // sorted name=value; none until Init
  std::unique_ptr<TStringList> FReplaceRules;  // none until Init
  TOwned<TPhoneticIndex> FPhoneticIndex;
  TPrintDialog* FPrintDialog = nullptr;  // owned by the main window
  TPrinterFact<IPrinter*> FPrinter;           // not owned
  TPrinterFact<uint8_t> FPrinterOrientation;  // 0 portrait, 1 landscape
  std::string FProgramDir;               // with a trailing delimiter
  TOwned<TBookSet> FBookSet;
  std::unique_ptr<TQLLanguage> FLanguage;
  // The languages SetLanguage replaced, kept while the program runs: controls built with
  // one keep reading it (a switch is a reader's choice, so they stay few).
  std::vector<std::unique_ptr<TQLLanguage>> FFormerLanguages;
  TOwned<TSymbolsDB> FSymbolsDB;
  std::string FGroup = "Quillarium7Q7";
  std::string FRegistryPath;
  std::string FProjectName = "Quillarium7Q7";
  std::string FProjectTitle = "Quillarium7Q7";
  std::string FUserName;
  std::string FCompanyName;
  std::string FProductVersion;
  std::string FMainWindowPos;  // "left,top,width,height"
  std::string FMainbookPath;
  bool FRunAsWebserver = false;
  std::string FSymbolsDir;
  bool FTocBookRoot = true;
  bool FIndexKeyQuotes = true;
  std::string FLanguageCode = "de";
  std::string FDefaultFontName = "Arial";
  int32_t FDefaultFontSize = 8;
  TStringList FLayouts;  // name=caption
  std::string FLayoutFile;
  std::string FLocalPath;
  int32_t FPrintMarginLeft = 0;
  int32_t FPrintMarginTop = 0;
  int32_t FPrintMarginRight = 0;
  int32_t FPrintMarginBottom = 0;
  int32_t FFontBasePercent = 0;
  uint32_t FHeaderMargin = 0;
  uint32_t FFooterMargin = 0;
  TStringList FOptions;  // name=value
  TStringList FReg2Exe;  // name=program
  TMemIniFile FSessionIni;
  TStringList FDynamicToc;  // path=pic1,pic2,"file",title
  // The contents edits as last read from or written to the store: the base of the merge.
  std::vector<std::string> FDynamicTocStored;
  bool FDynamicTocStoredKnown = false;
  // The contents edits this process deleted in its saves since it started.
  std::vector<std::string> FDynamicTocDeletedHere;
  // Keys another reader's entries took while these edits were written, for the save that
  // holds them (written) and then for the next caller of SaveDynamicToc (untold).
  std::vector<std::pair<std::string, std::string>> FDynamicTocMovesWritten;
  std::vector<std::pair<std::string, std::string>> FDynamicTocMovesUntold;
  int FDynamicTocPart = 0;
  TStringList FVariables;
  TStringList FLayoutVariables;
  TStringList FWordWrapChars;
  std::string FStartupImage;
  uint32_t FStartupSeconds = 0;
  int32_t FMainViewPos = 0;
  bool FContentNoticeActive = false;
  TDateTime FContentNoticeDate = 0;
  // Whether the configuration gives the notice's date; without one the date is the start's
  // own, and a dismissal of an earlier start holds all the same.
  bool FContentNoticeDated = false;
  std::string FContentNoticeText;
  bool FNoCDChange = false;
  TOwned<TPopupMenu> FLayoutMenu;
  std::string FLayoutSwitchState;
  TOwned<TQLBitmap> FScreenCapture;
  TOwned<tQLXDomNode> FResultDom;
  // The diagnostic window's drawing aids, which the start-up keeps; null: none are on.
  const TDrawingAids* FDrawingAids = nullptr;

 private:
  void RegisterBooks(IStartupMachines& machines);
  void ChooseStartLayout();
  // A program-relative name (the program's current folder) made absolute.
  std::string ProgramPath(const std::string& name) const;
  void ReadWindowAndCopyValues(bool machine);
  void ReadNamedValues(const std::string& subKey, TStringList& list);
  void ReadDynamicToc();
  // The contents edits as a part of a save of the user hive (TUserHiveParts).
  void WriteDynamicTocInto(plat::SettingsHive& hive, const plat::SettingsHive& asStored);
  void DynamicTocStored();
  // Recovery files (taken in at start, or kept by this process) whose content is still
  // unsaved in this process.
  std::vector<std::string> FRecoveryFilesTaken;
  // The recovery file this process kept, written again by a later KeepForRecovery.
  std::string FRecoveryKeptAs;
};

// Logs the standard text of a Simple MAPI result code at error level; codes without a
// text (0 success, 1 user abort, ...) log nothing.
void LogMapiError(uint32_t code);
// What the reader is told of a mail that did not reach the mail program, in the language's
// words; empty for SUCCESS_SUCCESS.
std::string MailFailureText(const TQLLanguage* language, uint32_t code);

// The one settings object; null before its creation and after its destruction.
extern TTools* GlobalTools;
// Image folder of the current layout, with a trailing delimiter (set by the layout loader).
extern std::string LayoutImageDir;
inline constexpr char SynonymFileName[] = "KeySynonym.cfg";
// Marks a search-term entry (and a hit word) as fuzzy: it came from a value list.
inline constexpr char FuzzyTermMarker[] = "__QL7q7UNSCHARF__=";
