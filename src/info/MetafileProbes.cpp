// Probes of enhanced and Windows metafiles. A metafile has no colour depth of
// its own and its natural size, the one it is drawn at, may depend on what it
// draws: the metafile kind of the format registry reads the file and gives it.
// Where that kind cannot read the file, the file is not described.
#include "info/Probes.h"

#include "image/Graphic.h"
#include "image/Registry.h"
#include "platform/Errors.h"

#include <memory>

namespace vantile::LireEntete1 {

namespace {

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

} // namespace

void ProbeEnhancedMetafile(THeaderReader& file, ProbeResult& result) {
    ProbeThroughRegistry(file, "emf", "Meta fichier amélioré WINDOWS", result);
}

void ProbeWindowsMetafile(THeaderReader& file, ProbeResult& result) {
    ProbeThroughRegistry(file, "wmf", "Méta fichier WINDOWS", result);
}

} // namespace vantile::LireEntete1
