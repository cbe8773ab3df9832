#pragma once
// The places the reader has visited: the back/forward list, the prior list of every visit,
// the list controls offered from them, and the history files (".pri") the prior list is
// saved to and loaded from.

#include <QObject>
#include <cstdint>
#include <string>

#include "platform/stringlist.h"

class TBookSet;

// The history pane as the history sees it.
class IPriorListPane {
 public:
  virtual ~IPriorListPane() = default;
  // Rebuilds the pane from the prior list.
  virtual void LoadHistory(const TStringList& priorList) = 0;
  // The prior list took one more entry at its end since the pane last heard of it: what a
  // rebuild would give.
  virtual void PriorEntryAdded(const TStringList& priorList) = 0;
  // The prior-list index of the entry the selected node shows; -1 without one. The pane
  // omits entries it cannot resolve, so its own row number is not that index.
  virtual int32_t GetSelectedPriorIndex() = 0;
};

// What the history needs of the main window that owns it.
class IHistoryHost {
 public:
  virtual ~IHistoryHost() = default;
  // A user option's value ("1" means on; defaults applied).
  virtual std::string Option(const std::string& name) = 0;
  // Opens a link in a target, as a link of the main window itself (no anchor).
  virtual void LinkClicked(const std::string& link, const std::string& target) = 0;
  // The parameter text the running command was given by the control that raised it.
  virtual std::string GetActionParameter(QObject* sender, const std::string& command) = 0;
  virtual QObject* FindComponentByRef(const std::string& reference) = 0;
  // The link stored by the last link click, and the book of the page shown last.
  virtual std::string PendingLink() = 0;
  virtual std::string CurrentBook() = 0;
  // The history pane of the layout; null when it has none.
  virtual IPriorListPane* HistoryPane() = 0;
  // File dialogs owned by the main window: the chosen native path, empty on cancel.
  virtual std::string ChooseOpenFile(const std::string& filter, const std::string& folder) = 0;
  virtual std::string ChooseSaveFile(const std::string& filter, const std::string& folder,
                                     const std::string& fileName) = 0;
  // The diagnostic window's history list, when that window is showing.
  virtual void ShowDebugHistory(const TStringList& history, int32_t index) = 0;
};

inline constexpr char PriorFileFilter[] = "Quillarium7Q7 Historie Dateien (*.pri)|*.pri";

// The lines of a history file: "<site id>,<entry>" with CR LF after each.
std::string FormatPriorFile(const TStringList& priorList);
// Lines without "," or with a first field that is no integer are skipped.
void ParsePriorFile(std::string_view text, TStringList& priorList);

class THistory {
 public:
  THistory(IHistoryHost& host, TBookSet* books);

  void AddHistory(const std::string& book, const std::string& link, const std::string& title, int32_t siteId,
                  const std::string& target);
  void AddCommandToHistory(QObject* sender, const std::string& command);
  void FuncNavigateBack(QObject* sender);
  void FuncNavigateFrwd(QObject* sender);
  void FuncFillPriorList(QObject* sender);
  void FuncDeletePrior(QObject* sender);
  void FuncLoadPrior(QObject* sender);
  void FuncSavePrior(QObject* sender);
  void UpdateDebugHistory();
  std::string HistoryEntryCaption(const std::string& entry);
  // A link that followed an anchor inside the shown page replaces the current entry,
  // keeping the current entry's target.
  void ReplaceCurrentEntry(const std::string& link);
  // The history pane shows the prior list again (a pane built after the list grew).
  void ReloadPane();

  TStringList FHistory;
  int32_t FHistoryIndex = -1;
  TStringList FPriorList;
  // Set while a back or forward step is being opened; the link opener clears it.
  bool FFromHistory = false;

 private:
  void Step(int32_t delta, const char* logPrefix);
  std::string PriorFolder();

  IHistoryHost& FHost;
  TBookSet* FBooks;
};
