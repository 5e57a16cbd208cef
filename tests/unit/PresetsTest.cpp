// Presets and the window's last state: plain INI files in the user's
// configuration folder, read back to the same choices and refused with the
// line at fault.
#include "convert/Presets.h"
#include "platform/Errors.h"
#include "support/ConfigHome.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace vantile {
namespace {

using test::ConfigHome;
using test::TempDir;
using test::WriteText;

// Settings travel to INI text and back, first as strings, then as files under a temporary
// configuration folder, and are compared with what was saved. EveryChoiceChanged supplies settings
// moved away from their defaults for the round trips. Tests that touch files create a ConfigHome
// first, because presets and the window state are looked up below it. Refusals are checked twice
// over: by the exception or its message, and by the caller's settings staying as they were.
ConversionSettings EveryChoiceChanged() {
    ConversionSettings s;
    s.OutputFormat = OutputFormat::TgaRle;
    s.SizeChoice = SizeChoice::Custom;
    s.CustomWidth = 640;
    // Just above 10, the smallest side the reader accepts for a custom size.
    s.CustomHeight = 11;
    s.JpegQuality = 37;
    s.WebpQuality = 61;
    s.PngLevel = 2;
    s.MaxPixels = 5'000'000;
    s.NamePattern = "{n}_{name}_{w}x{h}";
    s.Filter = ResizeFilter::Classic;
    // Flipped rather than set, so each flag differs from its default whatever that default is. A
    // flag lost in writing or reading then comes back wrong.
    for (bool* flag :
         {&s.KeepProportions, &s.NoEnlarge, &s.FitInside, &s.Reduce256, &s.Bilinear, &s.AutoOrient,
          &s.ColorManagement, &s.KeepProfile, &s.StripMetadata, &s.StripLocation, &s.KeepDates,
          &s.IncludeSubfolders, &s.WebpLossless, &s.ShrinkOnLoad, &s.Sharpen})
        *flag = !*flag;
    return s;
}

TEST(Presets, EveryChoiceComesBackFromItsFile) {
    ConfigHome home;
    const ConversionSettings saved = EveryChoiceChanged();
    SavePreset("petites photos", saved);
    // The preset's name, space included, is the file name; only the extension is added.
    EXPECT_TRUE(std::filesystem::exists(home / "vantile/presets/petites photos.ini"));
    EXPECT_EQ(PresetNames(), std::vector<std::string>{"petites photos"});
    ConversionSettings loaded;
    LoadPreset("petites photos", loaded);
    // Comparing the texts covers every key that is written, but a field the text leaves out would
    // be equal on both sides. That is why some fields are also read directly below.
    EXPECT_EQ(SettingsText(loaded), SettingsText(saved));
    EXPECT_EQ(loaded.CustomHeight, 11);
    EXPECT_TRUE(loaded.FitInside);
    EXPECT_EQ(loaded.MaxPixels, 5'000'000);
    EXPECT_EQ(loaded.Filter, ResizeFilter::Classic);
    EXPECT_TRUE(loaded.Sharpen);
    EXPECT_FALSE(loaded.DestinationChosen); // folders are not part of a preset
    // Every size choice by its name.
    for (const SizeChoiceRow& row : SizeChoiceTable()) {
        // New objects for each row, so a choice that fails to come back cannot be hidden by the
        // value left from the row before.
        ConversionSettings s, back;
        s.SizeChoice = row.choice;
        ReadSettingsText(SettingsText(s), back);
        EXPECT_EQ(back.SizeChoice, row.choice) << row.caption;
    }
}

TEST(Presets, AFileWrittenByHandNeedsOnlyTheChoicesItChanges) {
    ConversionSettings s;
    // Mixes a comment line, an equals sign with spaces around it and one without: all are
    // accepted.
    ReadSettingsText("; mes vignettes\n[conversion]\nformat = jpg\nsize=160x100\n", s);
    EXPECT_EQ(s.OutputFormat, OutputFormat::Jpeg);
    EXPECT_EQ(s.SizeChoice, SizeChoice::Size160x100);
    // The text names neither the quality nor the name pattern, so both end at their defaults.
    EXPECT_EQ(s.JpegQuality, 100);
    EXPECT_EQ(s.NamePattern, "{name}{suffix}");
}

// A preset leaves out the settings it has at their default, and a file written
// before they existed does not name them: either way it means their default,
// even over settings that had others.
TEST(Presets, ASettingLeftOutAtItsDefaultIsPutBackToIt) {
    ConfigHome home;
    SavePreset("ordinaire", ConversionSettings{});
    WriteText(home / "vantile/presets/ancien.ini",
              "[conversion]\nformat = jpg\nsize = 640x480\nbilinear = true\n");
    // One file comes from SavePreset, the other is written by hand without filter, sharpen or
    // max-pixels; both must pass the same checks.
    for (const char* name : {"ordinaire", "ancien"}) {
        ConversionSettings s;
        // None of these three values is the default, so a load that merely left absent keys alone
        // would fail below.
        s.Filter = ResizeFilter::Linear;
        s.Sharpen = true;
        s.MaxPixels = 1000;
        LoadPreset(name, s);
        EXPECT_EQ(s.Filter, ResizeFilter::Lanczos3) << name;
        EXPECT_FALSE(s.Sharpen) << name;
        EXPECT_EQ(s.MaxPixels, kDefaultMaxPixels) << name;
    }
    // One that cannot be read leaves the settings as they were.
    WriteText(home / "vantile/presets/abime.ini", "[conversion]\nfilter = bicubic\n");
    ConversionSettings s;
    s.Filter = ResizeFilter::Linear;
    s.Sharpen = true;
    // The file also lacks the sharpen key, which a good file would put back to false. It must stay
    // true here, so defaults may not reach the caller's settings before the whole text has been
    // accepted.
    EXPECT_THROW(LoadPreset("abime", s), Exception);
    EXPECT_EQ(s.Filter, ResizeFilter::Linear);
    EXPECT_TRUE(s.Sharpen);
}

TEST(Presets, BadEntriesAreRefusedWithTheirLine) {
    struct Case {
        std::string text;
        // A fragment to be found in the message, not the whole of it; the text may go on, as after
        // "un nombre de 1 à".
        const char* message;
    } cases[] = {
        {"[conversion]\nformat = jp2\n", "ligne 2 : format inconnu : « jp2 »"},
        {"[conversion]\nsize = 100x100\n", "ligne 2 : taille inconnue"},
        {"[conversion]\n\ncustom = 9x100\n", "ligne 3 : « custom » attend LxH, de 10 à 16384"},
        {"[conversion]\ncustom = 800\n", "ligne 2 : « custom »"},
        {"[conversion]\nquality = 0\n", "ligne 2 : « quality » attend un nombre de 1 à 100"},
        {"[conversion]\npng-level = 10\n", "ligne 2 : « png-level » attend un nombre de 0 à 9"},
        {"[conversion]\nfit = yes\n", "ligne 2 : « fit » attend true ou false"},
        {"[conversion]\nfilter = bicubic\n", "ligne 2 : filtre inconnu : « bicubic »"},
        {"[conversion]\nsharpen = 1\n", "ligne 2 : « sharpen » attend true ou false"},
        {"[conversion]\nmax-pixels = 0\n", "ligne 2 : « max-pixels » attend un nombre de 1 à"},
        {"[conversion]\nname = ../{name}\n", "ligne 2 : le modèle de nom ne doit contenir"},
        {"[conversion]\ncolour = red\n", "ligne 2 : clé inconnue : « colour »"},
        {"[conversion]\njust words\n", "ligne 2 : ligne illisible"},
        {std::string("[conversion]\nname = ").append(300, 'x').append("\n"), "ligne illisible"},
    };
    for (const Case& c : cases) {
        ConversionSettings s;
        // Neither the default of 100 nor the 20 appended below, so a reset and a partial read
        // would both show.
        s.JpegQuality = 50;
        try {
            // The valid line comes after the faulty one: a reader that noted the fault and carried
            // on would leave 20 in the settings.
            ReadSettingsText(c.text + "quality = 20\n", s);
            ADD_FAILURE() << c.text;
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
        EXPECT_EQ(s.JpegQuality, 50) << "left as it was";
    }
}

TEST(Presets, NamesMustBeSafeFileNames) {
    ConfigHome home;
    for (const char* bad : {"", ".", "..", "../escape", "a/b", "a..b"}) {
        // An empty answer means the name can be used; otherwise it is the problem found.
        EXPECT_NE(PresetNameProblem(bad), "") << bad;
        // Saving and loading must each check the name, since either can be called without
        // PresetNameProblem.
        EXPECT_THROW(SavePreset(bad, {}), Exception) << bad;
        ConversionSettings s;
        EXPECT_THROW(LoadPreset(bad, s), Exception) << bad;
    }
    EXPECT_EQ(PresetNameProblem("Web 800 (JPEG 85 %)"), "");
    EXPECT_FALSE(std::filesystem::exists(home / "escape.ini"));
    ConversionSettings s;
    try {
        // The name itself is acceptable, so this reaches the case of a file that does not exist,
        // with its own message.
        LoadPreset("absent", s);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("préréglage introuvable : « absent »"), std::string::npos);
    }
    // A pattern too long for its line to come back whole is not saved.
    s.NamePattern = std::string(250, 'n');
    // The name is fine here; the refusal comes from the 250-character pattern.
    EXPECT_THROW(SavePreset("long", s), Exception);
    // No save in this test succeeded, so an empty list also shows that no refused one left a
    // preset behind.
    EXPECT_TRUE(PresetNames().empty());
}

TEST(Presets, TheConfigurationFolderFollowsXdgConfigHome) {
    ConfigHome home;
    EXPECT_EQ(ConfigFolder(), home / "vantile");
    ::setenv("XDG_CONFIG_HOME", "relative/folder", 1); // ignored, as the base directories say
    // getenv gives null when HOME is not set, and a path must not be built from null; the empty
    // string stands in for it.
    const char* home_env = std::getenv("HOME");
    EXPECT_EQ(ConfigFolder(), std::filesystem::path(home_env ? home_env : "") / ".config/vantile");
}

TEST(Presets, TheWindowStateKeepsItsFolders) {
    ConfigHome home;
    EXPECT_FALSE(LoadWindowState().has_value()); // first start
    WindowState state;
    state.settings = EveryChoiceChanged();
    state.settings.DestinationFolder = "/tmp/sorties/";
    state.settings.DestinationChosen = true;
    // A space, an apostrophe and an accented letter must all survive the file.
    state.sourceFolder = "/tmp/photos d'été";
    SaveWindowState(state);
    const auto back = LoadWindowState();
    // Stops the test here if nothing was loaded, since the lines below dereference the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(SettingsText(back->settings), SettingsText(state.settings));
    // The trailing slash comes back as it was given.
    EXPECT_EQ(back->settings.DestinationFolder, "/tmp/sorties/");
    EXPECT_TRUE(back->settings.DestinationChosen);
    EXPECT_EQ(back->sourceFolder, "/tmp/photos d'été");
    ForgetWindowState();
    EXPECT_FALSE(LoadWindowState().has_value());
    // A damaged file is a first start, not an error.
    WriteText(home / "vantile/window.ini", "[conversion]\nformat = ???\n");
    // ReadSettingsText throws on an unknown format, but here the caller gets an empty optional,
    // the same answer as when there is no file.
    EXPECT_FALSE(LoadWindowState().has_value());
}

} // namespace
} // namespace vantile
