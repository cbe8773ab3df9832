// The diagnostic window's log list.

#include "shell/diagnosticlog.h"

#include "platform/text_qt.h"

// A list widget that receives log lines and adds each as an item.
TDiagnosticLogList::TDiagnosticLogList() {
  setObjectName("LogList");
  resize(width(), 200);
}

void TDiagnosticLogList::Add(const std::string& line) { addItem(plat::ToQString(line)); }
