// The volumes the drive selector offers: the mounted filesystems a user works
// with, read from the kernel's mount table, and the texts shown for them.
// Nothing here uses Qt, so the choice of volumes is tested on plain text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantile {

enum class DriveKind { Removable, Fixed, Remote, CdRom, RamDisk };

enum class TextCase { Lower, Upper };

// One line of /proc/self/mounts, with the octal escapes of names undone.
struct MountEntry {
    std::string device;
    std::string mountPoint;
    std::string fsType;
    std::string options;
};

std::vector<MountEntry> ParseMountTable(std::string_view text);

// A volume as the selector lists it; the mount point plays the part of a drive
// letter: it identifies the volume and is what the folder list switches to.
struct Volume {
    std::string mountPoint;
    DriveKind kind = DriveKind::Fixed;
    std::string device;
    std::string networkName; // the remote share of a network mount
};

// What the choice of volumes needs to know of the machine beyond the mount table.
struct VolumeFacts {
    std::function<bool(const std::string& path)> isDirectory;
    std::function<bool(const std::string& device)> isRemovableDevice;
};

// The volumes worth offering, sorted by mount point: the root, real local
// filesystems, removable media, network mounts and writable RAM disks, leaving
// out the system's own mounts (/proc, /sys, /dev, /run, /boot, /snap, ...) and
// mounts of single files. A mount point mounted twice counts once, as its last
// mount hides the others.
std::vector<Volume> SelectUserVolumes(const std::vector<MountEntry>& mounts,
                                      const VolumeFacts& facts);

// The volume whose mount point is the longest prefix of path, or null.
const Volume* VolumeContaining(const std::vector<Volume>& volumes, std::string_view path);

// What reading a volume's information gives: its name and an identifier that
// stands where a serial number would.
struct VolumeInfo {
    std::string name;
    uint64_t identifier = 0;
};

// The item text: the mount point, then the kind's text when the volume could
// be read (a removable volume shows its mount point alone).
std::string DriveItemText(const Volume& volume, bool readable, TextCase textCase);

// The information text: the volume name, two spaces, the identifier in decimal.
std::string VolumeInfoText(const VolumeInfo& info);

// The warning for a volume that cannot be read.
std::string NotReadyMessage(const std::string& volumeName);

// The name a volume goes by: its label when it has one, otherwise the last
// component of its mount point (empty for the root).
std::string VolumeDisplayName(const std::string& mountPoint, const std::string& label);

} // namespace vantile
