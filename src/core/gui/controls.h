#pragma once
// Relations between controls of the windows.

class QWidget;

// True when control is other or one of other's parents, up the parent chain (across
// windows too); false when either is null.
bool IsControlOrParent(const QWidget* control, const QWidget* other);
