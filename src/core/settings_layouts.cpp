// The settings object's layouts: the layout menu and the switch to another layout.
#include <algorithm>
#include <exception>

#include "core/htmlchar.h"
#include "core/layoutswitch.h"
#include "core/logging.h"
#include "core/settings.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiSameText;

namespace {

// Carries the choice of a layout from the menu to the main window. A menu click takes a screen
// picture, then SwitchLayout checks the name, hands the picture to a cover window, stores the file
// name and posts a message; the rebuild happens in the receiver. While gLayoutWindows is null
// there is no menu, picture or cover, but a valid switch is still stored and posted.
ILayoutWindows* gLayoutWindows = nullptr;

std::string ForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

void SetLayoutWindows(ILayoutWindows* windows) { gLayoutWindows = windows; }
ILayoutWindows* LayoutWindows() { return gLayoutWindows; }

// A dot counts as an extension only after the last separator: "main.xml" gives "main.qll", while
// "a.b/main" gives "a.b/main.qll".
std::string LayoutFileName(const std::string& name) {
  const size_t start = name.find_last_of("/\\:");
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (start == std::string::npos || dot > start)) {
    return name.substr(0, dot) + LayoutFileExt;
  }
  return name + LayoutFileExt;
}

// Two spellings of one file give the same key, so keys are for comparing, not for opening. An
// empty name gives an empty key, which matches no real layout.
std::string LayoutFileKey(const std::string& programDir, const std::string& name) {
  if (name.empty()) return {};
  std::string file = ForwardSlashes(LayoutFileName(name));
  std::string base = ForwardSlashes(programDir);
  if (!base.empty() && base.back() != '/') base += '/';
  if (!base.empty() && file.size() > base.size() && AnsiSameText(std::string_view(file).substr(0, base.size()), base)) {
    file.erase(0, base.size());
  }
  // The same folding as the switch's own lookup: "./", "a/../" and the case on disk.
  if (auto joined = plat::ConfinedJoin(plat::NativePath(programDir), file)) {
    return AnsiLowerCase(plat::FromNativePath(*joined));
  }
  return AnsiLowerCase(file);
}

void TTools::BuildLayoutMenu() {
  // Dropped first, so an early return leaves no menu of earlier layouts.
  FLayoutMenu.reset();
  if (FLayouts.Count() <= 1 || !gLayoutWindows) return;
  std::vector<TLayoutMenuEntry> entries;
  entries.reserve(FLayouts.Count());
  for (int i = 0; i < FLayouts.Count(); ++i) {
    entries.push_back({DecodeEntities(FLayouts.ValueFromIndex(i), true), FLayouts.Names(i)});
  }
  FLayoutMenu = gLayoutWindows->CreateLayoutMenu(entries, [this](const std::string& hint) {
    LayoutMenuClick(hint);
    // The answer is the layout after the click: the old file when the switch was refused.
    return FLayoutFile;
  });
}

void TTools::LayoutMenuClick(const std::string& hint) {
  if (hint.empty()) return;
  CaptureScreen();
  SwitchLayout(hint);
}

void TTools::CaptureScreen() {
  FScreenCapture.reset();
  if (!gLayoutWindows) return;
  try {
    if (std::unique_ptr<TQLBitmap> picture = gLayoutWindows->CaptureScreen()) {
      FScreenCapture = TakeOwnership(picture.release());
    }
  } catch (const std::exception& error) {
    LogError(std::string("Exception in Screencapture:") + error.what());
    FScreenCapture.reset();
  }
}

void TTools::SwitchLayout(const std::string& name) {
  if (!FLayoutSwitchState.empty()) return;  // the main window is still rebuilding
  const std::string file = LayoutFileName(name);
  // The name comes from the product configuration or a layout command: it must name a
  // file inside the program folder.
  const auto path = plat::ConfinedJoin(plat::NativePath(FProgramDir), file);
  if (!path || !plat::FileExists(*path)) return;
  if (LayoutFileKey(FProgramDir, FLayoutFile) == LayoutFileKey(FProgramDir, file)) return;

  if (gLayoutWindows && !gLayoutWindows->CoverWindowExists()) {
    // The picture is freed right after this call, so the cover window must have its content by
    // then.
    gLayoutWindows->CreateCoverWindow(FScreenCapture.get());
    FScreenCapture.reset();
  }
  FLayoutFile = file;
  PostMainWindowMessage(WM_MAIN_LAYOUTSWITCH, LayoutSwitchWParam, LayoutSwitchLParam);
}
