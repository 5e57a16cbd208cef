// The colours the options take: the sixteen names in any case, #rgb and
// #rrggbb, "transparent", and the text a preset keeps for each.
#include "convert/Colours.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

TEST(Colours, NamesAndHexadecimalFormsGiveTheirColour) {
    const struct {
        const char* text;
        TRGB rgb;
    } cases[] = {
        {"black", {0, 0, 0}},        {"White", {255, 255, 255}},      {"GRAY", {128, 128, 128}},
        {"silver", {192, 192, 192}}, {"maroon", {128, 0, 0}},         {"red", {255, 0, 0}},
        {"purple", {128, 0, 128}},   {"fuchsia", {255, 0, 255}},      {"green", {0, 128, 0}},
        {"lime", {0, 255, 0}},       {"olive", {128, 128, 0}},        {"yellow", {255, 255, 0}},
        {"navy", {0, 0, 128}},       {"blue", {0, 0, 255}},           {"teal", {0, 128, 128}},
        {"aqua", {0, 255, 255}},     {"#f80", {255, 136, 0}},         {"#F80", {255, 136, 0}},
        {"#000", {0, 0, 0}},         {"#12aB9f", {0x12, 0xab, 0x9f}}, {"#ffffff", {255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto colour = ParseColour(c.text);
        ASSERT_TRUE(colour);
        EXPECT_FALSE(colour->transparent);
        EXPECT_EQ(colour->rgb, c.rgb);
        // The text a preset keeps reads back to the same colour.
        EXPECT_EQ(ParseColour(ColourText(c.rgb)), colour);
    }
    EXPECT_EQ(ColourText({255, 0, 0}), "red");
    EXPECT_EQ(ColourText({0x12, 0xab, 0x9f}), "#12ab9f");
    EXPECT_TRUE(ParseColour("Transparent")->transparent);
}

TEST(Colours, AnythingElseNamesNoColour) {
    for (const char* bad : {"", "#", "#ff", "#ffff", "#fffff", "#fffffff", "#ggg", "#12345g",
                            "ff8800", "grey", "rouge", " red", "red ", "#-12", "transparente"})
        EXPECT_FALSE(ParseColour(bad)) << bad;
}

} // namespace
} // namespace vantile
