#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/environment.h"

namespace plat {

std::string MachineHivePath() {
  std::string beside = ProgramFolder() + "Quillarium.machine.settings";
  struct stat info {};
  if (::stat(beside.c_str(), &info) == 0) return beside;
  return "/etc/quillarium/machine.settings";
}

std::string UserHivePath() { return UserConfigFolder() + "settings.store"; }

namespace {

using Path = SettingsHive::Path;

// A change this process made and has not saved yet; replayed over the file's content.
struct Change {
  enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
  Path path;
  std::string name;
  SettingsValue value;

  void ApplyTo(SettingsHive& hive) const {
    switch (kind) {
      case Kind::CreateKey: hive.CreateKey(path); break;
      case Kind::DeleteKey: hive.DeleteKey(path); break;
      case Kind::SetValue: hive.SetValue(path, name, value); break;
      case Kind::DeleteValue: hive.DeleteValue(path, name); break;
    }
  }
};

// What tells us the file was replaced or rewritten since we read it.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};

  static FileStamp Of(const std::string& path) {
    FileStamp stamp;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    return stamp;
  }
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

// One hive file as this process sees it: the file's content as last read whole or written
// (the base) with the pending changes on top. Shared by every TRegistry (and thread) of
// the process.
class HiveFile {
 public:
  HiveFile(std::string path, bool machine) : path_(std::move(path)), machine_(machine) {}

  std::mutex mutex;

  // Re-reads the file when it changed on disk (or was never read). A file that cannot be
  // read or is damaged leaves the base read before, so that its missing entries never
  // count as deleted. Call with the mutex.
  void Refresh() {
    FileStamp stamp = FileStamp::Of(path_);
    if (loaded_ && stamp == stamp_) return;
    SettingsHive fresh;
    const bool whole = fresh.Load(path_);
    error_ = fresh.LastError();
    stamp_ = stamp;
    std::string copyError;
    if (fresh.Damaged()) FoundDamage(fresh, stamp, copyError);
    if (whole || !loaded_) Rebase(std::move(fresh));
  }

  const SettingsHive& Hive() const { return pending_.empty() ? base_ : view_; }
  const std::string& Error() const { return error_; }
  bool FoundLocked() const { return locked_; }
  std::optional<HiveDamage> TakeDamage() { return std::exchange(damage_, std::nullopt); }

  void Record(Change change) {
    if (pending_.empty()) view_ = base_;
    change.ApplyTo(view_);
    pending_.push_back(std::move(change));
  }

  // Writes the pending changes over the file's current content, under a lock that
  // other processes saving the same hive take too; change, when given, runs over that
  // content after them and goes into the same save. Call with the mutex.
  bool Save(const std::function<bool(SettingsHive&)>* change = nullptr) {
    locked_ = false;
    if (pending_.empty() && !change) return true;
    std::string lockPath = path_ + ".lock";
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
      error_ = "cannot open " + lockPath + ": " + std::strerror(errno);
      return false;
    }
    if (!LockWithin(lock, lockPath)) {
      ::close(lock);
      return false;
    }
    bool ok = SaveLocked(change);
    ::close(lock);  // releases the lock
    return ok;
  }

 private:
  // A save takes the lock for a moment; a holder stopped (a debugger, Ctrl+Z) must not
  // stop this process's GUI with it. Others' saves that go on meanwhile replace the file:
  // while they do, the wait is for a busy store, not a stopped holder, and goes on.
  bool LockWithin(int lock, const std::string& lockPath) {
    const auto wait = std::chrono::milliseconds(kHiveLockWaitMilliseconds);
    auto until = std::chrono::steady_clock::now() + wait;
    FileStamp seen = FileStamp::Of(path_);
    auto pause = std::chrono::milliseconds(1);
    while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        error_ = "cannot lock " + lockPath + ": " + std::strerror(errno);
        return false;
      }
      if (std::chrono::steady_clock::now() >= until) {
        locked_ = true;
        error_ = "another running program has held " + lockPath + " without saving for more than " +
                 std::to_string(kHiveLockWaitMilliseconds / 1000) + " seconds";
        return false;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(10));
      if (FileStamp now = FileStamp::Of(path_); !(now == seen)) {
        seen = now;
        until = std::chrono::steady_clock::now() + wait;
      }
    }
    return true;
  }

  bool SaveLocked(const std::function<bool(SettingsHive&)>* change) {
    FileStamp stamp = FileStamp::Of(path_);
    SettingsHive merged;
    const bool whole = merged.Load(path_);
    if (!whole && !merged.Damaged()) {
      error_ = merged.LastError();
      return false;
    }
    if (merged.Damaged()) {
      // Never replaced before it is kept.
      if (!FoundDamage(merged, stamp, error_)) return false;
      if (loaded_) merged = base_;
    }
    for (const auto& change : pending_) change.ApplyTo(merged);
    if (change && !(*change)(merged)) {
      error_ = "the change was not made";
      return false;
    }
    if (!merged.Save(path_)) {
      // Changes in memory stay; the next save tries again.
      error_ = merged.LastError();
      return false;
    }
    error_.clear();
    pending_.clear();
    view_.Clear();
    base_ = std::move(merged);
    stamp_ = FileStamp::Of(path_);
    loaded_ = true;
    return true;
  }

  // Keeps the damaged file beside itself and notes the damage for the reader, once per
  // state of the file. False when the copy could not be made (copyError says why).
  bool FoundDamage(SettingsHive& damaged, const FileStamp& stamp, std::string& copyError) {
    HiveDamage found{damaged.LastError(), {}, damaged.TooLarge(), loaded_};
    damaged.DamageHandled();
    const bool kept = machine_ || KeepDamagedCopy(path_, found.keptAs, copyError);
    if (!(stamp == damagedStamp_)) {
      damagedStamp_ = stamp;
      damage_ = std::move(found);
    } else if (damage_ && damage_->keptAs.empty()) {
      damage_->keptAs = found.keptAs;
    }
    return kept;
  }

  void Rebase(SettingsHive fresh) {
    base_ = std::move(fresh);
    view_.Clear();
    if (!pending_.empty()) {
      view_ = base_;
      for (const auto& change : pending_) change.ApplyTo(view_);
    }
    loaded_ = true;
  }

  std::string path_;
  bool machine_;  // never written, so never kept aside either
  SettingsHive base_;
  SettingsHive view_;  // base_ with the pending changes; unused while there are none
  std::vector<Change> pending_;
  FileStamp stamp_;
  bool loaded_ = false;
  std::string error_;
  bool locked_ = false;
  // What was found damaged, kept until it is taken; and the file's state then, so that one
  // damage is told once however many reads and saves meet it.
  std::optional<HiveDamage> damage_;
  FileStamp damagedStamp_;
};

std::mutex gFilesMutex;
std::map<std::string, std::shared_ptr<HiveFile>> gFiles;

std::shared_ptr<HiveFile> FileAt(const std::string& path, bool machine) {
  std::lock_guard lock(gFilesMutex);
  auto& file = gFiles[path];
  if (!file) file = std::make_shared<HiveFile>(path, machine);
  return file;
}

}  // namespace

struct TRegistry::Impl {
  RootKey root = RootKey::CurrentUser;
  // The hive of the open key; null when no key is open.
  std::shared_ptr<HiveFile> file;
  Path key;  // full path inside the hive
  bool writable = false;
  // The hive this object changed since its last save.
  std::shared_ptr<HiveFile> changed;
  std::string error;
  bool locked = false;  // the last save gave up waiting for the lock

  bool Machine() const { return root == RootKey::LocalMachine; }

  std::shared_ptr<HiveFile> RootFile() const {
    return Machine() ? FileAt(MachineHivePath(), true) : FileAt(UserHivePath(), false);
  }

  Path InHive(const std::string& path) const {
    Path names = SplitKeyPath(path);
    if (root == RootKey::ClassesRoot) names.insert(names.begin(), {"Software", "Classes"});
    return names;
  }

  void Open(std::shared_ptr<HiveFile> hive, Path path, bool forWriting) {
    file = std::move(hive);
    key = std::move(path);
    writable = forWriting;
  }

  // The hive and key that reads go to: the open key, else the root of the root's hive.
  std::pair<std::shared_ptr<HiveFile>, Path> ReadTarget() const {
    if (file) return {file, key};
    auto rootFile = RootFile();
    std::lock_guard lock(rootFile->mutex);
    rootFile->Refresh();
    return {rootFile, InHive("")};
  }

  std::optional<SettingsValue> Find(const std::string& name) const {
    auto [target, path] = ReadTarget();
    std::lock_guard lock(target->mutex);
    const SettingsValue* value = target->Hive().FindValue(path, name);
    if (!value) return std::nullopt;
    return *value;
  }

  bool Flush() {
    if (!changed) return true;
    std::lock_guard lock(changed->mutex);
    bool ok = changed->Save();
    error = ok ? std::string() : changed->Error();
    locked = changed->FoundLocked();
    if (ok) changed.reset();
    return ok;
  }

  template <typename Fn>
  bool Write(Fn&& change) {
    if (!file || !writable) return false;
    std::lock_guard lock(file->mutex);
    if (!file->Hive().KeyExists(key) || !change(*file)) return false;
    changed = file;
    return true;
  }
};

TRegistry::TRegistry(RootKey root) : d(std::make_unique<Impl>()) { d->root = root; }

TRegistry::~TRegistry() { CloseKey(); }

RootKey TRegistry::Root() const { return d->root; }

bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
  CloseKey();
  auto file = d->RootFile();
  Path key = d->InHive(path);
  std::lock_guard lock(file->mutex);
  file->Refresh();
  bool writable = !d->Machine();
  if (!file->Hive().KeyExists(key)) {
    if (!canCreate || !writable || key.size() > SettingsHive::kMaxDepth) return false;
    file->Record({Change::Kind::CreateKey, key, {}, {}});
    d->changed = file;
  }
  d->Open(std::move(file), std::move(key), writable);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& path) {
  CloseKey();
  auto file = d->RootFile();
  Path key = d->InHive(path);
  std::lock_guard lock(file->mutex);
  file->Refresh();
  if (!file->Hive().KeyExists(key)) return false;
  d->Open(std::move(file), std::move(key), false);
  return true;
}

bool TRegistry::KeyExists(const std::string& path) const {
  auto file = d->RootFile();
  std::lock_guard lock(file->mutex);
  file->Refresh();
  return file->Hive().KeyExists(d->InHive(path));
}

bool TRegistry::CloseKey() {
  bool ok = d->Flush();
  d->file.reset();
  d->key.clear();
  d->writable = false;
  return ok;
}

bool TRegistry::ValueExists(const std::string& name) const { return d->Find(name).has_value(); }

std::string TRegistry::ReadString(const std::string& name) const {
  auto value = d->Find(name);
  return value && value->kind == SettingsValue::Kind::String ? value->bytes : std::string();
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
  auto value = d->Find(name);
  return value && value->kind == SettingsValue::Kind::Integer ? value->integer : 0;
}

std::string TRegistry::ReadBinaryData(const std::string& name) const {
  auto value = d->Find(name);
  return value && value->kind == SettingsValue::Kind::Binary ? value->bytes : std::string();
}

bool TRegistry::WriteString(const std::string& name, const std::string& value) {
  return d->Write([&](HiveFile& file) {
    file.Record({Change::Kind::SetValue, d->key, name, SettingsValue::String(value)});
    return true;
  });
}

bool TRegistry::WriteInteger(const std::string& name, int32_t value) {
  return d->Write([&](HiveFile& file) {
    file.Record({Change::Kind::SetValue, d->key, name, SettingsValue::Integer(value)});
    return true;
  });
}

bool TRegistry::WriteBinaryData(const std::string& name, const std::string& bytes) {
  return d->Write([&](HiveFile& file) {
    file.Record({Change::Kind::SetValue, d->key, name, SettingsValue::Binary(bytes)});
    return true;
  });
}

bool TRegistry::DeleteValue(const std::string& name) {
  return d->Write([&](HiveFile& file) {
    if (!file.Hive().FindValue(d->key, name)) return false;
    file.Record({Change::Kind::DeleteValue, d->key, name, {}});
    return true;
  });
}

bool TRegistry::DeleteKey(const std::string& path) {
  if (d->Machine() || SplitKeyPath(path).empty()) return false;
  Path key = d->InHive(path);
  auto file = d->RootFile();
  std::lock_guard lock(file->mutex);
  file->Refresh();
  if (!file->Hive().KeyExists(key)) return false;
  file->Record({Change::Kind::DeleteKey, key, {}, {}});
  d->changed = file;
  return true;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  auto [file, path] = d->ReadTarget();
  std::lock_guard lock(file->mutex);
  return file->Hive().ValueNames(path);
}

SettingsHive TRegistry::HiveCopy() const {
  auto file = d->RootFile();
  std::lock_guard lock(file->mutex);
  file->Refresh();
  return file->Hive();
}

bool TRegistry::UpdateHive(const std::function<bool(SettingsHive& hive)>& change) {
  if (d->Machine()) return false;
  auto file = d->RootFile();
  std::lock_guard lock(file->mutex);
  bool ok = file->Save(&change);
  d->error = ok ? std::string() : file->Error();
  d->locked = file->FoundLocked();
  if (ok && d->changed == file) d->changed.reset();
  return ok;
}

std::optional<HiveDamage> TRegistry::TakeHiveDamage() {
  auto file = d->RootFile();
  std::lock_guard lock(file->mutex);
  file->Refresh();
  return file->TakeDamage();
}

bool TRegistry::LastSaveFoundLocked() const { return d->locked; }

std::string TRegistry::LastError() const {
  if (!d->error.empty()) return d->error;
  auto file = d->file ? d->file : d->RootFile();
  std::lock_guard lock(file->mutex);
  if (!d->file) file->Refresh();
  return file->Error();
}

}  // namespace plat
