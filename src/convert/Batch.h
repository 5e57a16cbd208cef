// The batch run behind "Executer les opérations": every selected file of the
// list, in order, loaded into the preview and converted.
#pragma once

#include "convert/PlanRunner.h"
#include "convert/Settings.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vantile {

class TPicture;
class Prompts;

// What the batch run needs of its window. Entries and their selection flags
// are read when the loop reaches them, so the user can change them mid-run.
class BatchHost {
public:
    virtual ~BatchHost() = default;

    // The state of the "interpolation bilinéaire" check box at the start of a run.
    virtual bool BilinearChecked() = 0;
    // The settings, read again for every file.
    virtual ConversionSettings& Settings() = 0;

    virtual int EntryCount() = 0;
    virtual std::string EntryName(int index) = 0;
    virtual bool EntrySelected(int index) = 0;
    // The file list's folder.
    virtual std::filesystem::path SourceFolder() = 0;
    // The file list's mask, which the files of sub-folders must match too.
    virtual std::string FileMask();
    // Makes the file list read its folder again (new entries start unselected).
    virtual void RereadFileList() = 0;

    virtual void SetProgress(int position) = 0;
    // The number of files the run goes through, once it is known: more than
    // the selection when sub-folders are included.
    virtual void SetProgressRange(int files);
    virtual void ShowSourceLabel(bool visible) = 0;
    virtual void SetSourceLabel(const std::string& caption) = 0;

    virtual TPicture& PreviewPicture() = 0;
    // The preview picture has a new image: fit it into the panel and show it.
    virtual void PreviewLoaded() = 0;

    virtual Prompts& GetPrompts() = 0;
};

inline constexpr const char* kNoDestinationMessage =
    "Chemin de destination non définit ou invalide";

// Runs the batch over the files selected when it starts, with the settings of
// that moment (with IncludeSubfolders, every file of the folder's sub-folders
// too, each written at its path relative to the folder): a run plan first,
// then every planned file in order. An error
// while loading or converting a file ends the run at that file and passes to
// the caller (which shows it, naming the file) after the normal cursor is back;
// otherwise the end message gives the counts ("Terminé : N converti(s), ...").
RunReport RunBatch(BatchHost& host);

// What a run starts from: the settings of that moment and the plan made from
// the selection.
struct BatchStart {
    ConversionSettings settings;
    std::filesystem::path sourceFolder; // with its trailing separator
    RunPlan plan;
};

// The first steps of RunBatch: the interpolation box read, the destination
// checked (its error box shown), the selection gathered and planned. Nothing
// when there is nothing to run.
std::optional<BatchStart> PrepareBatch(BatchHost& host);

// The folder path with a trailing separator, as paths are joined with names.
std::filesystem::path WithTrailingSeparator(const std::filesystem::path& folder);

} // namespace vantile
