/*
 * Builds the metadata of an output from its source's, in a new object so that the shared source is
 * never changed. EXIF and XMP are rewritten with the edits the settings ask for, IPTC is copied,
 * and each then has to fit the size limit. A block that is dropped becomes empty and the others go
 * on.
 */
#include "convert/KeptMetadata.h"

#include "convert/Settings.h"
#include "formats/jpeg/JpegSegments.h"
#include "image/MetadataBlocks.h"
#include "photo/MetadataRewrite.h"
#include "platform/Warnings.h"

#include <optional>
#include <string>
#include <vector>

namespace vantile {

namespace {

// The block, or nothing with a warning when it cannot go in one segment.
std::vector<uint8_t> FittingBlock(std::vector<uint8_t> block, const char* kind) {
    if (block.size() <= kJpegSegmentPayloadLimit)
        return block;
    std::string warning = "métadonnées ";
    warning.append(kind).append(" trop volumineuses pour un segment JPEG : non recopiées");
    ReportWarning(std::move(warning));
    return {};
}

std::vector<uint8_t> KeptExif(const std::vector<uint8_t>& block, const TMetadataEdits& edits) {
    if (block.empty())
        return {};
    // No value means the block could not be read, which costs the output its EXIF but does not
    // stop the conversion.
    std::optional<std::vector<uint8_t>> rewritten = RewriteExifBlock(block, edits);
    if (!rewritten) {
        ReportWarning("métadonnées EXIF illisibles : non recopiées");
        return {};
    }
    return FittingBlock(std::move(*rewritten), "EXIF");
}

} // namespace

std::shared_ptr<const TPhotoMetadata>
KeptMetadata(const std::shared_ptr<const TPhotoMetadata>& source,
             const ConversionSettings& settings, int width, int height) {
    // With no block to rewrite or strip, the source's own pointer is shared, null or holding a
    // profile.
    if (source == nullptr || (source->Exif.empty() && source->Xmp.empty() && source->Iptc.empty()))
        return source;
    auto kept = std::make_shared<TPhotoMetadata>();
    // Copied ahead of the StripMetadata test, so stripping leaves the profile in place.
    kept->IccProfile = source->IccProfile;
    if (!settings.StripMetadata) {
        const TMetadataEdits edits{settings.AutoOrient, width, height, settings.StripLocation,
                                   settings.Dpi};
        kept->Exif = KeptExif(source->Exif, edits);
        if (!source->Xmp.empty())
            kept->Xmp = FittingBlock(RewriteXmpPacket(source->Xmp, edits), "XMP");
        kept->Iptc = FittingBlock(source->Iptc, "IPTC");
    }
    if (kept->Empty())
        return nullptr;
    return kept;
}

} // namespace vantile
