// The conversion settings a preset keeps, each described once: its field, its
// command-line option, its key in a preset's [conversion] section, how its
// value is read and checked, and its line of help. The command line, the
// presets and the window's saved state all walk this one table, so the same
// text means the same thing wherever it is written.
#pragma once

#include "convert/Settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantile {

// How a setting's value is written, and so which reader it goes through.
enum class SettingKind {
    Switch,  // true or false; on the command line --FLAG and --no-FLAG
    Number,  // a whole number between two bounds
    Choice,  // one name of a table: the output format, the size
    Box,     // WxH, each side between two bounds: the custom size
    Pattern, // the output names' pattern (see OutputNames.h)
    Colour,  // a colour as Colours.h reads it, never "transparent"
    Fill,    // "none" or a colour as Colours.h reads it, "transparent" included
    Path,    // a file's path, or nothing
};

struct SettingRow {
    const char* key;  // in a preset's [conversion] section
    const char* flag; // on the command line, without its "--"
    SettingKind kind;

    // Switch: --FLAG sets the field and --no-FLAG clears it, unless the flag
    // names the field's opposite (--enlarge clears NoEnlarge).
    bool ConversionSettings::*toggle = nullptr;
    bool flagClears = false;

    // Number: the field, through these two, between the bounds. Box: each
    // side's bounds.
    int64_t (*number)(const ConversionSettings&) = nullptr;
    void (*setNumber)(ConversionSettings&, int64_t) = nullptr;
    int64_t minimum = 0;
    int64_t maximum = 0;

    // Choice: the names in their table's order, the place of the settings'
    // choice among them, and the start of the message for an unknown name.
    std::vector<std::string_view> (*choices)() = nullptr;
    size_t (*choice)(const ConversionSettings&) = nullptr;
    void (*setChoice)(ConversionSettings&, size_t) = nullptr;
    const char* unknown = nullptr;
    // Choice: another form of value besides the names (the size's "50%"):
    // readOther takes it into the settings when it can, and otherText gives
    // the text for the settings' value when a name would not say it all
    // (empty otherwise).
    bool (*readOther)(ConversionSettings&, std::string_view) = nullptr;
    std::string (*otherText)(const ConversionSettings&) = nullptr;

    // Box: the two sides.
    double ConversionSettings::*width = nullptr;
    double ConversionSettings::*height = nullptr;

    // Pattern: the text.
    std::string ConversionSettings::*text = nullptr;

    // Colour: the colour.
    TRGB ConversionSettings::*colour = nullptr;

    // Fill: the colour, or none.
    std::optional<TColourChoice> ConversionSettings::*fill = nullptr;

    // Path: the path, empty for none.
    std::string ConversionSettings::*path = nullptr;

    // A preset names it only when it differs from the default, so the files
    // saved before the setting existed stay the same.
    bool omittedWhenDefault = false;

    // The help of the command line: the option's other spelling, the name of
    // its value, and its lines, each of them short enough for the help's
    // column. A switch's help describes the form that changes its default.
    const char* shortFlag = nullptr;
    const char* valueName = nullptr;
    const char* help = "";

    // On the command line the option also gives the settings of keys
    // alsoKeys the value alsoValue (its own text when null); alsoWins says
    // whether that beats the other setting's own option, whatever their order.
    std::span<const char* const> alsoKeys = {};
    const char* alsoValue = nullptr;
    bool alsoWins = false;
};

// Every setting a preset keeps (all of ConversionSettings but the
// destination), in the order a preset writes them.
std::span<const SettingRow> SettingsSchema();
const SettingRow* SettingWithKey(std::string_view key);

// The readers of each kind of value, the same for the command line and the
// presets.
std::optional<bool> ReadSwitch(std::string_view text);
std::optional<int64_t> ReadWholeNumber(std::string_view text, int64_t minimum, int64_t maximum);
// "640x480" or "640X480".
std::optional<std::pair<int, int>> ReadBox(std::string_view text, int minimum, int maximum);

// Gives the row's setting the value text; settings are left as they were when
// the text is refused. The problem, or empty: it calls the setting name, as
// "« quality »" in a preset or "--quality" on the command line.
std::string ReadSetting(const SettingRow& row, std::string_view text, std::string_view name,
                        ConversionSettings& settings);

// The row's value in settings, as a preset writes it.
std::string SettingText(const SettingRow& row, const ConversionSettings& settings);

// Both front ends start from ConversionSettings' own values: the row's value
// there, as a preset writes it.
std::string DefaultText(const SettingRow& row);

// A switch's value when its option is given as --FLAG (negated false) or
// --no-FLAG (negated true).
bool SwitchValue(const SettingRow& row, bool negated);

} // namespace vantile
