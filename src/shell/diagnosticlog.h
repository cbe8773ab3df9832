#pragma once
// The diagnostic window's log list, made hidden at the first log switch; the window that
// shows it comes with the about box.

#include <QListWidget>
#include <memory>

#include "core/logging.h"

class TDiagnosticLogList : public QListWidget, public ILogWindowLines {
 public:
  TDiagnosticLogList();
  int Count() const override { return count(); }
  void Delete(int index) override { delete takeItem(index); }
  void Add(const std::string& line) override;
};
