#pragma once
// Files on disk. Core code names files with Windows-1252 paths using '\' or '/'; the
// routines here turn them into native (UTF-8, '/') paths at the file-system boundary.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

// Windows-1252 path with either separator -> native UTF-8 path with '/'.
std::string NativePath(std::string_view path1252);
// Native UTF-8 path -> Windows-1252 path (separators unchanged). A character the code
// page lacks (and a byte that is no UTF-8) is kept as an escape that NativePath turns back,
// so a path from the system survives the way through the Windows-1252 layers.
std::string FromNativePath(std::string_view nativePath);
// The escape FromNativePath wrote at text[at]: its length (0 when there is none there) and
// the character it stands for, or the byte that was no UTF-8 (byte true).
size_t PathEscapeAt(std::string_view text, size_t at, char32_t& cp, bool& byte);

// Replaces the file's content so that a crash leaves the old or the new content, never a
// mix: writes a temporary file beside it (mode 0600 unless the file exists, whose mode is
// kept), flushes it to disk, renames it over the target and flushes the folder.
// On failure returns false with a reason in *error and leaves the old file untouched.
// A symbolic link is written through: its target gets the content and the link stays.
// After a save, the temporary files that killed saves of the same file left behind are
// removed (RemoveSaveLeftovers).
bool WriteFileAtomic(const std::string& nativePath, std::string_view bytes, std::string* error = nullptr);
// Removes the temporary files of saves of the file that were killed before their rename:
// only names this program makes ("." + name + ".ql_save_" + six letters or digits), and
// not the one of a save still running, which holds a lock on it.
void RemoveSaveLeftovers(const std::string& nativePath);
// The same for every file of the folder whose name saved accepts: files written under
// names of their own (one a process) leave temporary files no single name finds.
void RemoveSaveLeftoversIn(const std::string& folder, const std::function<bool(std::string_view name)>& saved);

// Marks this process as a reader of the file while it runs: an empty file beside it, named
// "." + name + ".ql_reader_" + six letters or digits and locked until the process ends,
// however it ends. Once per process (a forked child makes its own).
void MarkAsReaderOf(const std::string& nativePath);
// Whether another running process marked itself a reader of the file; the marks of
// processes that ended go on the way.
bool OtherReadersOf(const std::string& nativePath);

// For a writer that cannot hand its bytes to WriteFileAtomic (a printer writing a PDF
// file, say): an empty new file beside the file (a symbolic link followed), named as
// WriteFileAtomic names its temporary files and locked as long as the object lives, so a
// sweep (RemoveSaveLeftovers) leaves it alone while it is written; the object removes it
// unless Replace put it in the file's place. Path is empty when it could not be made.
class TTemporaryBeside {
 public:
  explicit TTemporaryBeside(const std::string& nativePath, std::string* error = nullptr);
  ~TTemporaryBeside();
  TTemporaryBeside(const TTemporaryBeside&) = delete;
  TTemporaryBeside& operator=(const TTemporaryBeside&) = delete;
  const std::string& Path() const { return path_; }
  // Flushes what the writer put into it (a write error of the disk shows here), lets
  // complete judge its bytes, and renames it over the file (keeping the file's rights);
  // the leftovers of killed writes of the file go then. False with a reason in *error when
  // anything fails: the old file stays untouched and the temporary file goes.
  // complete gets the file's size and its last bytes (up to 1024).
  bool Replace(const std::function<bool(int64_t size, const std::string& tail, std::string& why)>& complete,
               std::string* error = nullptr);

 private:
  std::string target_;
  std::string path_;
  int lock_ = -1;
};

// Creates the file with the bytes (mode 0600). Fails when the name is taken by anything,
// a file or a symbolic link, so nothing is overwritten or followed; a partly written file
// is removed. On failure returns false with a reason in *error; *exists tells whether the
// name was taken.
bool WriteNewFile(const std::string& nativePath, std::string_view bytes, std::string* error = nullptr,
                  bool* exists = nullptr);

// Creates every missing folder of the path (mode 0700); existing ones keep their mode.
bool CreateFolders(const std::string& nativePath);

// Local time of the file's last change; false when the file is missing.
bool FileModifiedLocal(const std::string& nativePath, std::tm& local);

// A value that changes when the file is replaced or changed (its modification time with
// its device and inode folded in); -1 when the file is missing.
int64_t FileAge(const std::string& nativePath);
// FileAge and FileSize from one look at the file: what a cache of a file's contents compares
// to know whether to read it again. Both -1 when the file is missing.
struct TFileStamp {
  int64_t age = -1;
  int64_t size = -1;
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};
TFileStamp FileStamp(const std::string& nativePath);

}  // namespace plat
