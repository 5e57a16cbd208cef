// The dispatcher: the extension picks the probe from the format table, the
// probe's findings go into the image-info record with their texts.
#include "info/HeaderProbes.h"

#include "formats/FormatTable.h"
#include "platform/Stream.h"

#include <memory>
#include <new>
#include <string>

namespace vantile::LireEntete1 {

namespace {

// Runs the probe; a file that is missing, short or unreadable gives an empty
// result rather than an error. The record is cleared first, so an error that
// does reach the caller leaves no size of an earlier file in it.
ProbeResult RunProbe(ProbeFunction probe, TStream* stream, TInfoImage& info) {
    info.FormatName.clear();
    info.Width = 0;
    info.Height = 0;
    info.DepthCode = 6;
    ProbeResult result;
    if (!stream)
        return result;
    try {
        THeaderReader reader(*stream);
        probe(reader, result);
    } catch (const ProbeFailure&) {
        result.SetSize(0, 0);
    } catch (const EStreamError&) {
        result.SetSize(0, 0);
    } catch (const std::bad_alloc&) { // a ".JPG" too large to hold in memory
        result.SetSize(0, 0);
    }
    return result;
}

bool Record(const ProbeResult& result, TInfoImage& info) {
    info.FormatName = result.FormatName;
    info.Width = result.Width;
    info.Height = result.Height;
    info.DepthCode = result.DepthCode;
    info.DepthText = DepthTextOf(info.DepthCode);
    info.PixelCountText = PixelCountTextOf(info.PixelCount());
    return (!info.DepthText.empty() || result.Depthless) && info.Width > 0 && info.Height > 0;
}

} // namespace

bool HasHeaderProbe(std::string_view extension) {
    return vantile::ProbeFor(extension) != nullptr;
}

bool ProbeImageHeader(const std::filesystem::path& file, TInfoImage& info) {
    const ProbeFunction probe = vantile::ProbeFor(file.extension().string());
    if (!probe)
        return false;
    std::unique_ptr<TFileStream> stream;
    try {
        stream = std::make_unique<TFileStream>(file, FileMode::OpenRead);
    } catch (const EStreamError&) {
    }
    return Record(RunProbe(probe, stream.get(), info), info);
}

bool ProbeImageHeader(TStream& stream, std::string_view extension, TInfoImage& info) {
    const ProbeFunction probe = vantile::ProbeFor(extension);
    if (!probe)
        return false;
    return Record(RunProbe(probe, &stream, info), info);
}

} // namespace vantile::LireEntete1
