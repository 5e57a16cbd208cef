// Carrying out a run plan: every planned file ends with one outcome, files
// convert in parallel when asked, and the overwrite question, an abandon, a
// stop request or a failure are handled the same for every front end.
#pragma once

#include "convert/RunPlan.h"
#include "photo/Orientation.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantile {

class Prompts;
class TPicture;

enum class FileOutcome { Converted, ConvertedWithWarnings, Skipped, Failed, NotStarted };

struct FileResult {
    FileOutcome outcome = FileOutcome::NotStarted;
    std::string message; // why it was skipped or failed
    std::vector<std::string> warnings;
};

struct RunReport {
    RunPlan plan;
    std::vector<FileResult> results; // one per planned file
    bool abandoned = false;          // Abandon was answered
    bool stopped = false;            // a stop was requested from outside

    int Count(FileOutcome outcome) const;
    int ConvertedCount() const; // with or without warnings
};

// What to do when an output already exists.
enum class OverwritePolicy { Ask, Yes, No };

struct RunOptions {
    int jobs = 1;
    // The most bytes of decoded pictures in flight at once (0: no limit). A file
    // that would pass it waits for others to finish; one alone always starts.
    uint64_t memoryBudget = 0;
    bool keepGoing = false; // go on past a failing file
    bool strict = false;    // a warning fails the file
    OverwritePolicy overwrite = OverwritePolicy::Ask;
    // True once a stop was asked from outside (Stop, an interrupt): no
    // further file starts.
    std::function<bool()> stopRequested;
};

// Hears of each file as it goes; called from the worker converting it.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Whether the file's source is wanted as decoded (the window's preview):
    // the conversion then decodes it whole rather than straight into the size step.
    virtual bool FileStarting(size_t /*index*/, const PlannedFile& /*file*/) { return false; }
    // The source as decoded, in its stored orientation, and the orientation
    // that turns it upright; only for a file FileStarting wanted.
    virtual void FileLoaded(size_t /*index*/, const TBitmap& /*stored*/,
                            TOrientation /*orientation*/) {}
    virtual void FileFinished(size_t /*index*/, const FileResult& /*result*/) {}
};

// The processors this program may run on (at least 1), for the default number
// of files converted at once.
int DefaultJobs();
// A quarter of the machine's physical memory, in bytes.
uint64_t DefaultMemoryBudget();
// What a file is expected to take once decoded, from its header (its file size
// when the header gives no size).
uint64_t ExpectedDecodedBytes(const std::filesystem::path& source,
                              const ConversionSettings& settings = {});
// The same for a planned file, from the size the plan read when it did.
uint64_t ExpectedDecodedBytes(const PlannedFile& file, const ConversionSettings& settings);

RunReport CarryOutPlan(RunPlan plan, const ConversionSettings& settings, const RunOptions& options,
                       Prompts& prompts, RunObserver* observer = nullptr);

// "Terminé : N converti(s), N ignoré(s), N échec(s)" and ", N non traité(s)"
// when some files were not started.
std::string SummaryLine(const RunReport& report);

// The outcome of one file as the user reads it ("converti", "ignoré : ...").
std::string OutcomeText(const FileResult& result);

} // namespace vantile
