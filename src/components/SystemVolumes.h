// Where the drive selector gets its volumes: the machine's mount table, or a
// fixed list in the tests.
#pragma once

#include "components/Volumes.h"

#include <optional>
#include <vector>

namespace vantile {

class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    virtual std::vector<Volume> ListVolumes() = 0;
    // The volume's name and identifier, or nothing when it cannot be read.
    virtual std::optional<VolumeInfo> ReadInfo(const Volume& volume) = 0;
};

// The mounted volumes of this machine, from /proc/self/mounts.
class SystemVolumeSource : public VolumeSource {
public:
    std::vector<Volume> ListVolumes() override;
    // Readable when the filesystem answers statvfs and the mount point can be
    // entered; the identifier is the filesystem id statvfs reports.
    std::optional<VolumeInfo> ReadInfo(const Volume& volume) override;
};

} // namespace vantile
