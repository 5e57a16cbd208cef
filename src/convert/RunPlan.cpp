#include "convert/RunPlan.h"

#include "convert/Conversion.h"

#include <map>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace vantile {

namespace {

using FileId = std::pair<dev_t, ino_t>;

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
    const auto idText = [](char kind, const FileId& id) {
        std::string key(1, kind);
        key.append(std::to_string(id.first)).append(1, ':').append(std::to_string(id.second));
        return key;
    };
    if (const auto id = IdOf(output))
        return idText('f', *id);
    const std::filesystem::path folder = output.parent_path().empty() ? "." : output.parent_path();
    if (const auto id = IdOf(folder))
        return idText('d', *id).append(1, '/').append(output.filename().string());
    return std::string(1, 'p').append(output.lexically_normal().string());
}

} // namespace

RunPlan MakeRunPlan(const ConversionSettings& settings,
                    std::span<const std::filesystem::path> sources) {
    RunPlan plan;
    plan.reserve(sources.size());
    std::map<FileId, std::filesystem::path> inputs;
    for (const std::filesystem::path& source : sources) {
        PlannedFile file;
        file.source = source;
        file.output = OutputNameFor(settings.DestinationFolder / source.filename(), settings);
        struct stat info {};
        if (const auto id = IdOf(source, &info)) {
            if (S_ISDIR(info.st_mode))
                file.action = PlannedAction::InputIsFolder;
            else if (::access(source.c_str(), R_OK) != 0)
                file.action = PlannedAction::InputUnreadable;
            else
                inputs.emplace(*id, source);
        } else {
            file.action = PlannedAction::InputMissing;
        }
        plan.push_back(std::move(file));
    }
    std::map<std::string, std::filesystem::path> writers;
    for (PlannedFile& file : plan) {
        if (file.action != PlannedAction::NewFile)
            continue;
        const auto sourceId = IdOf(file.source);
        if (const auto outputId = IdOf(file.output)) {
            const auto input = inputs.find(*outputId);
            if (input != inputs.end() && *outputId != sourceId) {
                file.action = PlannedAction::OverwritesInput;
                file.other = input->second;
                continue;
            }
            file.action = PlannedAction::Replaces;
        }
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
    }
    return {};
}

} // namespace vantile
