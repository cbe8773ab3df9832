/*
 * Checks how volumes are classified, how mount table text and escaped label names are decoded, and
 * whether the system's own volume list covers the test folder. The first two tests work on fixed
 * strings. The last reads the machine it runs on, so it checks properties instead of exact
 * entries.
 */
#include "platform/volumes.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using plat::TDriveType;

// Disc file systems win over the removable flag: udf on /dev/sdb1 is a CDRom, vfat on the same
// device is Removable.
TEST(Volumes, KindOfDrive) {
  struct Case {
    const char* device;
    const char* fileSystem;
    bool removable;
    TDriveType type;
  } cases[] = {
      {"/dev/sr0", "iso9660", true, TDriveType::CDRom},
      {"/dev/sr1", "auto", true, TDriveType::CDRom},
      {"/dev/loop3", "iso9660", false, TDriveType::CDRom},  // a disc image
      {"/dev/sdb1", "udf", true, TDriveType::CDRom},
      {"/dev/sdb1", "vfat", true, TDriveType::Removable},
      {"/dev/sda2", "ext4", false, TDriveType::Fixed},
      {"overlay", "overlay", false, TDriveType::Fixed},
      {"server:/export", "nfs4", false, TDriveType::Remote},
      {"//server/share", "cifs", false, TDriveType::Remote},
      {"user@host:", "fuse.sshfs", false, TDriveType::Remote},
      {"proc", "proc", false, TDriveType::Other},
      {"tmpfs", "tmpfs", false, TDriveType::Other},
      {"systemd-1", "autofs", false, TDriveType::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ClassifyVolume(c.device, c.fileSystem, c.removable), c.type) << c.device << " " << c.fileSystem;
  }
}

TEST(Volumes, MountTableAndLabelNames) {
  // Comment, blank and one-word lines are dropped, which leaves three entries. An octal escape
  // takes three digits, so \0402 is a blank and then 2.
  auto entries = plat::ParseMountTable(
      "/dev/sda2 / ext4 rw,relatime 0 0\n"
      "/dev/sr0 /media/anna/CD\\040TEIL\\0402 iso9660 ro 0 0\n"
      "# comment\n"
      "\n"
      "broken-line\n"
      "server:/x /mnt/net nfs4 rw 0 0");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].device, "/dev/sda2");
  EXPECT_EQ(entries[0].root, "/");
  EXPECT_EQ(entries[1].root, "/media/anna/CD TEIL 2");
  EXPECT_EQ(entries[1].fileSystem, "iso9660");
  EXPECT_EQ(entries[2].fileSystem, "nfs4");

  // \x takes two hex digits, so \x202 is a blank and a 2; malformed escapes stay as they stand.
  EXPECT_EQ(plat::DecodeLabelName("CD\\x20TEIL\\x202"), "CD TEIL 2");
  EXPECT_EQ(plat::DecodeLabelName("Gr\\xc3\\xbcn"), "Gr\xC3\xBCn");
  EXPECT_EQ(plat::DecodeLabelName("a\\xZZ\\x4"), "a\\xZZ\\x4");
}

TEST(Volumes, SystemVolumesCoverTheTestFolder) {
  auto volumes = plat::SystemVolumes().MountedVolumes();
  ASSERT_FALSE(volumes.empty());
  std::string folder = quilltest::TestFolder();
  bool covered = false;
  for (const plat::TVolume& volume : volumes) {
    ASSERT_FALSE(volume.root.empty());
    EXPECT_EQ(volume.root.back(), '/') << volume.root;
    // With its closing slash a root matches whole folder names: /home/ does not cover /homework.
    if (folder.rfind(volume.root, 0) == 0) covered = true;
  }
  EXPECT_TRUE(covered);
}

}  // namespace
