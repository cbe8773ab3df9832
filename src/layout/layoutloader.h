#pragma once
// The layout loader: the small form TFQLLLayout that is on screen while a layout file is
// read, its variables loaded, the file parsed and the tree handed to the main window's
// build walk; and TLayoutLoad, what one load shares with that walk (attribute reads with
// variables, display texts, pictures, VAR elements, progress, the duplicate-name state).
// A layout that cannot be opened, parsed or built ends the program after a message.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "document/domnode.h"
#include "platform/stringlist.h"
#include "layout/layoutimages.h"

class QFrame;
class QLabel;
class QProgressBar;
class QMessageBox;
class QTimer;
class TTools;
class TLayoutLoad;
class TQLXParser;

// The main window as a load sees it. The shell's main window implements it; tests put a
// recording fake in its place.
class ILayoutMainWindow {
 public:
  virtual ~ILayoutMainWindow() = default;
  // VAR elements count only before the main window exists.
  virtual bool MainWindowExists() const = 0;
  // Builds every window and control from the children of the root, with no parent
  // container. Single elements that fail are logged and skipped there; an exception that
  // escapes ends the program.
  virtual void BuildLayoutTree(TLayoutLoad& load, const tQLXDomNode& root) = 0;
  // After a build: the tree, for parts of it the window builds later.
  virtual void LayoutBuilt(std::unique_ptr<tQLXDomNode> tree, TLayoutLoad& load) {}
};

// Shows a failed load's message and ends the program (nothing saved). The production form
// never returns; a test's records the message and returns, and the load then stops.
class ILayoutHalt {
 public:
  virtual ~ILayoutHalt() = default;
  virtual void ShowErrorAndHalt(const std::string& message) = 0;
};

// The program's: a message box with an OK button, then the process ends.
class TLayoutHaltProcess : public ILayoutHalt {
 public:
  void ShowErrorAndHalt(const std::string& message) override;
  // The box it shows (message in Windows-1252): wide enough for the message's longest line,
  // up to the screen's width, since a path does not wrap.
  static std::unique_ptr<QMessageBox> ErrorBox(const std::string& message);
};

struct TLayoutLoadContext {
  TTools* Tools = nullptr;  // the settings object; null before it exists
  ILayoutMainWindow* MainWindow = nullptr;
  ILayoutHalt* Halt = nullptr;
  // The program folder (Windows-1252, ending in a delimiter); empty: the settings
  // object's, or without one the process's ProgramDir.
  std::string ProgramDir;
};

class TLayoutLoad {
 public:
  TLayoutLoad(const TLayoutLoadContext& context, std::string layoutFileName, TLayoutImageCache& images,
              std::function<void(int32_t position)> setProgress);

  const std::string& LayoutFileName() const { return layoutFileName_; }
  const TLayoutLoadContext& Context() const { return context_; }
  // The folder the layout file and its pictures are named from.
  std::string ProgramFolder() const;

  // The build walk's duplicate-name check: upper-cased, trimmed names of this load, and
  // whether its message box was shown.
  std::unordered_set<std::string> UsedNames;
  bool DuplicateReported = false;
  // Appended to the build-error message: the element the walk handled last.
  std::string LastElement;
  // The parser's node count.
  int32_t ProgressMax = 0;

  // The attribute's value (empty when absent), its %variables% expanded.
  std::string GetLayoutAttribute(const TQLAttrs& attrs, uint16_t code) const;
  // A display text: "#key" from the language, then entities decoded.
  std::string ExpandLayoutText(const std::string& text) const;
  // Borrowed for this load; copy to keep.
  const TQLBitmap* LoadLayoutImage(const std::string& fileName);
  // A picture named relative to the program folder, outside the cache; the caller owns it.
  std::unique_ptr<TQLBitmap> LoadUncachedImage(const std::string& fileName) const;
  // A VAR element: NAME and VALUE (both expanded) define a variable, unless the main window
  // exists, there is no settings object, or the name is defined already.
  void HandleVar(const TQLAttrs& attrs);
  // Called by the walk for every node before it handles it: at every step-th sibling
  // (step a tenth of the node count, at least 1) the bar shows the node's sequence number.
  void ShowProgress(int32_t siblingIndex, int32_t seqNo);
  // A message box with an OK button (the duplicate names of the build).
  void ShowMessage(const std::string& message) const;
  // Stands in for the box when set.
  std::function<void(const std::string&)> MessageBox;

 private:
  const TLayoutLoadContext& context_;
  std::string layoutFileName_;
  TLayoutImageCache& images_;
  std::function<void(int32_t)> setProgress_;
};

class TFQLLLayout : public QDialog {
 public:
  explicit TFQLLLayout(TLayoutLoadContext context, QWidget* parent = nullptr);
  ~TFQLLLayout() override;

  // Relative to the program folder, with its extension; may hold a subfolder.
  std::string FLayoutFileName;

  QFrame* Panel1 = nullptr;
  QLabel* sState = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QTimer* Timer1 = nullptr;  // one shot, 10 ms, started with the form

  // The start timer: image cache, LoadLayout, cache freed, form closed.
  void Timer1Timer();
  // Loads FLayoutFileName and builds the interface. True after a build or when parsing gave
  // no tree; false when a failure was reported (the halt returned: only in tests).
  bool LoadLayout();

  // The messages of the failures (Windows-1252), as the halt shows them.
  static std::string OpenFailureText(const std::string& path);
  // No layout named at all: the product configuration that names the layouts is missing
  // from the program folder, or names none.
  static std::string NoLayoutText(const std::string& programDir);
  static std::string ParseFailureText(const std::string& name, const std::string& message);
  // The reader gives the tree of what a damaged stream holds; for a layout that is no
  // layout (a window set built in part is worse than the message): the failure's text, or
  // empty when the stream the parser read was whole.
  static std::string DamagedLayoutText(const std::string& name, const TQLXParser& parser);
  static std::string BuildFailureText(const std::string& name, const std::string& message,
                                      const std::string& lastElement);

 private:
  std::string ProgramFolder() const;

  TLayoutLoadContext context_;
  std::unique_ptr<TLayoutImageCache> images_;
};
