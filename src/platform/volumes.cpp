/*
 * Builds the list of mounted volumes from the kernel's mount table. The table text is split into
 * entries, device paths under /dev/ are resolved through their links, and the resolved path serves
 * both to find a label and to test the removable flag. Device, file system and flag together then
 * decide the kind of drive. Nothing is kept between calls, so a new call reads the system's state
 * again. What cannot be read comes back as an empty string or map instead of an error, so a volume
 * may lack its label or count as not removable.
 */
#include "platform/volumes.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/text.h"

namespace plat {
namespace {

bool OneOf(std::string_view value, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), value) != names.end();
}

// An empty result means the path does not resolve; callers test for that and fall back.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return {};
  return buffer;
}

// Reads to the end of the stream without asking for a size first, since files in /proc report a
// size of 0.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DecodeOctal(std::string_view field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Three digits must follow the backslash: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A
    // backslash without them is copied as it is.
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) && octal(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

// Device (after links) -> label.
std::map<std::string, std::string> DiskLabels() {
  std::map<std::string, std::string> labels;
  const std::string folder = "/dev/disk/by-label/";
  // Closes the folder on every way out; unique_ptr does not call closedir for a null pointer.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return labels;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string device = RealPath(folder + name);
    if (!device.empty()) labels[device] = DecodeLabelName(name);
  }
  return labels;
}

bool IsRemovableDevice(const std::string& device) {
  if (device.rfind("/dev/", 0) != 0) return false;
  std::string name = device.substr(device.rfind('/') + 1);
  std::string node = "/sys/class/block/" + name;
  // The resolved path has a partition's folder inside its disk's, so cutting the last part of
  // ".../block/sdb/sdb1" gives the disk, ".../block/sdb".
  std::string disk = RealPath(node);
  if (disk.empty()) return false;
  // A partition's flag is its disk's.
  if (::access((disk + "/partition").c_str(), F_OK) == 0) disk = disk.substr(0, disk.rfind('/'));
  std::string flag = ReadSmallFile(disk + "/removable");
  return !flag.empty() && flag[0] == '1';
}

class TSystemVolumes : public IVolumeSource {
 public:
  std::vector<TVolume> MountedVolumes() override {
    std::vector<TMountEntry> mounts = ParseMountTable(ReadSmallFile("/proc/self/mounts"));
    std::map<std::string, std::string> labels = DiskLabels();
    // A folder mounted over again shows the last mount.
    std::map<std::string, TVolume> byRoot;
    for (const TMountEntry& mount : mounts) {
      TVolume volume;
      volume.root = mount.root;
      if (volume.root.empty() || volume.root.back() != '/') volume.root += '/';
      volume.device = mount.device;
      volume.fileSystem = mount.fileSystem;
      // The label map is keyed by resolved paths, so a mount listed through a link must be
      // resolved too or its label would not be found.
      std::string device = mount.device.rfind("/dev/", 0) == 0 ? RealPath(mount.device) : std::string();
      if (device.empty()) device = mount.device;
      if (auto label = labels.find(device); label != labels.end()) volume.label = label->second;
      volume.type = ClassifyVolume(device, mount.fileSystem, IsRemovableDevice(device));
      byRoot[volume.root] = std::move(volume);
    }
    std::vector<TVolume> volumes;
    // The map's order makes the result sorted by mount folder, not by order of mounting.
    for (auto& [root, volume] : byRoot) volumes.push_back(std::move(volume));
    return volumes;
  }
};

}  // namespace

IVolumeSource& SystemVolumes() {
  static TSystemVolumes volumes;
  return volumes;
}

// The first matching test wins, so the order counts: the file system lists come before the
// removable flag, and a file system in none of them is Removable or Fixed by the flag alone.
TDriveType ClassifyVolume(std::string_view device, std::string_view fileSystem, bool removable) {
  if (OneOf(fileSystem, {"iso9660", "udf"}) || device.rfind("/dev/sr", 0) == 0 || device.rfind("/dev/scd", 0) == 0)
    return TDriveType::CDRom;
  if (OneOf(fileSystem, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph", "glusterfs",
                         "fuse.sshfs", "fuse.rclone", "fuse.davfs", "davfs", "fuse.glusterfs"}))
    return TDriveType::Remote;
  // Memory and kernel file systems, and automount points that would mount on a look.
  if (OneOf(fileSystem,
            {"proc",       "sysfs",   "devtmpfs",    "devpts",   "tmpfs",     "ramfs",      "cgroup", "cgroup2",
             "securityfs", "debugfs", "tracefs",     "mqueue",   "hugetlbfs", "pstore",     "bpf",    "fusectl",
             "configfs",   "autofs",  "binfmt_misc", "efivarfs", "nsfs",      "rpc_pipefs", "rootfs", "selinuxfs"}))
    return TDriveType::Other;
  if (removable) return TDriveType::Removable;
  return TDriveType::Fixed;
}

std::vector<TMountEntry> ParseMountTable(std::string_view text) {
  std::vector<TMountEntry> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line break ends at the end of the text; start then lies past it and
    // the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size() && fields.size() < 3) {
      while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
      size_t next = pos;
      while (next < line.size() && line[next] != ' ' && line[next] != '\t') ++next;
      if (next > pos) fields.push_back(line.substr(pos, next - pos));
      pos = next;
    }
    // Blank and short lines are dropped here. Empty fields are not collected, so front() has a
    // character to read.
    if (fields.size() < 3 || fields[0].front() == '#') continue;
    // Decoding comes after splitting, or the blank from "\040" in a folder name would cut the
    // field in two.
    entries.push_back({DecodeOctal(fields[0]), DecodeOctal(fields[1]), std::string(fields[2])});
  }
  return entries;
}

std::string DecodeLabelName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // "\x20" gives 2 * 16 + 0 = 32, a blank. When HexDigit rejects a digit, the backslash is
    // copied and the rest follows as ordinary characters.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      int high = HexDigit(name[i + 2]), low = HexDigit(name[i + 3]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 3;
        continue;
      }
    }
    out.push_back(name[i]);
  }
  return out;
}

}  // namespace plat
