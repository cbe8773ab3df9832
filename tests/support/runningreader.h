#pragma once
// The settings object and its book set as the program has them between start and exit,
// wired as the library's start-up wires them: the book set's messages are collected, the
// lists and the contents edits are saved together, and the store was read.

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace quilltest {

// The settings object and its book set as the program has them between start and exit.
struct TRunningReader {
  TTools* before = GlobalTools;
  TTools tools;
  TBookSet* set = nullptr;
  std::vector<std::string> shown;  // what the reader was told

  TRunningReader() {
    tools.ReadProductConfig();
    tools.FOptions.SetValue("WILDCARDS", "*");
    GlobalTools = &tools;
    tools.FBookSet = TakeOwnership(new TBookSet(plat::FromNativePath(plat::ProgramFolder())));
    set = tools.FBookSet.get();
    tools.OnShowMessage = [this](const std::string& message) { shown.push_back(message); };
    set->OnShowMessage = tools.OnShowMessage;
    set->StoreFailureNotice = tools.FStoreFailureNotice;
    set->JoinUserHiveParts(tools.FUserHiveParts);
    tools.ReadRegistryValues();
    set->LoadUserData();
  }
  ~TRunningReader() { GlobalTools = before; }
  TBookSet* operator->() { return set; }
};

}  // namespace quilltest
