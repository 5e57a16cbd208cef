// The window's run behind "Executer les opérations", apart from its threads
// and widgets: what a run starts from, and what it says when it ends.
#pragma once

#include "convert/PlanRunner.h"
#include "convert/Settings.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vantile {

class Prompts;

// What a run needs of its window when it starts.
class BatchHost {
public:
    virtual ~BatchHost() = default;

    // The state of the "interpolation bilinéaire" check box at the start of a run.
    virtual bool BilinearChecked() = 0;
    // The settings of this moment.
    virtual ConversionSettings& Settings() = 0;

    virtual int EntryCount() = 0;
    virtual std::string EntryName(int index) = 0;
    virtual bool EntrySelected(int index) = 0;
    // The file list's folder.
    virtual std::filesystem::path SourceFolder() = 0;
    // The file list's mask, which the files of sub-folders must match too.
    virtual std::string FileMask();
    virtual Prompts& GetPrompts() = 0;
};

inline constexpr const char* kNoDestinationMessage =
    "Chemin de destination non définit ou invalide";

// What a run starts from: the settings of that moment and the plan made from
// the selection.
struct BatchStart {
    ConversionSettings settings;
    std::filesystem::path sourceFolder; // with its trailing separator
    RunPlan plan;
};

// The first steps of a run: the interpolation box read, the destination
// checked (its error box shown), the selection (with IncludeSubfolders, every
// file of the folder's sub-folders too, each written at its path relative to
// the folder) gathered and planned with the settings of that moment. Nothing
// when there is nothing to run; an Exception when the settings would fail on
// every file (SettingsProblem) or the watermark cannot be read.
std::optional<BatchStart> PrepareBatch(BatchHost& host);

// What the window does once a run ends. A failure ends a run at that file
// unless it was told to go on: its box names the file and no end message
// follows. Otherwise the end message gives the counts ("Terminé : N
// converti(s), ...") or, after Arrêter, how many files were done, and the
// progress goes back to 0. The list is read again when the run wrote into its
// own folder; the report is offered when a file was skipped or failed.
struct RunEnd {
    std::string error;       // the failing file's box, empty for none
    std::string information; // the end message, when there is no error box
    bool resetProgress = false;
    bool rereadList = false;
    bool offerReport = false;
};
RunEnd EndOfRun(const BatchStart& start, const RunReport& report, bool keepGoing);

// The folder path with a trailing separator, as paths are joined with names.
std::filesystem::path WithTrailingSeparator(const std::filesystem::path& folder);

} // namespace vantile
