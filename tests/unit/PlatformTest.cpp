// Streams, checked arithmetic, fixed palettes and the scripted prompt service.
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Palettes.h"
#include "platform/ScriptedPrompts.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>

using namespace vantile;

namespace {

// Runs the action and returns the text of the Exception it raises. The fixed text for "nothing
// raised" makes a missing error show up as an ordinary mismatch. Exceptions of other types pass
// through and fail the test.
template <typename F> std::string MessageOf(F&& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

} // namespace

TEST(Stream, MemoryStreamRoundTripsIntegersInBothByteOrders) {
    TMemoryStream s;
    s.WriteU16LE(0x1234);
    s.WriteU32LE(0xA1B2C3D4);
    s.WriteU16BE(0x1234);
    s.WriteU32BE(0xA1B2C3D4);
    // The four writes take 2 + 4 + 2 + 4 = 12 bytes. 0xA1B2C3D4 is stored as D4 C3 B2 A1 in
    // little-endian order and as A1 B2 C3 D4 in big-endian order.
    EXPECT_EQ(s.Data(), (std::vector<uint8_t>{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0x12, 0x34, 0xA1,
                                              0xB2, 0xC3, 0xD4}));
    // Reading and writing share one position, which the writes left at the end.
    s.SetPosition(0);
    EXPECT_EQ(s.ReadU16LE(), 0x1234);
    EXPECT_EQ(s.ReadU32LE(), 0xA1B2C3D4u);
    EXPECT_EQ(s.ReadU16BE(), 0x1234);
    EXPECT_EQ(s.ReadU32BE(), 0xA1B2C3D4u);
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(Stream, ShortFixedReadRaisesTheReadErrorButReadUpToDoesNot) {
    const uint8_t bytes[3] = {1, 2, 3};
    TSpanStream s(bytes);
    uint8_t out[4] = {};
    EXPECT_EQ(s.Read(out, 4), 3u); // "up to n bytes" accepts a short read
    // From position 1 only two of the three bytes are left, so a fixed read of three has to fail.
    s.SetPosition(1);
    EXPECT_EQ(MessageOf([&] { s.ReadBuffer(out, 3); }), "Erreur de lecture du flux");
    // Rewinds first, so that the next check does not depend on where the failed read left the
    // position. Skipping 4 of 3 bytes is then an error and does not stop at the end.
    s.SetPosition(0);
    EXPECT_EQ(MessageOf([&] { s.Skip(4); }), "Erreur de lecture du flux");
    EXPECT_EQ(MessageOf([&] { s.Seek(-1, SeekOrigin::Begin); }), "Erreur de lecture du flux");
}

TEST(Stream, FileStreamWritesReadsAndReportsMissingFiles) {
    const auto dir = std::filesystem::temp_directory_path() / "vantile-stream-test";
    std::filesystem::create_directories(dir);
    const auto path = dir / "data.bin";
    {
        // The inner scope ends the writer's life before the same file is opened for reading and
        // its size is checked.
        TFileStream out(path, FileMode::Create);
        out.WriteU32LE(42);
        out.Close();
    }
    TFileStream in(path, FileMode::OpenRead);
    EXPECT_EQ(in.Size(), 4);
    EXPECT_EQ(in.ReadU32LE(), 42u);
    const auto missing = dir / "absent.bin";
    EXPECT_EQ(MessageOf([&] { TFileStream f(missing, FileMode::OpenRead); }),
              "Impossible d'ouvrir le fichier " + missing.string());
    // On Linux a directory can be opened read-only without an error, so the stream has to refuse
    // it itself.
    EXPECT_THROW(TFileStream(dir, FileMode::OpenRead), EFOpenError);
    std::filesystem::remove_all(dir);
}

TEST(CheckedMath, OverflowAndRangeRaiseTheirMessages) {
    // The largest product of this shape that fits: 46341 x 46340 is 2,147,441,940, just under
    // INT_MAX (2,147,483,647), while 46341 x 46341 would pass it.
    EXPECT_EQ(CheckedMul(46341, 46341 - 1), 46341 * 46340);
    EXPECT_EQ(MessageOf([] { CheckedMul(INT_MAX, 2); }), "Débordement d'entier");
    EXPECT_EQ(MessageOf([] { CheckedAdd(INT_MAX, 1); }), "Débordement d'entier");
    EXPECT_EQ(MessageOf([] { CheckedSub(INT_MIN, 1); }), "Débordement d'entier");
    EXPECT_EQ(MessageOf([] { CheckedCast<uint8_t>(256); }), "Erreur de vérification d'étendue");
    // A negative index must be caught before it becomes unsigned, where -1 would turn into a huge
    // value.
    EXPECT_EQ(MessageOf([] { CheckedIndex(-1, 4); }), "Erreur de vérification d'étendue");
    // The count itself is already out of range: 4 entries allow 0 to 3. The unsigned argument
    // checks that mixed signedness is compared correctly.
    EXPECT_EQ(MessageOf([] { CheckedIndex(4u, 4); }), "Erreur de vérification d'étendue");
    EXPECT_EQ(CheckedIndex(3, 4), 3u);
}

TEST(Palettes, FixedEntriesAndDistinctHalftone) {
    const auto d = DefaultPalette16();
    EXPECT_EQ(d[1], (TRGB{128, 0, 0}));
    EXPECT_EQ(d[7], (TRGB{128, 128, 128}));
    EXPECT_EQ(d[8], (TRGB{192, 192, 192}));
    EXPECT_EQ(d[15], (TRGB{255, 255, 255}));
    const auto s = SystemPalette20();
    EXPECT_EQ(s[0], (TRGB{0, 0, 0}));
    EXPECT_EQ(s[19], (TRGB{255, 255, 255}));
    const auto h = HalftonePalette256();
    // The system colours sit at both ends, and the cube's corners are all there.
    for (int i = 0; i < 10; ++i) {
        // The twenty system colours are split in two: entries 0 to 9 open the palette and 10 to 19
        // close it at 246 to 255, leaving 236 places between them.
        EXPECT_EQ(h[i], s[i]);
        EXPECT_EQ(h[246 + i], s[10 + i]);
    }
    std::set<std::tuple<int, int, int>> colors;
    for (const TRGB& c : h)
        colors.insert({c.r, c.g, c.b});
    // 51, 102 and 153 are multiples of 51, the step of a cube with six levels per channel (0, 51,
    // up to 255).
    EXPECT_TRUE(colors.count({255, 0, 0}) && colors.count({51, 102, 153}));
    EXPECT_GE(colors.size(), 240u); // the cube repeats the eight pure system colours
}

TEST(Prompts, ScriptedFakeRecordsQuestionsAndAnswersInOrder) {
    // The answers are used up one per question, in this order.
    ScriptedPrompts prompts{MsgButton::No, MsgButton::Abort};
    const MsgButton ynAbort = MsgButton::Yes | MsgButton::No | MsgButton::Abort;
    EXPECT_EQ(prompts.Ask(MsgKind::Confirmation, "a", ynAbort), MsgButton::No);
    EXPECT_EQ(prompts.Ask(MsgKind::Confirmation, "b", ynAbort), MsgButton::Abort);
    // Script exhausted: a one-button box is acknowledged, any other is closed.
    EXPECT_EQ(prompts.Ask(MsgKind::Information, "Terminé", MsgButton::OK), MsgButton::OK);
    // A caller that offers several buttons must be ready for None, which is none of those it
    // offered.
    EXPECT_EQ(prompts.Ask(MsgKind::Confirmation, "c", ynAbort), MsgButton::None);
    // Questions are recorded even after the script runs out: four were asked with two answers
    // given.
    ASSERT_EQ(prompts.questions.size(), 4u);
    EXPECT_EQ(prompts.questions[2].text, "Terminé");
    EXPECT_EQ(prompts.questions[2].kind, MsgKind::Information);
    EXPECT_STREQ(ButtonCaption(MsgButton::Abort), "Abandon");
    EXPECT_STREQ(ButtonCaption(MsgButton::Yes), "Oui");
    EXPECT_STREQ(ButtonCaption(MsgButton::No), "Non");
}
