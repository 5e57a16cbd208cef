// The run plan: made when a run starts and before anything is written, it
// gives every selected file its output path and what converting it would do,
// so that no output ever replaces another input of the same run and two inputs
// never write one output.
#pragma once

#include "convert/Settings.h"

#include <filesystem>
#include <span>
#include <string>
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
};

struct PlannedFile {
    std::filesystem::path source;
    std::filesystem::path output;
    PlannedAction action = PlannedAction::NewFile;
    // The other input of the run behind a clash or an input overwrite.
    std::filesystem::path other;

    bool Converts() const {
        return action == PlannedAction::NewFile || action == PlannedAction::Replaces;
    }
};

using RunPlan = std::vector<PlannedFile>;

// Plans the conversion of sources, in their order, into the settings'
// destination folder. Files are told apart by device and inode, not by the
// text of their paths.
RunPlan MakeRunPlan(const ConversionSettings& settings,
                    std::span<const std::filesystem::path> sources);

// The planned action as the user reads it ("nouveau fichier", ...).
std::string PlannedActionText(const PlannedFile& file);

} // namespace vantile
