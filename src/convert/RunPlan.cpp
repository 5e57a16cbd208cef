/*
 * Expands the given paths into a list of sources, then decides for each source which file it would
 * write and whether it may. MakeRunPlan works in passes whose order matters: it first finds by
 * stat which sources can be read and records their identities, then numbers those and builds the
 * output names, then compares the outputs with the inputs and with earlier writers. Until the last
 * pass, NewFile means no more than "readable so far". Existing files are compared by device and
 * inode, so links and different spellings of one path meet. The disk is read but not written.
 */
#include "convert/RunPlan.h"

#include "convert/OutputNames.h"
#include "convert/SourceLoading.h"
#include "formats/FormatTable.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "info/ImageInfo.h"
#include "photo/ExifOrientation.h"
#include "platform/Errors.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace vantile {

namespace {

using FileId = std::pair<dev_t, ino_t>;

// stat follows links, so a link and its target have one identity. Any failure of stat gives
// nullopt, not just a missing file, and info is then left untouched.
std::optional<FileId> IdOf(const std::filesystem::path& path, struct stat* info = nullptr) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (info != nullptr)
        *info = st;
    return FileId{st.st_dev, st.st_ino};
}

// Two output names that do not exist yet are the same file when their folders
// are (the folder's own identity) and their names are.
std::string OutputKey(const std::filesystem::path& output) {
    // The leading letter keeps the three sorts of key apart: on device 8, inode 42 gives "f8:42"
    // for an existing file, but "d8:42/a.jpg" for a new name in the folder that has that inode.
    const auto idText = [](char kind, const FileId& id) {
        std::string key(1, kind);
        key.append(std::to_string(id.first)).append(1, ':').append(std::to_string(id.second));
        return key;
    };
    if (const auto id = IdOf(output))
        return idText('f', *id);
    // A bare file name has an empty parent, which stat would refuse; "." stands for the current
    // folder.
    const std::filesystem::path folder = output.parent_path().empty() ? "." : output.parent_path();
    if (const auto id = IdOf(folder))
        return idText('d', *id).append(1, '/').append(output.filename().string());
    // The folder does not exist yet either, so the path's text is all there is to compare;
    // normalising makes "out/./a.jpg" and "out/a.jpg" one key.
    return std::string(1, 'p').append(output.lexically_normal().string());
}

} // namespace

namespace {

// Goes depth first, with walked shared by the whole recursion. withFiles is not handed down, so it
// affects the first folder alone and the sub-folders take their files by default.
void Walk(const std::filesystem::path& folder, const std::filesystem::path& subfolder,
          std::string_view mask, std::vector<PlanSource>& sources, std::set<FileId>& walked,
          bool withFiles = true) {
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    std::vector<std::string> files, folders;
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        // Kept apart from error: an entry whose kind cannot be told, such as a dangling link,
        // counts as a file and does not end the listing.
        std::error_code kindError;
        // Links are followed: a link to a folder is a folder here.
        (entry->is_directory(kindError) ? folders : files)
            .push_back(entry->path().filename().string());
    }
    // A listing that fails part way drops the names already read, so a folder is taken whole or
    // gives a single unreadable entry.
    if (error) {
        sources.push_back({folder, subfolder, true});
        return;
    }
    // The iterator's order is unspecified; sorting makes the plan, and the numbers given from it,
    // the same from run to run.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : files)
        if (withFiles && MatchesMask(name, mask))
            sources.push_back({folder / name, subfolder, false});
    for (const std::string& name : folders) {
        const auto id = IdOf(folder / name);
        // A folder without an identity is still walked, so that a failed listing is recorded
        // rather than passed over in silence.
        if (!id || walked.insert(*id).second)
            Walk(folder / name, subfolder / name, mask, sources, walked);
    }
}

// The size of the result, as the conversion's geometry will decide it, from
// one opening of the source: its stored size from the header when a probe
// tells it, else from the file loaded, and its orientation from the metadata;
// 0 x 0 when neither can (the run then reports why).
std::pair<int, int> ResultSize(const ConversionSettings& settings, PlannedFile& planned) {
    const std::filesystem::path& source = planned.source;
    try {
        TFileStream file = OpenSourceFile(source);
        int width = 0, height = 0;
        TInfoImage info;
        if (LireEntete1::ProbeImageHeader(file, source.extension().string(), info)) {
            width = info.Width;
            height = info.Height;
        } else {
            // The probe may have moved the position, so the load starts again from the beginning;
            // the metadata reading below rewinds for the same reason.
            file.SetPosition(0);
            TPicture picture;
            LoadSourceImage(file, source, picture, false);
            width = picture.Bitmap().Width();
            height = picture.Bitmap().Height();
        }
        if (width <= 0 || height <= 0)
            return {0, 0};
        // Recorded before the metadata is read: if that raises, the result is 0 x 0 but the stored
        // size is kept.
        planned.storedWidth = width;
        planned.storedHeight = height;
        TOrientation stored = TOrientation::Upright;
        if (settings.AutoOrient) {
            file.SetPosition(0);
            stored = StoredOrientation(ReadPhotoMetadata(file));
        }
        const ConversionGeometry g = DecideGeometry(settings, width, height, stored);
        return {g.upright.OutputWidth(), g.upright.OutputHeight()};
    } catch (const std::exception&) {
        return {0, 0};
    }
}

} // namespace

std::filesystem::path OutputFor(const ConversionSettings& settings, const PlanSource& source,
                                NameParts parts) {
    // These two replace whatever the caller put there; the number, the count and the size pass
    // through.
    parts.name = BaseNameOf(source.file);
    parts.suffix = SuffixOf(settings);
    std::filesystem::path folder = settings.DestinationFolder;
    if (!source.subfolder.empty())
        folder /= source.subfolder;
    std::string name = ExpandNamePattern(settings.NamePattern, parts);
    // "{suffix}" alone without a size would give a hidden file named after the extension.
    if (name.empty())
        throw Exception(FormatMessage("le modèle de nom « %s » donne un nom vide pour %s",
                                      settings.NamePattern.c_str(),
                                      source.file.filename().string().c_str()));
    // The extension is appended as text, so a dot inside the expanded name is not mistaken for the
    // start of an old extension.
    return folder / (name + ExtensionOf(settings.OutputFormat));
}

void GatherFolder(const std::filesystem::path& folder, std::string_view mask,
                  std::vector<PlanSource>& sources, const std::filesystem::path& subfolder,
                  bool topFiles) {
    std::set<FileId> walked;
    // Walk records the sub-folders it enters but not its starting folder; without this, a link
    // back to the top would list the tree a second time.
    if (const auto id = IdOf(folder))
        walked.insert(*id);
    Walk(folder, subfolder, mask, sources, walked, topFiles);
}

std::vector<PlanSource> GatherSources(const ConversionSettings& settings,
                                      std::span<const std::filesystem::path> given,
                                      std::string_view mask) {
    std::vector<PlanSource> sources;
    for (const std::filesystem::path& path : given) {
        std::error_code error;
        // A path that is missing or cannot be examined is not a directory here, so it goes on as a
        // file and MakeRunPlan gives it its action. The mask does not apply to paths given
        // directly.
        if (settings.IncludeSubfolders && std::filesystem::is_directory(path, error))
            GatherFolder(path, mask, sources);
        else
            sources.push_back({path, {}, false});
    }
    return sources;
}

RunPlan MakeRunPlan(const ConversionSettings& settings,
                    std::span<const std::filesystem::path> sources) {
    return MakeRunPlan(settings, GatherSources(settings, sources, AllImagesMask()));
}

RunPlan MakeRunPlan(const ConversionSettings& settings, std::span<const PlanSource> sources) {
    if (const std::string problem = NamePatternProblem(settings.NamePattern); !problem.empty())
        throw Exception(problem);
    RunPlan plan;
    plan.reserve(sources.size());
    // Holds the readable inputs alone; a file given twice keeps the first path under which it was
    // seen.
    std::map<FileId, std::filesystem::path> inputs;
    for (const PlanSource& source : sources) {
        PlannedFile file;
        file.source = source.file;
        struct stat info {};
        if (source.folderUnreadable)
            file.action = PlannedAction::FolderUnreadable;
        else if (const auto id = IdOf(source.file, &info)) {
            if (S_ISDIR(info.st_mode))
                file.action = PlannedAction::InputIsFolder;
            else if (::access(source.file.c_str(), R_OK) != 0)
                file.action = PlannedAction::InputUnreadable;
            else
                inputs.emplace(*id, source.file);
        } else {
            file.action = PlannedAction::InputMissing;
        }
        plan.push_back(std::move(file));
    }
    // The files that can be read are numbered, in the plan's order.
    const int count =
        static_cast<int>(std::count_if(plan.begin(), plan.end(), [](const PlannedFile& f) {
            return f.action == PlannedAction::NewFile;
        }));
    const bool sized = NamePatternUsesSize(settings.NamePattern);
    int number = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        // Sources that cannot be read keep the default parts and take no number, so the numbers of
        // the others run from 1 to count without gaps.
        NameParts parts;
        if (plan[i].action == PlannedAction::NewFile) {
            parts.number = ++number;
            parts.count = count;
            if (sized)
                std::tie(parts.width, parts.height) = ResultSize(settings, plan[i]);
        }
        // The first loop adds one entry per source, so index i means the same file in both lists.
        // An empty name raises here and ends the whole plan.
        plan[i].output = OutputFor(settings, sources[i], parts);
    }
    std::map<std::string, std::filesystem::path> writers;
    for (PlannedFile& file : plan) {
        if (file.action != PlannedAction::NewFile)
            continue;
        const auto sourceId = IdOf(file.source);
        if (const auto outputId = IdOf(file.output)) {
            const auto input = inputs.find(*outputId);
            // An output that is its own source is allowed and becomes Replaces; another input is
            // protected wherever it stands in the list, which is why inputs had to be complete
            // first.
            if (input != inputs.end() && *outputId != sourceId) {
                file.action = PlannedAction::OverwritesInput;
                file.other = input->second;
                // This file will not write, so it must not claim the output in writers.
                continue;
            }
            file.action = PlannedAction::Replaces;
        }
        // The first source keeps the output. If a.png and a.gif both give a.jpg, the second
        // becomes a Clash with a.png as other, even if it was marked Replaces just above.
        const auto [writer, first] = writers.emplace(OutputKey(file.output), file.source);
        if (!first) {
            file.action = PlannedAction::Clash;
            file.other = writer->second;
        }
    }
    return plan;
}

std::string PlannedActionText(const PlannedFile& file) {
    switch (file.action) {
    case PlannedAction::NewFile:
        return "nouveau fichier";
    case PlannedAction::Replaces: {
        std::error_code error;
        // Asks the disk at the time of the call; on an error equivalent gives false and the
        // general wording is used.
        return std::filesystem::equivalent(file.output, file.source, error)
                   ? "remplace le fichier source"
                   : "remplace un fichier existant";
    }
    case PlannedAction::Clash:
        return "conflit : " + file.other.string() + " écrit déjà ce fichier";
    case PlannedAction::OverwritesInput:
        return "écraserait " + file.other.string() + ", fichier à convertir";
    case PlannedAction::InputMissing:
        return "fichier introuvable";
    case PlannedAction::InputIsFolder:
        return "est un dossier";
    case PlannedAction::InputUnreadable:
        return "permission refusée";
    case PlannedAction::FolderUnreadable:
        return "dossier illisible";
    }
    return {};
}

} // namespace vantile
