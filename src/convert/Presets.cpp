/*
 * Turns conversion settings into INI text and back, to keep them as named presets and as the state
 * the window last had. Writing goes through SettingsText, then WriteTextFile; reading goes through
 * ReadSmallFile, then ReadSettingsText, whose parser hands entries one by one to OnEntry. The
 * settings schema drives both directions, so a key is written and recognised from the same rows.
 * Readers work on a copy and assign it last, so a text that fails leaves the caller's settings as
 * they were. Preset problems reach the caller as exceptions, whereas a window state that cannot be
 * read counts as none.
 */
#include "convert/Presets.h"

#include "convert/SettingsSchema.h"
#include "convert/WriteSteps.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <ini.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace vantile {

namespace {

constexpr const char* kSection = "conversion";
constexpr const char* kFolderSection = "dossiers";
// A preset is a few hundred bytes; anything much larger is not one.
constexpr std::uintmax_t kLargestFile = 64 * 1024;

// One entry of the [conversion] section applied; the problem, or empty.
std::string ApplyEntry(const std::string& key, const std::string& value, ConversionSettings& s) {
    const SettingRow* row = SettingWithKey(key);
    if (row == nullptr)
        return "clé inconnue : « " + key + " »";
    return ReadSetting(*row, value, "« " + key + " »", s);
}

// What OnEntry carries from one entry to the next. settings is a copy of the caller's; others may
// be null, and entries outside [conversion] are then ignored.
struct Reading {
    ConversionSettings settings;
    std::map<std::string, std::string>* others;
    std::string problem; // the first one
};

// Handler called by inih, where 1 accepts the entry and 0 marks its line as an error. Other
// sections are stored as "section.key", so source under [dossiers] becomes "dossiers.source", and
// a repeated key keeps its last value.
int OnEntry(void* user, const char* section, const char* key, const char* value) {
    auto& reading = *static_cast<Reading*>(user);
    std::string problem;
    if (std::string_view(section) == kSection)
        problem = ApplyEntry(key, value, reading.settings);
    else if (reading.others != nullptr)
        (*reading.others)[std::string(section) + "." + key] = value;
    if (problem.empty())
        return 1;
    // The parser can go on after a refused line, so a later problem must not replace the first.
    if (reading.problem.empty())
        reading.problem = problem;
    return 0;
}

// The file read whole, if it is there and no larger than a preset can be.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path) {
    std::error_code error;
    // Any failure to get the size, not just a missing file, gives nullopt. A file that is there
    // but too large or unreadable throws instead.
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
    // The reader's buffer also holds the newline and the final zero, which leaves INI_MAX_LINE - 2
    // characters: with a limit of 200, a line of 198 passes and one of 199 is refused. Only text
    // ended by a newline is measured, which suits SettingsText since it ends each line with one.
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
    // Only an absolute path is taken; an empty or relative value falls through to HOME.
    if (config != nullptr && config[0] == '/')
        return std::filesystem::path(config) / "vantile";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config" / "vantile";
}

std::filesystem::path PresetFolder() {
    return ConfigFolder() / "presets";
}

// The name becomes a file name in the preset folder, so nothing that could lead out of it may
// pass. Searching for ".." anywhere also refuses "a..b". The explicit length 4 keeps the zero
// character in the set, where a plain literal would end at it. The limit of 200 counts bytes, not
// characters.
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
    std::string text = std::string("[") + kSection + "]\n";
    for (const SettingRow& row : SettingsSchema()) {
        const std::string value = SettingText(row, s);
        // A row left out here must be set back to its default by whoever loads the text over other
        // settings, as LoadPreset does.
        if (!row.omittedWhenDefault || value != DefaultText(row))
            text.append(row.key).append(" = ").append(value).append("\n");
    }
    return text;
}

void ReadSettingsText(std::string_view text, ConversionSettings& settings,
                      std::map<std::string, std::string>* others) {
    Reading reading{settings, others, {}};
    // The parser needs a zero-terminated string, which a string_view does not promise.
    const std::string whole(text);
    const int line = ini_parse_string(whole.c_str(), &OnEntry, &reading);
    // Zero means that every line was accepted. An empty problem means that no entry was refused,
    // so the line itself could not be parsed.
    if (line != 0)
        throw Exception(
            FormatMessage("ligne %d : %s", line,
                          reading.problem.empty() ? "ligne illisible" : reading.problem.c_str()));
    settings = reading.settings;
}

std::vector<std::string> PresetNames() {
    std::vector<std::string> names;
    std::error_code error;
    // A missing folder sets error at once and gives an empty list. Names that LoadPreset would
    // refuse are not offered.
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
    // Checked before anything is written, so a refusal leaves an existing preset of that name
    // untouched.
    CheckLineLengths(text);
    // The extension is appended, not replaced: "a.b" is kept as "a.b.ini", whose stem gives "a.b"
    // back in PresetNames.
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
    // A preset leaves out the settings it has at their default, so those go
    // back to it whatever the settings it is applied to had.
    ConversionSettings applied = settings;
    // Rows that are always written are not reset: if the file lacks one, the caller's value stays.
    for (const SettingRow& row : SettingsSchema())
        if (row.omittedWhenDefault)
            ReadSetting(row, DefaultText(row), row.key, applied);
    try {
        ReadSettingsText(*text, applied);
    } catch (const Exception& e) {
        // Puts the preset's name before the line number, as in "préréglage « web », ligne 3 :
        // ...".
        throw Exception(
            FormatMessage("préréglage « %s », %s", std::string(name).c_str(), e.Message().c_str()));
    }
    settings = applied;
}

void SaveWindowState(const WindowState& state) {
    std::string text = SettingsText(state.settings);
    text.append("[").append(kFolderSection).append("]\n");
    // A folder the reader could not take back whole is not kept: the window
    // then opens where it would on its first start.
    const auto folder = [&](const char* key, const std::filesystem::path& path) {
        const std::string line = std::string(key) + " = " + path.string();
        // A line break in a path would end the entry early and start another line.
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
        // A missing key yields an empty string, hence an empty source folder.
        state.sourceFolder = folders[prefix + "source"];
        // The destination is written only when it was chosen, so finding one is enough to mark it
        // chosen again.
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
    // A file that is absent or cannot be removed is not reported.
    std::filesystem::remove(WindowStateFile(), ignored);
}

} // namespace vantile
