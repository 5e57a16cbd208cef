// The run plan: made when a run starts and before anything is written, it
// gives every selected file its output path and what converting it would do,
// so that no output ever replaces another input of the same run and two inputs
// never write one output.
#pragma once

#include "convert/OutputNames.h"
#include "convert/Settings.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantile {

enum class PlannedAction {
    NewFile,         // nothing under the output name yet
    Replaces,        // an existing file (the source itself included) is replaced
    Clash,           // an earlier input of the run already writes this output
    OverwritesInput, // the output is another input of the run: not converted
    InputMissing,
    InputIsFolder,
    InputUnreadable,
    FolderUnreadable, // a folder of the tree that could not be listed: skipped
};

struct PlannedFile {
    std::filesystem::path source;
    std::filesystem::path output;
    PlannedAction action = PlannedAction::NewFile;
    // The other input of the run behind a clash or an input overwrite.
    std::filesystem::path other;
    // The source's stored size, when the plan read its header (for {w} and
    // {h}); 0 x 0 otherwise. The run's memory budget uses it.
    int storedWidth = 0, storedHeight = 0;

    bool Converts() const {
        return action == PlannedAction::NewFile || action == PlannedAction::Replaces;
    }
};

using RunPlan = std::vector<PlannedFile>;

// One file to convert and the folder, relative to the destination, its output
// goes into.
struct PlanSource {
    std::filesystem::path file;
    std::filesystem::path subfolder;
    bool folderUnreadable = false; // file is a folder that could not be listed
};

// The one naming rule of outputs: the destination folder (with the source's
// sub-folder), the name pattern expanded with parts (the source's base name
// and the size suffix filled in here), the output format's extension. An
// expansion that leaves no name is refused.
std::filesystem::path OutputFor(const ConversionSettings& settings, const PlanSource& source,
                                NameParts parts = {});

// Appends every file under folder whose name matches the mask, the files of a
// folder before its sub-folders, each in name order, with their folder relative
// to `folder` put under `subfolder`. Links to folders are followed, but never
// into a folder already walked, so a link back up the tree ends there. Without
// topFiles, only what lies in the sub-folders is taken.
void GatherFolder(const std::filesystem::path& folder, std::string_view mask,
                  std::vector<PlanSource>& sources, const std::filesystem::path& subfolder = {},
                  bool topFiles = true);

// The sources as given: with settings.IncludeSubfolders, each folder stands for
// what GatherFolder finds under it with the mask; files stay as they are.
std::vector<PlanSource> GatherSources(const ConversionSettings& settings,
                                      std::span<const std::filesystem::path> given,
                                      std::string_view mask);

// Plans the conversion of sources, in their order, into the settings'
// destination folder. Files are told apart by device and inode, not by the
// text of their paths. Names come from the settings' pattern, which must be
// usable (NamePatternProblem); when it holds the output size, each source's
// size is read from its header, or the file itself when no probe tells.
RunPlan MakeRunPlan(const ConversionSettings& settings, std::span<const PlanSource> sources);
// The same for the sources as given (GatherSources with the "TOUTES IMAGES" mask).
RunPlan MakeRunPlan(const ConversionSettings& settings,
                    std::span<const std::filesystem::path> sources);

// The planned action as the user reads it ("nouveau fichier", ...).
std::string PlannedActionText(const PlannedFile& file);

} // namespace vantile
