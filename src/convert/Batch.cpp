/*
 * Prepares a batch of conversions from the host's state and words its outcome afterwards.
 * PrepareBatch checks the settings, collects the sources and returns a BatchStart with the plan;
 * EndOfRun takes that same start with the run's report and decides what to tell the user. No
 * BatchStart means that no run should begin.
 */
#include "convert/Batch.h"

#include "convert/Conversion.h"
#include "convert/PlanRunner.h"
#include "convert/RunPlan.h"
#include "convert/Transformations.h"
#include "formats/FormatTable.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"

namespace vantile {

// An empty folder becomes a lone separator; a folder that already ends in one is unchanged.
std::filesystem::path WithTrailingSeparator(const std::filesystem::path& folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != std::filesystem::path::preferred_separator)
        text += std::filesystem::path::preferred_separator;
    return text;
}

std::string BatchHost::FileMask() {
    return AllImagesMask();
}

// Refuses in two ways: nothing is returned when no destination is chosen or there is nothing to
// do, and an Exception is thrown when the settings have a problem.
std::optional<BatchStart> PrepareBatch(BatchHost& host) {
    Prompts& prompts = host.GetPrompts();
    // Stored before any check, so the host's settings change even when the run is refused.
    host.Settings().Bilinear = host.BilinearChecked();
    if (!host.Settings().DestinationChosen) {
        prompts.Ask(MsgKind::Error, kNoDestinationMessage, MsgButton::OK);
        return std::nullopt;
    }
    // An empty list is no obstacle when subfolders are included, as files may still be found
    // there.
    if (host.EntryCount() == 0 && !host.Settings().IncludeSubfolders)
        return std::nullopt;
    // Settings that would fail on every file, and a watermark that cannot be
    // read, are said before anything is written.
    if (const std::string problem = SettingsProblem(host.Settings()); !problem.empty())
        throw Exception(problem);
    if (!host.Settings().Watermark.empty())
        WatermarkPicture(host.Settings().Watermark);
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

RunEnd EndOfRun(const BatchStart& start, const RunReport& report, bool keepGoing) {
    RunEnd end;
    // Compared as text, so "/a" and "/a/" differ; PrepareBatch gives the source folder its
    // trailing separator.
    end.rereadList = start.settings.DestinationFolder.string() == start.sourceFolder.string();
    end.offerReport =
        report.Count(FileOutcome::Skipped) > 0 || report.Count(FileOutcome::Failed) > 0;
    if (!keepGoing)
        for (size_t i = 0; i < report.results.size(); ++i)
            if (report.results[i].outcome == FileOutcome::Failed) {
                // Results and plan run in parallel, so one index serves both. Only the first
                // failure is reported, and returning here skips the information text and the
                // progress reset.
                end.error = report.plan[i].source.string() + " : " + report.results[i].message;
                return end;
            }
    if (report.stopped && !report.abandoned) {
        // Skipped and failed files count as processed: 10 results with 4 not started give 6 of 10.
        const int done =
            static_cast<int>(report.results.size()) - report.Count(FileOutcome::NotStarted);
        end.information = FormatMessage("Opérations arrêtées : %d fichier(s) traité(s) sur %d.",
                                        done, static_cast<int>(report.results.size()));
    } else {
        end.information = SummaryLine(report);
    }
    end.resetProgress = true;
    return end;
}

} // namespace vantile
