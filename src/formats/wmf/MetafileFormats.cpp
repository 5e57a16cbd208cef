// The metafile rows of the format table and their probes. A metafile has no
// colour depth of its own and its natural size, the one it is drawn at, may
// depend on what it draws: the metafile kind of the format registry reads the
// file and gives it. Where that kind cannot read the file, the file is not
// described.
#include "formats/wmf/MetafileFormats.h"

#include "formats/FormatTable.h"
#include "image/Graphic.h"
#include "image/Registry.h"
#include "platform/Errors.h"

#include <memory>

namespace vantile {

namespace {

using LireEntete1::ProbeResult;
using LireEntete1::THeaderBytes;
using LireEntete1::THeaderReader;

void ProbeThroughRegistry(THeaderReader& file, const char* extension, const char* formatName,
                          ProbeResult& result) {
    const TGraphicClass* kind = FormatRegistry().FindFormat(extension);
    if (kind == nullptr)
        return;
    const std::unique_ptr<TGraphic> metafile = kind->create();
    try {
        metafile->LoadFromStream(file.StreamFromStart());
    } catch (const Exception&) {
        return; // not a metafile the module reads, or no module to read it
    }
    result.FormatName = formatName;
    result.Depthless = true;
    result.SetSize(metafile->Width(), metafile->Height());
}

void ProbeEnhancedMetafile(THeaderReader& file, ProbeResult& result) {
    ProbeThroughRegistry(file, "emf", "Meta fichier amélioré WINDOWS", result);
}

void ProbeWindowsMetafile(THeaderReader& file, ProbeResult& result) {
    ProbeThroughRegistry(file, "wmf", "Méta fichier WINDOWS", result);
}

const TGraphicClass* MetafileKind(const FormatKinds& kinds) {
    return kinds.metafileClass;
}

constexpr FormatExtension kWmf[] = {{"wmf", "MetaFichiers", 0, 21}};
constexpr FormatExtension kEmf[] = {{"emf", "MétaFichiers améliorés", 1, 22}};
constexpr const char* kWmfProbed[] = {"wmf"};
constexpr const char* kEmfProbed[] = {"emf"};

} // namespace

const FileFormat& WmfFormat() {
    static const FileFormat format{
        .id = "wmf",
        .extensions = kWmf,
        .probed = kWmfProbed,
        .kind = &MetafileKind,
        .probe = ProbeWindowsMetafile,
    };
    return format;
}

const FileFormat& EmfFormat() {
    static const FileFormat format{
        .id = "emf",
        .extensions = kEmf,
        .probed = kEmfProbed,
        .kind = &MetafileKind,
        .probe = ProbeEnhancedMetafile,
    };
    return format;
}

} // namespace vantile
