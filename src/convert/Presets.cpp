#include "convert/Presets.h"

#include "convert/OutputNames.h"
#include "convert/WriteSteps.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <ini.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace vantile {

namespace {

constexpr const char* kSection = "conversion";
constexpr const char* kFolderSection = "dossiers";
// A preset is a few hundred bytes; anything much larger is not one.
constexpr std::uintmax_t kLargestFile = 64 * 1024;

std::string BoolText(bool value) {
    return value ? "true" : "false";
}

// The switches, each with its key.
struct BoolKey {
    const char* key;
    bool ConversionSettings::*field;
};
constexpr BoolKey kBoolKeys[] = {
    {"keep-proportions", &ConversionSettings::KeepProportions},
    {"no-enlarge", &ConversionSettings::NoEnlarge},
    {"fit", &ConversionSettings::FitInside},
    {"shrink-on-load", &ConversionSettings::ShrinkOnLoad},
    {"reduce256", &ConversionSettings::Reduce256},
    {"bilinear", &ConversionSettings::Bilinear},
    {"auto-orient", &ConversionSettings::AutoOrient},
    {"colour-management", &ConversionSettings::ColorManagement},
    {"keep-profile", &ConversionSettings::KeepProfile},
    {"strip", &ConversionSettings::StripMetadata},
    {"strip-location", &ConversionSettings::StripLocation},
    {"keep-dates", &ConversionSettings::KeepDates},
    {"recursive", &ConversionSettings::IncludeSubfolders},
    {"lossless", &ConversionSettings::WebpLossless},
};

std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// One entry of the [conversion] section applied; the problem, or empty.
std::string ApplyEntry(const std::string& key, const std::string& value, ConversionSettings& s) {
    for (const BoolKey& entry : kBoolKeys) {
        if (key != entry.key)
            continue;
        if (value != "true" && value != "false")
            return "« " + key + " » attend true ou false";
        s.*entry.field = value == "true";
        return {};
    }
    if (key == "format") {
        const auto table = OutputFormatTable();
        const auto row =
            std::ranges::find_if(table, [&](const OutputFormatRow& r) { return value == r.name; });
        if (row == table.end())
            return "format inconnu : « " + value + " »";
        s.OutputFormat = row->format;
    } else if (key == "size") {
        const auto table = SizeChoiceTable();
        const auto row = std::ranges::find_if(table, [&](const SizeChoiceRow& r) {
            return r.name != nullptr ? value == r.name : value == "custom";
        });
        if (row == table.end())
            return "taille inconnue : « " + value + " »";
        s.SizeChoice = row->choice;
    } else if (key == "custom") {
        const size_t x = value.find('x');
        const auto w = WholeNumber(std::string_view(value).substr(0, x));
        const auto h = x == std::string::npos ? std::nullopt
                                              : WholeNumber(std::string_view(value).substr(x + 1));
        const auto inside = [](std::optional<int> side) {
            return side && *side >= kCustomSideMinimum && *side <= kCustomSideMaximum;
        };
        if (!inside(w) || !inside(h))
            return FormatMessage("« custom » attend LxH, de %d à %d de chaque côté",
                                 kCustomSideMinimum, kCustomSideMaximum);
        s.CustomWidth = *w;
        s.CustomHeight = *h;
    } else if (key == "quality") {
        const auto q = WholeNumber(value);
        if (!q || *q < 1 || *q > 100)
            return "« quality » attend un nombre de 1 à 100";
        s.JpegQuality = *q;
    } else if (key == "webp-quality") {
        const auto q = WholeNumber(value);
        if (!q || *q < 1 || *q > 100)
            return "« webp-quality » attend un nombre de 1 à 100";
        s.WebpQuality = *q;
    } else if (key == "png-level") {
        const auto level = WholeNumber(value);
        if (!level || *level < 0 || *level > 9)
            return "« png-level » attend un nombre de 0 à 9";
        s.PngLevel = *level;
    } else if (key == "max-pixels") {
        int64_t pixels = 0;
        const auto result = std::from_chars(value.data(), value.data() + value.size(), pixels);
        if (value.empty() || result.ec != std::errc() || result.ptr != value.data() + value.size() ||
            pixels < 1 || pixels > kMaxPixelsCeiling)
            return FormatMessage("« max-pixels » attend un nombre de 1 à %lld",
                                 static_cast<long long>(kMaxPixelsCeiling));
        s.MaxPixels = pixels;
    } else if (key == "name") {
        if (std::string problem = NamePatternProblem(value); !problem.empty())
            return problem;
        s.NamePattern = value;
    } else {
        return "clé inconnue : « " + key + " »";
    }
    return {};
}

struct Reading {
    ConversionSettings settings;
    std::map<std::string, std::string>* others;
    std::string problem; // the first one
};

int OnEntry(void* user, const char* section, const char* key, const char* value) {
    auto& reading = *static_cast<Reading*>(user);
    std::string problem;
    if (std::string_view(section) == kSection)
        problem = ApplyEntry(key, value, reading.settings);
    else if (reading.others != nullptr)
        (*reading.others)[std::string(section) + "." + key] = value;
    if (problem.empty())
        return 1;
    if (reading.problem.empty())
        reading.problem = problem;
    return 0;
}

// The file read whole, if it is there and no larger than a preset can be.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    if (size > kLargestFile)
        throw Exception(FormatMessage("%s : fichier trop grand pour des réglages", path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(size)))
        throw EReadError(FormatMessage("Impossible de lire le fichier %s", path.c_str()));
    return text;
}

// Every line must come back whole through the reader, which cuts longer ones.
void CheckLineLengths(const std::string& text) {
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (end - start >= INI_MAX_LINE - 1)
            throw Exception(FormatMessage("réglage trop long pour être gardé (plus de %d "
                                          "caractères) : %s",
                                          INI_MAX_LINE - 2, text.substr(start, 40).c_str()));
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        throw EFCreateError(FormatMessage(msg::CannotCreateFolderBecause,
                                          path.parent_path().c_str(),
                                          SystemErrorCause(error.value()).c_str()));
    WriteThroughTemporary(path, [&](TStream& out) { out.WriteBuffer(text.data(), text.size()); });
}

std::filesystem::path WindowStateFile() {
    return ConfigFolder() / "window.ini";
}

} // namespace

std::filesystem::path ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::filesystem::path(config) / "vantile";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config" / "vantile";
}

std::filesystem::path PresetFolder() {
    return ConfigFolder() / "presets";
}

std::string PresetNameProblem(std::string_view name) {
    const bool unsafe =
        name.empty() || name == "." || name.find("..") != std::string_view::npos ||
        name.find_first_of(std::string_view("/\0\n\r", 4)) != std::string_view::npos;
    if (!unsafe && name.size() <= 200)
        return {};
    return "nom de préréglage incorrect : « " + std::string(name) +
           " » (il ne peut être vide, ni contenir « / » ou « .. »)";
}

std::string SettingsText(const ConversionSettings& s) {
    const SizeChoiceRow& size = SizeRow(s.SizeChoice);
    std::string text = std::string("[") + kSection + "]\n";
    const auto line = [&](const char* key, const std::string& value) {
        text.append(key).append(" = ").append(value).append("\n");
    };
    line("format", FormatRow(s.OutputFormat).name);
    line("size", size.name != nullptr ? size.name : "custom");
    line("custom", std::to_string(RoundHalfEven(s.CustomWidth)) + "x" +
                       std::to_string(RoundHalfEven(s.CustomHeight)));
    line("quality", std::to_string(s.JpegQuality));
    line("webp-quality", std::to_string(s.WebpQuality));
    line("png-level", std::to_string(s.PngLevel));
    // Written only when changed, so files saved before the setting stay the same.
    if (s.MaxPixels != kDefaultMaxPixels)
        line("max-pixels", std::to_string(s.MaxPixels));
    line("name", s.NamePattern);
    for (const BoolKey& entry : kBoolKeys)
        line(entry.key, BoolText(s.*entry.field));
    return text;
}

void ReadSettingsText(std::string_view text, ConversionSettings& settings,
                      std::map<std::string, std::string>* others) {
    Reading reading{settings, others, {}};
    const std::string whole(text);
    const int line = ini_parse_string(whole.c_str(), &OnEntry, &reading);
    if (line != 0)
        throw Exception(
            FormatMessage("ligne %d : %s", line,
                          reading.problem.empty() ? "ligne illisible" : reading.problem.c_str()));
    settings = reading.settings;
}

std::vector<std::string> PresetNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(PresetFolder(), error), end;
         !error && entry != end; entry.increment(error))
        if (entry->path().extension() == ".ini" && entry->is_regular_file(error) &&
            PresetNameProblem(entry->path().stem().string()).empty())
            names.push_back(entry->path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

void SavePreset(std::string_view name, const ConversionSettings& settings) {
    if (std::string problem = PresetNameProblem(name); !problem.empty())
        throw Exception(problem);
    const std::string text = SettingsText(settings);
    CheckLineLengths(text);
    WriteTextFile(PresetFolder() / (std::string(name) + ".ini"), text);
}

void LoadPreset(std::string_view name, ConversionSettings& settings) {
    if (std::string problem = PresetNameProblem(name); !problem.empty())
        throw Exception(problem);
    const std::filesystem::path file = PresetFolder() / (std::string(name) + ".ini");
    const std::optional<std::string> text = ReadSmallFile(file);
    if (!text)
        throw EFOpenError(FormatMessage("préréglage introuvable : « %s » (%s)",
                                        std::string(name).c_str(), file.c_str()));
    try {
        ReadSettingsText(*text, settings);
    } catch (const Exception& e) {
        throw Exception(
            FormatMessage("préréglage « %s », %s", std::string(name).c_str(), e.Message().c_str()));
    }
}

void SaveWindowState(const WindowState& state) {
    std::string text = SettingsText(state.settings);
    text.append("[").append(kFolderSection).append("]\n");
    // A folder the reader could not take back whole is not kept: the window
    // then opens where it would on its first start.
    const auto folder = [&](const char* key, const std::filesystem::path& path) {
        const std::string line = std::string(key) + " = " + path.string();
        if (!path.empty() && line.size() < INI_MAX_LINE - 1 &&
            line.find_first_of("\n\r") == std::string::npos)
            text.append(line).append("\n");
    };
    folder("source", state.sourceFolder);
    if (state.settings.DestinationChosen)
        folder("destination", state.settings.DestinationFolder);
    WriteTextFile(WindowStateFile(), text);
}

std::optional<WindowState> LoadWindowState() {
    try {
        const std::optional<std::string> text = ReadSmallFile(WindowStateFile());
        if (!text)
            return std::nullopt;
        WindowState state;
        std::map<std::string, std::string> folders;
        ReadSettingsText(*text, state.settings, &folders);
        const std::string prefix = std::string(kFolderSection) + ".";
        state.sourceFolder = folders[prefix + "source"];
        if (const std::string destination = folders[prefix + "destination"]; !destination.empty()) {
            state.settings.DestinationFolder = destination;
            state.settings.DestinationChosen = true;
        }
        return state;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

void ForgetWindowState() {
    std::error_code ignored;
    std::filesystem::remove(WindowStateFile(), ignored);
}

} // namespace vantile
