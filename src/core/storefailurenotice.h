#pragma once

#include <functional>
#include <string>

class TQLLanguage;
namespace plat {
class TRegistry;
struct FileFailure;
}

// Whatever part of the reader's data the settings store fails to keep (lists, contents
// edits), the reader hears of it once, and again only after a save has succeeded: every
// save tries again, and a second box for the same full disk tells nothing new.
class TStoreFailureNotice {
 public:
  // True the first time after a success (or ever): the caller shows its message then.
  bool TakeTurnToTell() {
    if (told_) return false;
    told_ = true;
    return true;
  }
  // Told at start already (nothing can be written there): no box at the saves.
  void MarkTold() { told_ = true; }
  void Saved() { told_ = false; }

 private:
  bool told_ = false;
};

// Tells the reader (show, when given) and the log what the store found damaged in the
// user hive of reg since it was last told: at start, or at the save that met it.
void TellHiveDamage(plat::TRegistry& reg, const TQLLanguage* language,
                    const std::function<void(const std::string& message)>& show);

// The message for a save that gave up waiting for another running reader's save.
std::string HiveLockedMessage(const TQLLanguage* language);

// Why a file could not be read or written, in the reader's words, naming the file as the
// file system spells it; empty when the system gave no reason.
std::string FileFailureText(const TQLLanguage* language, const plat::FileFailure& failure);
