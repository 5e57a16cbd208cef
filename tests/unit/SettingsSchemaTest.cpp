// The table of the settings a preset keeps: every row written and read back
// at its bounds, and the readers each kind of value goes through.
#include "convert/SettingsSchema.h"
#include "convert/Presets.h"

#include <gtest/gtest.h>

#include <set>

namespace vantile {
namespace {

// Texts for the row's value at its bounds where it has some, each as a
// preset writes it.
std::vector<std::string> BoundsAndNames(const SettingRow& row) {
    // A kind without a case here falls through to the empty list, and the round-trip test would
    // then try no value for that row.
    switch (row.kind) {
    case SettingKind::Switch:
        // Only the value opposite to the default is of use: a switch that is true by default is
        // tried with "false".
        return {DefaultText(row) == "true" ? "false" : "true"};
    case SettingKind::Number:
        return {std::to_string(row.minimum), std::to_string(row.maximum)};
    case SettingKind::Choice: {
        std::vector<std::string> names;
        for (const std::string_view name : row.choices())
            names.emplace_back(name);
        return names;
    }
    case SettingKind::Box:
        // Both orders are tried so that a reader or writer that mixed up width and height would
        // show: bounds of 10 and 3000 give "10x3000" and "3000x10".
        return {std::to_string(row.minimum) + "x" + std::to_string(row.maximum),
                std::to_string(row.maximum) + "x" + std::to_string(row.minimum)};
    case SettingKind::Pattern:
        return {"{n}_{name}_{w}x{h}"};
    case SettingKind::Colour:
        // Names and hexadecimal forms both appear, because each must come back in the spelling it
        // was given, unless the row has an otherText of its own.
        return {"black", "red", "#123456", "#fffffe"};
    case SettingKind::Fill:
        return {"none", "transparent", "black", "#123456"};
    case SettingKind::Path:
        // The space and the accented letter must survive the trip through the preset's text
        // unchanged.
        return {"", "marque/logo à gauche.png"};
    }
    return {};
}

// The same, but its default.
std::vector<std::string> OtherValues(const SettingRow& row) {
    std::vector<std::string> values = BoundsAndNames(row);
    // A default value must go, since the round-trip test expects every changed preset to differ
    // from the default one. The comparison is by text, so the default is found only in the
    // spelling DefaultText gives it.
    std::erase(values, DefaultText(row));
    return values;
}

TEST(SettingsSchema, EveryRowComesBackFromAPresetAtItsBounds) {
    // Inserting into a set reports false on a duplicate, which is how two rows sharing a key or a
    // flag are caught.
    std::set<std::string> keys, flags;
    for (const SettingRow& row : SettingsSchema()) {
        SCOPED_TRACE(row.key);
        EXPECT_TRUE(keys.insert(row.key).second) << "one row a key";
        EXPECT_TRUE(flags.insert(row.flag).second) << "one row a flag";
        EXPECT_STRNE(row.flag, "");
        EXPECT_STRNE(row.help, "");
        // Addresses are compared, not contents: the lookup has to return the row inside the table
        // itself, so a copy would fail.
        EXPECT_EQ(SettingWithKey(row.key), &row);
        // Each further key a row names must have a row of its own, and that row must accept
        // alsoValue. ReadSetting returns an empty text on success and the error message otherwise.
        for (const char* const key : row.alsoKeys) {
            const SettingRow* other = SettingWithKey(key);
            ASSERT_NE(other, nullptr) << key;
            ConversionSettings s;
            if (row.alsoValue != nullptr) {
                EXPECT_EQ(ReadSetting(*other, row.alsoValue, other->key, s), "");
            }
        }
        for (const std::string& text : OtherValues(row)) {
            ConversionSettings changed;
            ASSERT_EQ(ReadSetting(row, text, row.key, changed), "") << text;
            // A name that stands for a value is written as the value ("percent"
            // as "50%").
            const std::string written = row.otherText != nullptr && !row.otherText(changed).empty()
                                            ? row.otherText(changed)
                                            : text;
            EXPECT_EQ(SettingText(row, changed), written);
            // Shows that the change reaches the preset's text at all, before that text is read
            // back.
            EXPECT_NE(SettingsText(changed), SettingsText(ConversionSettings{})) << text;
            ConversionSettings back;
            // The target starts from the defaults, so a value the text failed to carry would stay
            // at its default and be noticed below.
            ReadSettingsText(SettingsText(changed), back);
            EXPECT_EQ(SettingText(row, back), written);
            // Comparing the whole text also catches any other written setting that moved while
            // this one was read.
            EXPECT_EQ(SettingsText(back), SettingsText(changed));
        }
    }
}

// Files saved so far must read the same, and a setting unchanged must be
// written as it always was.
TEST(SettingsSchema, TheDefaultsAreWrittenAsBefore) {
    // The order of the lines, the spacing and the last newline all count. A row may be absent
    // while it holds its default, as "filter" is here, but the round-trip test requires it to be
    // written once changed. A new row that is written at its default alters this text.
    EXPECT_EQ(SettingsText(ConversionSettings{}), "[conversion]\n"
                                                  "format = bmp\n"
                                                  "size = none\n"
                                                  "custom = 800x600\n"
                                                  "quality = 100\n"
                                                  "webp-quality = 90\n"
                                                  "png-level = 6\n"
                                                  "name = {name}{suffix}\n"
                                                  "keep-proportions = true\n"
                                                  "no-enlarge = false\n"
                                                  "fit = false\n"
                                                  "shrink-on-load = false\n"
                                                  "reduce256 = false\n"
                                                  "bilinear = true\n"
                                                  "auto-orient = true\n"
                                                  "colour-management = true\n"
                                                  "keep-profile = false\n"
                                                  "strip = false\n"
                                                  "strip-location = false\n"
                                                  "keep-dates = false\n"
                                                  "recursive = false\n"
                                                  "lossless = false\n");
}

// The names are the resampler's own, each giving its filter whatever the one
// before; any other name is refused and leaves the filter as it was.
TEST(SettingsSchema, EachFilterNameGivesItsFilter) {
    const SettingRow* row = SettingWithKey("filter");
    ASSERT_NE(row, nullptr);
    const ResizeFilter filters[] = {ResizeFilter::Lanczos3, ResizeFilter::Linear,
                                    ResizeFilter::Classic};
    // Nine ordered pairs, including each filter set over itself, so a name that relied on the
    // filter already in place would fail for at least one start.
    for (const ResizeFilter before : filters)
        for (const ResizeFilter filter : filters) {
            ConversionSettings s;
            s.Filter = before;
            ASSERT_EQ(ReadSetting(*row, FilterName(filter), "« filter »", s), "");
            EXPECT_EQ(s.Filter, filter) << FilterName(filter);
            EXPECT_EQ(SettingText(*row, s), FilterName(filter));
        }
    // Names must match exactly: the enumerator's spelling "Lanczos3" and the shortened "lanczos"
    // are both refused.
    for (const char* bad : {"bicubic", "Lanczos3", "lanczos", ""}) {
        ConversionSettings s;
        s.Filter = ResizeFilter::Linear;
        // The message quotes the refused text and does not repeat the "--filter" label passed in.
        EXPECT_EQ(ReadSetting(*row, bad, "--filter", s),
                  "filtre inconnu : « " + std::string(bad) + " »");
        EXPECT_EQ(s.Filter, ResizeFilter::Linear) << bad;
    }
}

TEST(SettingsSchema, TheReadersAcceptOnlyWholeValuesInsideTheirBounds) {
    EXPECT_EQ(ReadBox("640X480", 10, 3000), (std::pair{640, 480}));
    EXPECT_EQ(ReadBox("640x480", 10, 3000), (std::pair{640, 480}));
    // The bounds are inclusive and apply to each side separately, so 9 and 3001 below are each
    // refused for being one outside.
    EXPECT_EQ(ReadBox("10x3000", 10, 3000), (std::pair{10, 3000}));
    for (const char* bad : {"9x100", "100x3001", "640", "640x", "x480", "640*480", " 640x480",
                            "640x480 ", "640x480x2", "-640x480", "6e2x480", ""})
        EXPECT_FALSE(ReadBox(bad, 10, 3000)) << bad;
    EXPECT_EQ(ReadWholeNumber("0", 0, 9), 0);
    // 2 to the power 40 does not fit in 32 bits, so the value must stay 64-bit all the way from
    // the text to the result.
    EXPECT_EQ(ReadWholeNumber("1099511627776", 1, int64_t{1} << 40), int64_t{1} << 40);
    // "10" is one past the upper bound, and the twenty nines overflow 64 bits and must be refused
    // rather than wrapped or clamped. "+5" and "5 " fail although 5 is in range, because the text
    // has to be digits and nothing else.
    for (const char* bad : {"10", "-1", "+5", "5 ", "1e1", "0x5", "", "99999999999999999999"})
        EXPECT_FALSE(ReadWholeNumber(bad, 0, 9)) << bad;
    EXPECT_EQ(ReadSwitch("true"), true);
    EXPECT_EQ(ReadSwitch("false"), false);
    for (const char* bad : {"yes", "1", "True", ""})
        EXPECT_FALSE(ReadSwitch(bad)) << bad;
}

} // namespace
} // namespace vantile
