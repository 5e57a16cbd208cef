/*
 * Finds the machine's mounted volumes and describes them from what Linux exposes in proc, sysfs
 * and the udev links. ListVolumes passes the mount table through ParseMountTable and
 * SelectUserVolumes, lending the latter the two checks that touch the disk; ReadInfo adds a name
 * and an identifier for one volume. Lookups that fail yield false, an empty text or nothing.
 */
#include "components/SystemVolumes.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <sys/statvfs.h>
#include <unistd.h>

namespace vantile {

namespace fs = std::filesystem;

namespace {

// Copies the stream to its end without asking for the size, since files in proc report a size of
// zero. A file that cannot be opened gives an empty text.
std::string ReadWholeFile(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// A disk says whether it is removable in sysfs; a partition asks its disk.
bool IsRemovableDevice(const std::string& device) {
    std::error_code ec;
    // Resolves links such as those in /dev/mapper, because sysfs knows the device by its real node
    // name.
    const fs::path node = fs::canonical(device, ec);
    if (ec)
        return false;
    const fs::path sysEntry = fs::canonical(fs::path("/sys/class/block") / node.filename(), ec);
    if (ec)
        return false;
    // For sdb1 the entry itself has no such file, so the answer comes from its parent folder, sdb.
    for (const fs::path& folder : {sysEntry, sysEntry.parent_path()}) {
        std::ifstream flag(folder / "removable");
        char value = 0;
        if (flag >> value)
            return value == '1';
    }
    return false;
}

// udev's label links write a space as \x20 and so on.
std::string UnescapeLabel(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // "My\x20Disk" becomes "My Disk". When no hexadecimal number can be read, the backslash is
        // copied as it stands.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            try {
                out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
                i += 3;
                continue;
            } catch (const std::exception&) {
            }
        }
        out += name[i];
    }
    return out;
}

std::string LabelOfDevice(const std::string& device) {
    std::error_code ec;
    const fs::path target = fs::canonical(device, ec);
    if (ec)
        return {};
    // The links are compared by the node they resolve to. If the folder does not exist, the loop
    // does not run and the label is empty.
    for (const fs::directory_entry& link : fs::directory_iterator("/dev/disk/by-label", ec)) {
        std::error_code linkError;
        if (fs::canonical(link.path(), linkError) == target && !linkError)
            return UnescapeLabel(link.path().filename().string());
    }
    return {};
}

} // namespace

std::vector<Volume> SystemVolumeSource::ListVolumes() {
    return SelectUserVolumes(ParseMountTable(ReadWholeFile("/proc/self/mounts")),
                             {IsDirectory, IsRemovableDevice});
}

std::optional<VolumeInfo> SystemVolumeSource::ReadInfo(const Volume& volume) {
    struct statvfs stats {};
    if (::statvfs(volume.mountPoint.c_str(), &stats) != 0 ||
        ::access(volume.mountPoint.c_str(), R_OK | X_OK) != 0)
        return std::nullopt;
    return VolumeInfo{VolumeDisplayName(volume.mountPoint, LabelOfDevice(volume.device)),
                      static_cast<uint64_t>(stats.f_fsid)};
}

} // namespace vantile
