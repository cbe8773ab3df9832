#pragma once
// The connections between built controls that can only be made once all of them exist:
// browsers with their companions, scrollers and panels; panes with their bars, labels and
// titles; toggle partners. And the page moves that bring a pane into view.

#include <QWidget>

#include "layout/showevents.h"

class ILayoutMainHost;
class TLayoutControls;

// The main window runs it once per build, at the first show after it: a second run would
// add companions, hand out bars and re-key targets again.
void WireLayoutPanes(TLayoutControls& controls, ILayoutMainHost& host);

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
