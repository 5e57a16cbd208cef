#include "convert/Batch.h"

#include "convert/Conversion.h"
#include "convert/SourceLoading.h"
#include "platform/Prompts.h"

namespace vantile {

std::filesystem::path WithTrailingSeparator(const std::filesystem::path& folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != std::filesystem::path::preferred_separator)
        text += std::filesystem::path::preferred_separator;
    return text;
}

namespace {

// Restores the normal cursor on every way out of the run.
class BusyCursor {
public:
    explicit BusyCursor(Prompts& prompts) : prompts_(prompts) { prompts_.SetBusyCursor(true); }
    ~BusyCursor() { Restore(); }
    void Restore() {
        if (busy_)
            prompts_.SetBusyCursor(false);
        busy_ = false;
    }

private:
    Prompts& prompts_;
    bool busy_ = true;
};

} // namespace

void RunBatch(BatchHost& host) {
    Prompts& prompts = host.GetPrompts();
    host.Settings().Bilinear = host.BilinearChecked();
    if (!host.Settings().DestinationChosen) {
        prompts.Ask(MsgKind::Error, kNoDestinationMessage, MsgButton::OK);
        return;
    }
    if (host.EntryCount() == 0)
        return;
    BusyCursor cursor(prompts);
    const std::filesystem::path sourceFolder = WithTrailingSeparator(host.SourceFolder());
    host.ShowSourceLabel(true);
    int counter = 0;
    // The count and the flags are read afresh at every step: the pump between
    // files lets the user change the selection.
    for (int i = 0; i < host.EntryCount(); ++i) {
        if (!host.EntrySelected(i))
            continue;
        host.SetProgress(++counter);
        const std::string name = host.EntryName(i);
        LoadSourceImage(sourceFolder / name, host.PreviewPicture());
        host.PreviewLoaded();
        host.SetSourceLabel(name);
        const ConversionSettings& settings = host.Settings();
        const std::filesystem::path basePath = settings.DestinationFolder / name;
        if (ConvertImage(settings, host.PreviewPicture(), basePath, prompts) ==
            ConvertOutcome::Abandoned)
            break;
    }
    host.ShowSourceLabel(false);
    if (host.Settings().DestinationFolder.string() == sourceFolder.string())
        host.RereadFileList();
    cursor.Restore();
    prompts.Ask(MsgKind::Information, kFinishedMessage, MsgButton::OK);
    host.SetProgress(0);
}

} // namespace vantile
