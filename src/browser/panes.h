#pragma once
// The browser's hold on its scroll panes. The scroll pane's header and the renderer's
// layout data both name a TEmbeddedControl of their own, so the browser reaches the panes
// only through these routines.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/controlbase.h"

class QObject;
class QWidget;
class TQLScrollPane;
class TScrollBox;
class TQLBitmap;

// A client-aligned scroll pane whose pane and inner box report resizes to onResize.
TQLScrollPane* NewPane(QWidget* parent, const std::string& name, const std::function<void(QObject*)>& onResize);
QWidget* PaneWidget(TQLScrollPane* pane);
TScrollBox* PaneBox(TQLScrollPane* pane);
// The scroll pane a control is, or the one whose inner box it is; null otherwise.
TQLScrollPane* AsPane(QObject* control);
TQLScrollPane* PaneOfBox(QObject* box);
// Both bars (and the corner) hidden and not allowed.
void HidePaneBars(TQLScrollPane* pane);
void AllowPaneBars(TQLScrollPane* pane, bool horizontal, bool vertical);
// The bars of the layout's scrollers (null: none) take the place of the pane's own.
void UseOutsideBars(TQLScrollPane* pane, QWidget* horizontalScroller, QWidget* verticalScroller);
void SetPaneColors(TQLScrollPane* pane, TColor color);
// The browser's eight bar pictures (VSBTOP, VSBBOTTOM, VSBBACK, VSBTRACK, HSBTOP, HSBBOTTOM,
// HSBBACK, HSBTRACK; null: none) given to the pane, which copies them.
void SetPaneSkins(TQLScrollPane* pane, const std::array<std::unique_ptr<TQLBitmap>, 8>& skins);
// The centre pane's way: the paint box stays put and the scroll position is painted in.
void SetEmbeddedMode(TQLScrollPane* pane);
int32_t PaneScrollPosition(const TQLScrollPane* pane);  // FVertPosition
int32_t PaneBarPosition(const TQLScrollPane* pane);     // the vertical bar's position
void SetPaneBarPosition(TQLScrollPane* pane, int32_t position);
// Moves the vertical bar (the drawn one when present) down by that many small changes;
// false when the pane has no vertical bar showing.
bool StepPaneBarDown(TQLScrollPane* pane, int32_t steps);
void SetPaneContentExtent(TQLScrollPane* pane, int32_t width, int32_t height);
// The arrow and wheel step of the pane's vertical bar: one line of the page's text, so a
// wheel notch (three steps) moves three lines.
void SetPaneLineStep(TQLScrollPane* pane, int32_t lineHeight);
bool PaneInExtentChange(const TQLScrollPane* pane);
// The horizontal bar's position; 0 when the pane shows no horizontal bar.
int32_t PaneHorzPosition(const TQLScrollPane* pane);
// Whether the pane may show a horizontal bar at all.
bool PaneAllowsHorzBar(const TQLScrollPane* pane);
// Whether the pane shows its vertical (or horizontal) bar.
bool PaneBarShown(const TQLScrollPane* pane, bool vertical);
// For a table panel laid out in a pane: adds its place (x, and its laid-out content top)
// and returns true; false for any other control. A panel that scrolls by itself is
// scrolled to (x, y) instead, which then becomes the panel's place.
bool AddTablePanelPlace(QWidget* control, int32_t& x, int32_t& y);

// The keys that scroll a pane or a table panel: Page Up, Page Down, End, Home, Up and Down.
bool IsScrollKey(int key);
// Where one of those keys puts a bar at position: a large change for the page keys, a small
// one for the arrows, End and Home to the ends; always within min..max.
int32_t KeyScrollTarget(int key, int32_t position, int32_t smallChange, int32_t largeChange, int32_t min,
                        int32_t max);
// Moves the pane's vertical bar for a scroll key (the drawn bar when it shows, else the
// standard one) and focuses the bar's parent; false when neither bar shows.
bool PaneKeyScroll(TQLScrollPane* pane, int key);
// The positions of the pane's horizontal and vertical bars (drawn, else standard); 0 for a
// direction without a bar.
int32_t PaneBarValue(const TQLScrollPane* pane, bool vertical);
