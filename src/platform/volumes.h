#pragma once
// The mounted file systems, which stand in for the drive letters a publication's media
// were written for: where each is mounted, its volume label and what kind of drive it is.

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Kinds of drive as the media search orders them; Other covers memory and kernel file
// systems, which never hold a medium.
enum class TDriveType { Other, Removable, Fixed, Remote, CDRom };

struct TVolume {
  std::string root;   // native mount folder, ending in '/'
  std::string label;  // UTF-8; empty when the file system has none
  std::string device;
  std::string fileSystem;
  TDriveType type = TDriveType::Other;
};

class IVolumeSource {
 public:
  virtual ~IVolumeSource() = default;
  // Asked afresh each time: media are mounted and unmounted while the program runs.
  virtual std::vector<TVolume> MountedVolumes() = 0;
};

// The system's volumes from /proc/self/mounts, labels from /dev/disk/by-label and the
// removable flag from /sys/block.
IVolumeSource& SystemVolumes();

// A disc drive or disc image is a CD-ROM whatever its removable flag says.
TDriveType ClassifyVolume(std::string_view device, std::string_view fileSystem, bool removable);

struct TMountEntry {
  std::string device;
  std::string root;  // as listed, without a trailing '/'
  std::string fileSystem;
};
// The lines of a mount table (fstab format, octal escapes such as "\040" decoded).
std::vector<TMountEntry> ParseMountTable(std::string_view text);
// A name of /dev/disk/by-label, whose bytes outside plain ASCII are written "\xHH".
std::string DecodeLabelName(std::string_view name);

}  // namespace plat
