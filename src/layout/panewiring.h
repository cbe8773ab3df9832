#pragma once
// The connections between built controls that can only be made once all of them exist:
// browsers with their companions, scrollers and panels; panes with their bars, labels and
// titles; toggle partners. And the page moves that bring a pane into view.

#include <QWidget>

#include "layout/showevents.h"

class ILayoutMainHost;
class TLayoutControls;

#include <cstdint>
#include <string>

// The steps of the wiring that serve one kind of pane, its bars and labels: a step with
// controls that wait for the first paint (TLayoutWaitingParts) runs once they are built.
enum TPaneWiring : unsigned {
  pwSearchBoxes = 1u << 0,
  pwRegister = 1u << 1,
  pwIndexHits = 1u << 2,
  pwSearchResults = 1u << 3,
  pwHistory = 1u << 4,
  pwMarks = 1u << 5,
  pwPrintSelect = 1u << 6,
  pwPrintPreview = 1u << 7,
};
// The step an element of that code and upper-case name takes part in; 0 for none.
unsigned PaneWiringOf(uint16_t code, const std::string& upperName);

// The main window runs it once per build, at the first show after it: a second run would
// add companions, hand out bars and re-key targets again. The steps in waiting are left
// out, for WireWaitingPanes once their controls are built.
void WireLayoutPanes(TLayoutControls& controls, ILayoutMainHost& host, unsigned waiting = 0);
void WireWaitingPanes(TLayoutControls& controls, ILayoutMainHost& host, unsigned steps);

// Steps of the wiring, open for tests.
void LinkBrowserTargets(TLayoutControls& controls);
void LinkSearchBoxes(TLayoutControls& controls);
void PairToggleButtons(TLayoutControls& controls);
// Tooltips show or not as the option SHOWHINT says; again after a form wrote it.
void ApplyHintOption(ILayoutMainHost& host);
// The pane a layout shows first: contents, marks, history, search results, index hits,
// register, the first that exists; null when none.
QWidget* FirstLayoutPane(const TLayoutControls& controls);

// Switches every page control above the control, up to the main window, to the sheet on
// the way, or with firstPage to its first sheet.
void ActivatePageOf(QWidget* control, bool firstPage, const QWidget* mainForm);
// True when the control lies on the sheet its nearest page control shows.
bool IsOnActivePage(const QWidget* control);
// Hides the nearest page control around the control when the control lies on a sheet of it.
void HidePaneTabControl(QWidget* control);
// Shows the form holding the control, unless that form is the main window.
void ShowOwnerForm(QWidget* control, const QWidget* mainForm);
