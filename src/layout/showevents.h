#pragma once
// The show actions of a window's controls, run when the window shows.

class QObject;

// Runs the show actions of the menu items, date and edit fields, check boxes, combo boxes
// and labels below the component, depth first, each before its own children and once.
void FireOnShowEvents(QObject* component);
// The same for the control itself and those below it.
void FireShowEventsOf(QObject* control);
