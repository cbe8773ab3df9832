#pragma once
// The layout's dealings with the document browser, kept apart because the browser's
// headers and the layout's name some things alike: its settings from the layout, its
// target name, and the companions, scrollers and panels the wiring gives it.

#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/qlbitmap.h"
#include "ui/controlbase.h"

class TQLScroller;
class TQLPanel;

struct TLayoutBrowserSettings {
  TColor MarkColor = clRed;
  TColor MarkBgColor = clYellow;
  TColor KeyMarkColor = clRed;
  TColor KeyMarkBgColor = clYellow;
  TColor SynonymMarkColor = clRed;
  TColor SynonymMarkBgColor = clYellow;
  TColor SelectColor = clWhite;
  TColor SelectBgColor = clBlue;
  // VSBTOP .. HSBTRACK, each its own copy.
  std::array<std::unique_ptr<TQLBitmap>, 8> ScrollSkins;
  bool VScroll = true;
  bool HScroll = true;
  bool Docking = false;
  bool PosNote = true;
  bool PosBookmark = true;
  std::string DefaultUrl;
  std::optional<int32_t> FontSize;
};

// A TQLBrowser, or another control that answers as a browser.
bool IsLayoutBrowser(const QWidget* control);
// The browser's target name (its frame name); false for no browser.
bool LayoutBrowserTarget(const QWidget* control, std::string& target);
void SetLayoutBrowserFrameName(QWidget* browser, const std::string& name);
// The settings go to the browser, which takes the pictures over.
void ApplyLayoutBrowserSettings(QWidget* browser, TLayoutBrowserSettings& settings);

void AddLayoutCompanionBrowser(QWidget* first, const std::string& key, QWidget* browser);
void SetLayoutBrowserScroller(QWidget* browser, TQLScroller* scroller, bool horizontal);
void AddLayoutBrowserPanel(QWidget* browser, TQLPanel* panel);
