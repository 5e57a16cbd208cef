/*
 * Turns the text of a mount table into the list of volumes to offer, and builds the texts shown
 * for them. ParseMountTable makes entries, SelectUserVolumes passes each to Classify and keeps the
 * accepted ones by mount point, and VolumeContaining and DriveItemText work on the resulting
 * volumes. Table order matters, because a later mount replaces or removes an earlier one at the
 * same place. The machine is consulted only through the functions in VolumeFacts, and either of
 * them may be left empty.
 */
#include "components/Volumes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace vantile {

namespace {

// The mount table writes a space, a tab, a newline and a backslash in a name
// as a backslash and three octal digits.
std::string UnescapeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(),
                                                  [](char c) { return c >= '0' && c <= '7'; })) {
                // For "\040" this gives 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without
                // three octal digits after it is copied unchanged.
                out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                         (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The fields are views into the line, valid only while the caller's text lives. Runs of blanks
// produce no empty fields.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// Matches whole path components: "/run" covers "/run/user" but not "/runner". The folder must have
// no trailing slash, so "/" covers only itself here and VolumeContaining treats the root
// separately.
bool IsUnder(std::string_view path, std::string_view folder) {
    if (path == folder)
        return true;
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
           path[folder.size()] == '/';
}

// Compares whole items between commas, so "rw" is not found in "ro,rwx". After the last item start
// becomes size + 1, which ends the loop.
bool HasOption(std::string_view options, std::string_view option) {
    size_t start = 0;
    while (start <= options.size()) {
        size_t end = options.find(',', start);
        if (end == std::string_view::npos)
            end = options.size();
        if (options.substr(start, end - start) == option)
            return true;
        start = end + 1;
    }
    return false;
}

constexpr std::array kNetworkTypes = {
    "nfs",         "nfs4",        "cifs",           "smb3",      "smbfs", "ncpfs",
    "afs",         "9p",          "ceph",           "glusterfs", "davfs", "fuse.sshfs",
    "fuse.rclone", "fuse.davfs2", "fuse.glusterfs", "fuse.s3fs"};
constexpr std::array kRamTypes = {"tmpfs", "ramfs"};
constexpr std::array kOpticalTypes = {"iso9660", "udf"};
// Local filesystems whose source is not a device node.
constexpr std::array kPoolTypes = {"zfs", "btrfs"};

// Trees that hold the system's own mounts, never a user's volume. Removable
// media are mounted under /run/media by some desktops, so that one is kept.
constexpr std::array kSystemTrees = {"/proc", "/sys", "/dev",     "/run",     "/boot",
                                     "/snap", "/efi", "/var/lib", "/var/snap"};

template <size_t N> bool OneOf(const std::array<const char*, N>& names, std::string_view value) {
    // The string_view on the left makes this compare characters, not pointers.
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return value == n; });
}

bool InSystemTree(std::string_view mountPoint) {
    // Must come before the list, which contains /run and would refuse these mounts.
    if (IsUnder(mountPoint, "/run/media"))
        return false;
    return std::any_of(kSystemTrees.begin(), kSystemTrees.end(),
                       [&](const char* tree) { return IsUnder(mountPoint, tree); });
}

bool IsOpticalDevice(std::string_view device) {
    return device.substr(0, 7) == "/dev/sr" || device == "/dev/cdrom" || device == "/dev/dvd";
}

// The kind of a mount, or nothing when it is not a volume a user cares about.
std::optional<DriveKind> Classify(const MountEntry& m, const VolumeFacts& facts) {
    // Tested before the system trees, so a share mounted under /var/lib is still offered, and a
    // root on the network counts as Remote.
    if (OneOf(kNetworkTypes, m.fsType))
        return DriveKind::Remote;
    const bool systemTree = InSystemTree(m.mountPoint);
    if (OneOf(kRamTypes, m.fsType)) {
        // A read-only RAM filesystem is one the system provides, not a RAM disk.
        if (systemTree || !HasOption(m.options, "rw"))
            return std::nullopt;
        return DriveKind::RamDisk;
    }
    // Accepted before the source is looked at, so a root whose source is not a device node is
    // still a fixed disk. A writable tmpfs root has already been taken as a RAM disk above.
    if (m.mountPoint == "/")
        return DriveKind::Fixed;
    if (systemTree)
        return std::nullopt;
    // Tested before the removable check, so a disc mounted under /media is a CD-Rom.
    if (OneOf(kOpticalTypes, m.fsType) || IsOpticalDevice(m.device))
        return DriveKind::CdRom;
    // Kernel filesystems such as proc name no device node and are dropped here; the pool types are
    // the exception.
    const bool deviceNode = m.device.substr(0, 5) == "/dev/";
    if (!deviceNode && !OneOf(kPoolTypes, m.fsType))
        return std::nullopt;
    if (IsUnder(m.mountPoint, "/media") || IsUnder(m.mountPoint, "/run/media") ||
        (deviceNode && facts.isRemovableDevice && facts.isRemovableDevice(m.device)))
        return DriveKind::Removable;
    return DriveKind::Fixed;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes of accented letters can be.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text) {
    std::vector<MountEntry> mounts;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // The line is split before its escapes are undone; the other way round, a space in a name
        // would break the field in two.
        const std::vector<std::string_view> fields = SplitFields(text.substr(start, end - start));
        // The first four fields are required and any after them are ignored; blank or shorter
        // lines are skipped.
        if (fields.size() >= 4)
            mounts.push_back({UnescapeMountField(fields[0]), UnescapeMountField(fields[1]),
                              std::string(fields[2]), std::string(fields[3])});
        start = end + 1;
    }
    return mounts;
}

std::vector<Volume> SelectUserVolumes(const std::vector<MountEntry>& mounts,
                                      const VolumeFacts& facts) {
    std::map<std::string, Volume> byMountPoint; // sorted, the last mount winning
    for (const MountEntry& m : mounts) {
        const std::optional<DriveKind> kind = Classify(m, facts);
        if (!kind) {
            // A refused mount still hides whatever was mounted at the same place before it, so the
            // earlier volume has to go.
            byMountPoint.erase(m.mountPoint);
            continue;
        }
        if (facts.isDirectory && !facts.isDirectory(m.mountPoint))
            continue;
        Volume v{m.mountPoint, *kind, m.device, {}};
        // A source of "none" names no share. The name then stays empty and DriveItemText falls
        // back to a general text.
        if (*kind == DriveKind::Remote && m.device != "none")
            v.networkName = m.device;
        byMountPoint[m.mountPoint] = v;
    }
    std::vector<Volume> volumes;
    for (auto& [mountPoint, volume] : byMountPoint)
        volumes.push_back(std::move(volume));
    return volumes;
}

// The result points into the caller's vector and is valid only until that vector changes. With
// volumes "/" and "/mnt/usb", the path "/mnt/usb/a" gives the second, while "/mnt/usb2" gives the
// root. A relative or empty path does not match the root.
const Volume* VolumeContaining(const std::vector<Volume>& volumes, std::string_view path) {
    const Volume* best = nullptr;
    for (const Volume& v : volumes) {
        const bool contains =
            v.mountPoint == "/" ? !path.empty() && path[0] == '/' : IsUnder(path, v.mountPoint);
        if (contains && (!best || v.mountPoint.size() > best->mountPoint.size()))
            best = &v;
    }
    return best;
}

std::string DriveItemText(const Volume& volume, bool readable, TextCase textCase) {
    std::string kindText;
    switch (volume.kind) {
    case DriveKind::Removable:
        break;
    case DriveKind::Fixed:
        kindText = "Disque dur";
        break;
    case DriveKind::Remote:
        kindText =
            volume.networkName.empty()
                ? std::string("Disque dur amovible")
                : (textCase == TextCase::Lower ? Lower(volume.networkName) : volume.networkName);
        break;
    case DriveKind::CdRom:
        kindText = "CD-Rom";
        break;
    case DriveKind::RamDisk:
        kindText = "Disque virtuel";
        break;
    }
    std::string text = volume.mountPoint;
    if (readable && !kindText.empty())
        text += "  " + kindText;
    // Upper case applies to the whole item, mount point included, so the result is for display and
    // not for use as a path. Lower case touches only the network name, above.
    return textCase == TextCase::Upper ? Upper(text) : text;
}

std::string VolumeInfoText(const VolumeInfo& info) {
    return info.name + "  " + std::to_string(info.identifier);
}

std::string NotReadyMessage(const std::string& volumeName) {
    return "L'unité [" + volumeName + "] n'est pas prete !";
}

std::string VolumeDisplayName(const std::string& mountPoint, const std::string& label) {
    if (!label.empty())
        return label;
    // "/mnt/usb" gives "usb"; for "/" the slash is at 0 and the rest is empty.
    const size_t slash = mountPoint.find_last_of('/');
    return slash == std::string::npos ? mountPoint : mountPoint.substr(slash + 1);
}

} // namespace vantile
