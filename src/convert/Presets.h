// The choices kept between runs, as plain INI files in the user's configuration
// folder: named presets (presets/NAME.ini), which the window saves and loads
// and the command line reads, and the window's last state (window.ini).
#pragma once

#include "convert/Settings.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantile {

// $XDG_CONFIG_HOME/vantile, or ~/.config/vantile when it is unset or relative.
std::filesystem::path ConfigFolder();
std::filesystem::path PresetFolder();

// Why a preset cannot have this name (its file would not be presets/NAME.ini),
// or empty.
std::string PresetNameProblem(std::string_view name);

// The conversion choices as the [conversion] section of an INI file; folders
// are not among them.
std::string SettingsText(const ConversionSettings& settings);

// Applies the [conversion] entries of text to settings, leaving the choices it
// does not name as they are; the entries of other sections go into others
// ("section.key") when given. A bad entry raises an Exception naming its line,
// and settings are then left as they were.
void ReadSettingsText(std::string_view text, ConversionSettings& settings,
                      std::map<std::string, std::string>* others = nullptr);

// The presets saved, in name order.
std::vector<std::string> PresetNames();
// Writes the preset's file whole, replacing one of the same name.
void SavePreset(std::string_view name, const ConversionSettings& settings);
// The preset applied to settings (see ReadSettingsText), the settings it
// leaves out at their default (omittedWhenDefault) put back to it; raises an
// Exception when it is missing or cannot be read, settings then unchanged.
void LoadPreset(std::string_view name, ConversionSettings& settings);

// What the window shows when it closes, restored when it opens again.
struct WindowState {
    ConversionSettings settings; // the destination among them
    std::filesystem::path sourceFolder;
};
void SaveWindowState(const WindowState& state);
// The state last saved; none on first start, after ForgetWindowState, or when
// the file cannot be read (the window then starts as on its first start).
std::optional<WindowState> LoadWindowState();
void ForgetWindowState();

} // namespace vantile
