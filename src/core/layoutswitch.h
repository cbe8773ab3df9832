#pragma once
// Switching the running program to another layout, as the settings object sees the
// windows: the layout menu, the picture of the screen and the cover window that hides the
// rebuild are made by the windows layer (core/gui/layoutswitch.h), which installs itself
// here at start-up. The switch request itself goes to the main window as a posted message.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"

class TPopupMenu;
class TQLBitmap;

// Posted with the parameters 0 and 9; the main window then rebuilds from FLayoutFile.
inline constexpr uint32_t WM_MAIN_LAYOUTSWITCH = WM_USER + 1017;
inline constexpr intptr_t LayoutSwitchWParam = 0;
inline constexpr intptr_t LayoutSwitchLParam = 9;

inline constexpr char LayoutFileExt[] = ".qll";

// One item of the layout menu; texts are Windows-1252.
struct TLayoutMenuEntry {
  std::string Caption;  // entities already decoded
  std::string Hint;     // the layout file name as configured
};

class ILayoutWindows {
 public:
  virtual ~ILayoutWindows() = default;
  // A popup menu without owner: one radio item per entry, in order. A click on an item
  // calls onClick with its hint; the layout file it answers (the current one afterwards,
  // switched or not) is the item that is marked then.
  virtual TOwned<TPopupMenu> CreateLayoutMenu(const std::vector<TLayoutMenuEntry>& entries,
                                              std::function<std::string(const std::string& hint)> onClick) = 0;
  // A picture of the program's own window (never of other programs' windows). Throws
  // std::exception, its text saying why (Windows-1252), when there is none to take.
  virtual std::unique_ptr<TQLBitmap> CaptureScreen() = 0;
  // Whether the cover window is up (it may have been clicked away or freed by the shell).
  virtual bool CoverWindowExists() const = 0;
  // Creates the cover window. With a picture: sized to it, where the pictured window
  // stood, showing it, above all windows, and shown; without one it stays hidden.
  virtual void CreateCoverWindow(const TQLBitmap* capture) = 0;
};

// Not owned; nullptr leaves the program without a layout menu, screen picture or cover.
void SetLayoutWindows(ILayoutWindows* windows);
ILayoutWindows* LayoutWindows();

// name with its extension replaced by ".qll" ("main" and "main.xml" give "main.qll").
std::string LayoutFileName(const std::string& name);

// What two spellings of one layout file have in common: its path in the program folder
// ('/' separated, "." and ".." folded, ".qll" in place of the extension) in lower case.
// A relative name and the same name after the program folder give the same key. Empty
// for an empty name.
std::string LayoutFileKey(const std::string& programDir, const std::string& name);
