#include "convert/Batch.h"

#include "convert/Conversion.h"
#include "convert/PlanRunner.h"
#include "convert/RunPlan.h"
#include "convert/SourceLoading.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "photo/Orientation.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"

namespace vantile {

std::filesystem::path WithTrailingSeparator(const std::filesystem::path& folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != std::filesystem::path::preferred_separator)
        text += std::filesystem::path::preferred_separator;
    return text;
}

std::string BatchHost::FileMask() {
    return AllImagesMask();
}

void BatchHost::SetProgressRange(int) {}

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

namespace {

// The window follows the run: the progress counts the files started, the
// preview shows each one loaded, the source label names it.
class HostObserver : public RunObserver {
public:
    explicit HostObserver(BatchHost& host) : host_(host) {}
    bool FileStarting(size_t, const PlannedFile& file) override {
        host_.SetProgress(++started_);
        name_ = file.source.filename().string();
        return true;
    }
    void FileLoaded(size_t, const TBitmap& stored, TOrientation orientation) override {
        auto upright = std::make_unique<TBitmap>();
        upright->Assign(&stored);
        ApplyOrientation(*upright, orientation);
        host_.PreviewPicture().SetGraphic(std::move(upright));
        host_.PreviewLoaded();
        host_.SetSourceLabel(name_);
    }
    void FileFinished(size_t, const FileResult&) override { host_.GetPrompts().PumpMessages(); }

private:
    BatchHost& host_;
    int started_ = 0;
    std::string name_;
};

} // namespace

std::optional<BatchStart> PrepareBatch(BatchHost& host) {
    Prompts& prompts = host.GetPrompts();
    host.Settings().Bilinear = host.BilinearChecked();
    if (!host.Settings().DestinationChosen) {
        prompts.Ask(MsgKind::Error, kNoDestinationMessage, MsgButton::OK);
        return std::nullopt;
    }
    if (host.EntryCount() == 0 && !host.Settings().IncludeSubfolders)
        return std::nullopt;
    BatchStart start;
    start.sourceFolder = WithTrailingSeparator(host.SourceFolder());
    // The selection and the settings are those of the moment the run starts.
    std::vector<PlanSource> sources;
    for (int i = 0; i < host.EntryCount(); ++i)
        if (host.EntrySelected(i))
            sources.push_back({start.sourceFolder / host.EntryName(i), {}, false});
    start.settings = host.Settings();
    if (start.settings.IncludeSubfolders)
        GatherFolder(start.sourceFolder, host.FileMask(), sources, {}, false);
    start.plan = MakeRunPlan(start.settings, sources);
    return start;
}

RunReport RunBatch(BatchHost& host) {
    Prompts& prompts = host.GetPrompts();
    std::optional<BatchStart> start = PrepareBatch(host);
    if (!start)
        return {};
    BusyCursor cursor(prompts);
    const ConversionSettings& settings = start->settings;
    const std::filesystem::path& sourceFolder = start->sourceFolder;
    RunPlan plan = std::move(start->plan);
    host.ShowSourceLabel(true);
    HostObserver observer(host);
    host.SetProgressRange(static_cast<int>(plan.size()));
    RunReport report = CarryOutPlan(std::move(plan), settings, RunOptions{}, prompts, &observer);
    host.ShowSourceLabel(false);
    if (settings.DestinationFolder.string() == sourceFolder.string())
        host.RereadFileList();
    cursor.Restore();
    // A failure ends the run at that file; the caller shows it.
    for (size_t i = 0; i < report.results.size(); ++i)
        if (report.results[i].outcome == FileOutcome::Failed)
            throw Exception(report.plan[i].source.string() + " : " + report.results[i].message);
    prompts.Ask(MsgKind::Information, SummaryLine(report), MsgButton::OK);
    host.SetProgress(0);
    return report;
}

} // namespace vantile
