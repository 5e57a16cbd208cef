// Output names made from a pattern: each token, the padding of the running
// number, and the patterns that are refused.
#include "convert/OutputNames.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

TEST(OutputNames, TokensAreReplaced) {
    const NameParts parts{"vacances.ete", "_Autre", 1067, 600, 7, 2000};
    struct Case {
        const char* pattern;
        const char* name;
    } cases[] = {
        {"{name}{suffix}", "vacances.ete_Autre"}, // the default: today's names
        {"{name}_{w}x{h}", "vacances.ete_1067x600"},
        {"{n}", "0007"},
        {"{n}-{name}", "0007-vacances.ete"},
        {"{suffix}{suffix}", "_Autre_Autre"},
        {"photo", "photo"},                 // no token at all
        {"{w}{h}{n}", "10676000007"},       // tokens side by side
        {"é {name}", "é vacances.ete"},     // text kept as typed
        {"{nam{name}", "{namvacances.ete"}, // refused, see below; expansion is literal
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandNamePattern(c.pattern, parts), c.name) << c.pattern;
}

TEST(OutputNames, TheNumberIsPaddedToTheWidthOfTheCount) {
    struct Case {
        int number, count;
        const char* text;
    } cases[] = {{1, 1, "1"},    {1, 9, "1"},        {1, 10, "01"},
                 {10, 10, "10"}, {42, 2000, "0042"}, {100000, 100000, "100000"}};
    for (const Case& c : cases)
        EXPECT_EQ(ExpandNamePattern("{n}", {"", "", 0, 0, c.number, c.count}), c.text);
}

TEST(OutputNames, PatternsThatCannotBeUsedAreRefused) {
    for (const char* good : {"{name}{suffix}", "{name}_{w}x{h}", "{n}", "a.b", "x"})
        EXPECT_EQ(NamePatternProblem(good), "") << good;
    struct Case {
        const char* pattern;
        const char* problem;
    } refused[] = {
        {"", "le modèle de nom est vide"},
        {"sub/{name}", "ni « / » ni « .. »"},
        {"../{name}", "ni « / » ni « .. »"},
        {"{name}..{n}", "ni « / » ni « .. »"},
        {"{nom}", "élément inconnu dans le modèle de nom : « {nom} »"},
        {"{nam{name}", "« {nam{name} »"},
        {"{name", "« { »"},
        {"name}", "« } »"},
        {"{W}", "« {W} »"},
    };
    for (const Case& c : refused)
        EXPECT_NE(NamePatternProblem(c.pattern).find(c.problem), std::string::npos)
            << c.pattern << ": " << NamePatternProblem(c.pattern);
    EXPECT_TRUE(NamePatternUsesSize("{name}_{h}"));
    EXPECT_FALSE(NamePatternUsesSize("{name}{suffix}{n}"));
}

} // namespace
} // namespace vantile
