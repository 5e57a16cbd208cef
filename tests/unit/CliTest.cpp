// vantile-cli: its options, exit statuses and conversions, serial and parallel.
#include "AlphaTestSupport.h"

#include "cli/CliRun.h"
#include "convert/Conversion.h"
#include "convert/Presets.h"
#include "convert/SettingsSchema.h"
#include "convert/SourceLoading.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/PixelRows.h"
#include "platform/Errors.h"
#include "platform/ScriptedPrompts.h"
#include "support/ConfigHome.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <random>

using namespace vantile;
using vantile::test::ReadAll;
using vantile::test::TempDir;
using vantile::test::WriteText;

namespace {

// The streams of one run, held in temporary files so that a test can read back what was printed.
// The files belong to this object and are closed with it, so it is passed by reference: a copy
// would close the same four files a second time.
struct Captured {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::FILE* in = std::tmpfile();
    std::FILE* tty = std::tmpfile(); // what the terminal showed
    // Declared after the four files because members are initialised in the order of their
    // declaration, and this one copies their pointers.
    cli::Console console{out, err, in, false, false, tty};
    ~Captured() {
        std::fclose(out);
        std::fclose(err);
        std::fclose(in);
        std::fclose(tty);
    }
    // Someone at the terminal who will type these answers.
    void Answer(const char* lines) {
        // Until this is set the run has nobody to ask: an overwrite question then keeps the
        // existing file, as OverwriteModesAndSkippedFilesAreReported shows.
        console.interactiveInput = true;
        std::fputs(lines, in);
        // Writing left the position after the last answer. Going back to the start lets the
        // program read from the first one, and C asks for such a repositioning between a write and
        // a read on one stream.
        std::rewind(in);
    }
    // Returns the whole text of a stream from its beginning, whatever has been read before. It
    // stops at the end of the file, so a second run on the same object adds its output after the
    // first one's and a later call returns both.
    static std::string Read(std::FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string text;
        // An int, so that EOF stays distinct from a byte of value 0xFF.
        for (int c; (c = std::fgetc(f)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }
    std::string Err() { return Read(err); }
    std::string Out() { return Read(out); }
    std::string Tty() { return Read(tty); }
};

// Runs the program inside the test process and returns its exit status. The arguments start with
// the first option, without a program name. In these tests 0 covers skipped files too, 1 means a
// failed file or an abandoned run, and 2 a command line that is refused.
int RunCli(std::vector<std::string> args, Captured& io) {
    return cli::Main(args, io.console);
}

// A folder of noisy BMP images of assorted sizes and formats.
std::vector<std::string> MakeSources(const TempDir& dir) {
    // A fixed seed: the standard defines this generator's sequence, so each call makes the same
    // files and a failure can be repeated.
    std::mt19937 random(11);
    // Tests pick files by position (0 wide, 1 tall, 2 square, 3 mono) and spell out their sizes
    // and names in expected messages, so the order and the numbers here are part of what they
    // check.
    struct SourceFile {
        const char* name;
        int w, h;
        TPixelFormat format;
    } specs[] = {{"wide.bmp", 331, 97, TPixelFormat::pf24bit},
                 {"tall.bmp", 61, 203, TPixelFormat::pf8bit},
                 {"square.bmp", 120, 120, TPixelFormat::pf32bit},
                 {"mono.bmp", 77, 50, TPixelFormat::pf1bit}};
    std::vector<std::string> files;
    for (const SourceFile& s : specs) {
        TBitmap b(s.w, s.h, s.format);
        // Random bytes become colours, palette indices or groups of eight 1-bit pixels according
        // to the format, which leaves few flat areas where two different results could look alike.
        for (uint8_t& byte : b.Bits())
            byte = static_cast<uint8_t>(random());
        b.SaveToFile(dir / s.name);
        // The full path as text, because tests compare it letter for letter with the paths the
        // program prints.
        files.push_back((dir / s.name).string());
    }
    return files;
}

} // namespace

TEST(Cli, UsageErrorsExitWithTwo) {
    // Each line carries one fault among otherwise acceptable arguments, so that status 2 points at
    // that fault. The missing a.bmp is not the cause: elsewhere a missing file is merely skipped.
    // For the pixel limit, 16384 x 16384 gives 268435456, above the 100000000 allowed, although
    // both sides are within range.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"a.bmp"},                                  // no destination
        {"-o", "/tmp", "--format", "jp2", "a.bmp"}, // unknown format
        {"-o", "/tmp", "--png-level", "10", "a.bmp"},
        {"-o", "/tmp", "--png-level", "-1", "a.bmp"},
        {"-o", "/tmp", "--lossless=yes", "a.bmp"},
        {"-o", "/tmp", "--size", "100x100", "a.bmp"},     // not a size choice
        {"-o", "/tmp", "--custom", "9x100", "a.bmp"},     // below 10
        {"-o", "/tmp", "--custom", "16385x100", "a.bmp"}, // above 16384
        // within the sides' range, over the pixel limit given
        {"-o", "/tmp", "--custom", "16384x16384", "--max-pixels", "100000000", "a.bmp"},
        {"-o", "/tmp", "--quality", "0", "a.bmp"},
        {"-o", "/tmp", "--quality", "abc", "a.bmp"},
        {"-o", "/tmp", "--overwrite", "maybe", "a.bmp"},
        {"-o", "/tmp", "--jobs", "0", "a.bmp"},
        {"-o", "/tmp", "--memory-budget", "0", "a.bmp"},
        {"-o", "/tmp", "--frobnicate", "a.bmp"},
        {"-o"},
        {"-o", "/no/such/folder", "a.bmp"},
        {"-o", "/tmp", "--reduce256=no", "a.bmp"}, // a switch takes no value
        {"-o", "/tmp", "--keep-going=yes", "a.bmp"},
        {"-o", "/tmp", "--max-pixels", "0", "a.bmp"},
        {"-o", "/tmp", "--max-pixels", "2000000000000", "a.bmp"},
        {"-o", "/tmp", "--max-pixels", "1e6", "a.bmp"},
        {"-o", "/tmp", "--filter", "bicubic", "a.bmp"},
        {"-o", "/tmp", "--sharpen=yes", "a.bmp"},
    };
    for (const auto& args : bad) {
        Captured io;
        EXPECT_EQ(RunCli(args, io), 2) << testing::PrintToString(args);
        // The status alone is not enough: the person typing must also be told something on
        // standard error.
        EXPECT_FALSE(io.Err().empty());
    }
    Captured help;
    EXPECT_EQ(RunCli({"--help"}, help), 0);
    // Help that was asked for goes to standard output with status 0, unlike the usage errors
    // above.
    EXPECT_NE(help.Out().find("--keep-going"), std::string::npos);
    EXPECT_NE(help.Out().find("(--background)"), std::string::npos)
        << "what becomes of transparency";
    // How each size is worked out, with an example.
    EXPECT_NE(help.Out().find("800 x 343"), std::string::npos) << "the presets' rule";
    EXPECT_NE(help.Out().find("1600 x 2133"), std::string::npos) << "the custom size's rule";
    Captured over;
    // Both sides are in range, but their product is 64000000 pixels against a limit of 1000000, so
    // the refusal has to come from the two options taken together.
    EXPECT_EQ(
        RunCli({"-o", "/tmp", "--custom", "8000x8000", "--max-pixels", "1000000", "a.bmp"}, over),
        2);
    EXPECT_NE(over.Err().find("la taille 8000x8000 dépasse la limite de 1000000 pixels"),
              std::string::npos)
        << over.Err();
    Captured version;
    EXPECT_EQ(RunCli({"--version"}, version), 0);
}

TEST(Cli, ParsesEveryOption) {
    // ParseOptions is called directly, so neither the folder nor the files have to exist. The line
    // mixes "--name=value" with "--name value", and a lone "--" ends the options, which is how
    // "-b.bmp" becomes a file in spite of its dash.
    const cli::Options o = cli::ParseOptions({"--custom=640x200",
                                              "--size",
                                              "800x600",
                                              "--format",
                                              "tga-rle",
                                              "--no-keep-proportions",
                                              "--reduce256",
                                              "--no-bilinear",
                                              "--no-colour-management",
                                              "--keep-profile",
                                              "--quality",
                                              "55",
                                              "--overwrite",
                                              "yes",
                                              "--jobs",
                                              "3",
                                              "--memory-budget",
                                              "512",
                                              "--keep-going",
                                              "--strip",
                                              "--strip-location",
                                              "--keep-dates",
                                              "--sharpen",
                                              "-o",
                                              "out",
                                              "a.bmp",
                                              "--",
                                              "-b.bmp"});
    // --size stands after --custom on this line and still loses, so the rule between these two is
    // not that the last one counts.
    EXPECT_EQ(o.settings.SizeChoice, SizeChoice::Custom); // --custom takes the place of --size
    EXPECT_EQ(o.settings.CustomWidth, 640);
    EXPECT_EQ(o.settings.CustomHeight, 200);
    EXPECT_EQ(o.settings.OutputFormat, OutputFormat::TgaRle);
    EXPECT_FALSE(o.settings.KeepProportions);
    EXPECT_TRUE(o.settings.Reduce256);
    EXPECT_FALSE(o.settings.Bilinear);
    EXPECT_FALSE(o.settings.ColorManagement);
    EXPECT_TRUE(o.settings.KeepProfile);
    EXPECT_EQ(o.settings.JpegQuality, 55);
    EXPECT_EQ(o.overwrite, cli::OverwriteMode::Yes);
    EXPECT_EQ(o.jobs, 3);
    EXPECT_EQ(o.memoryBudgetMiB, 512u);
    EXPECT_TRUE(o.keepGoing);
    EXPECT_TRUE(o.settings.StripMetadata);
    EXPECT_TRUE(o.settings.StripLocation);
    EXPECT_TRUE(o.settings.KeepDates);
    EXPECT_TRUE(o.settings.Sharpen);
    EXPECT_EQ(o.destination, "out");
    // Files keep the order in which they were typed, on both sides of the "--".
    EXPECT_EQ(o.files, (std::vector<std::filesystem::path>{"a.bmp", "-b.bmp"}));
}

TEST(Cli, PngAndWebpOptions) {
    const cli::Options webp =
        cli::ParseOptions({"--format", "webp", "--quality", "40", "--lossless", "-o", "o", "a"});
    EXPECT_EQ(webp.settings.OutputFormat, OutputFormat::Webp);
    // No --webp-quality is given here, so the general option reaches both fields, whatever the
    // output format. WebpQualityBeatsQualityWhateverTheOrder covers the case where both are given.
    EXPECT_EQ(webp.settings.WebpQuality, 40) << "--quality is WebP's too";
    EXPECT_EQ(webp.settings.JpegQuality, 40);
    EXPECT_TRUE(webp.settings.WebpLossless);
    const cli::Options png = cli::ParseOptions({"--format=png", "--png-level=9", "-o", "o", "a"});
    EXPECT_EQ(png.settings.OutputFormat, OutputFormat::Png);
    EXPECT_EQ(png.settings.PngLevel, 9);
    // Nothing but a destination and a file, which pins the values used when the options are left
    // out.
    const cli::Options defaults = cli::ParseOptions({"-o", "o", "a"});
    EXPECT_EQ(defaults.settings.PngLevel, 6);
    EXPECT_EQ(defaults.settings.WebpQuality, 90);
    EXPECT_FALSE(defaults.settings.WebpLossless);
}

// A PNG whose left half is fully transparent, over the background chosen in
// outputs without opacity; a colour it cannot be is refused before anything
// is written, and a preset keeps the one chosen.
TEST(Cli, BackgroundColourUnderTransparentPixels) {
    // Gives the test a configuration folder of its own: the presets saved below land under it,
    // where they can be read as text. It has to exist before the first preset is saved.
    vantile::test::ConfigHome home;
    TempDir dir{"vantile-cli-background"};
    {
        TPicture png;
        // The transparent half still carries blue in its colour bytes. An output that merely
        // dropped the opacity would show blue there, so finding red proves that the background was
        // painted in.
        png.SetGraphic(std::make_unique<TBitmap>(vantile::test::AlphaImage(16, 16, [](int x, int) {
            return vantile::test::Rgba{0, 0, 255, uint8_t(x < 8 ? 0 : 255)};
        })));
        ConversionSettings settings;
        settings.OutputFormat = OutputFormat::Png;
        ScriptedPrompts prompts;
        // The callback answers that the file may be written. The run has to succeed before
        // anything else is worth checking, hence the ASSERT.
        ASSERT_EQ(ConvertImageTo(settings, png, dir / "clear.png", prompts,
                                 [](const std::filesystem::path&) { return WriteDecision::Write; }),
                  ConvertOutcome::Done);
    }
    const std::string source = (dir / "clear.png").string();
    for (const char* format : {"bmp", "jpg"}) {
        SCOPED_TRACE(format);
        const auto out = dir / format;
        Captured io;
        // Each format gets a folder of its own that does not exist yet, so --mkdir is needed for
        // the run to succeed.
        ASSERT_EQ(RunCli({"--format", format, "--background", "red", "--mkdir", "-o", out.string(),
                          source},
                         io),
                  0)
            << io.Err();
        TPicture back;
        LoadSourceImage(out / (std::string("clear.") + format), back);
        std::vector<uint8_t> row(16 * 3);
        // Reads 16 pixels of row 8, starting at column 0, as three bytes each in blue, green, red
        // order. The red of column 2 is therefore byte 3 * 2 + 2 = 8.
        ReadRowBGR(back.Bitmap(), 8, 0, 16, row.data());
        // JPEG loses some precision, so its values may be off by 8; BMP must be exact. Columns 2
        // and 13 stay well away from the boundary at column 8, where JPEG would mix the two
        // colours.
        const int slack = std::string(format) == "jpg" ? 8 : 0;
        EXPECT_NEAR(row[3 * 2 + 2], 255, slack); // red where transparent
        EXPECT_NEAR(row[3 * 2 + 1], 0, slack);
        EXPECT_NEAR(row[3 * 2], 0, slack);
        EXPECT_NEAR(row[3 * 13 + 2], 0, slack); // blue where opaque
        EXPECT_NEAR(row[3 * 13], 255, slack);
    }
    const std::pair<const char*, const char*> refusals[] = {
        {"rouge", "couleur inconnue : « rouge »"},
        {"#12345", "couleur inconnue : « #12345 »"},
        {"transparent", "--background attend une couleur, le fond ne peut pas être transparent"},
    };
    // Every refusal happens early enough that the destination does not appear, even though --mkdir
    // asks for it.
    for (const auto& [colour, message] : refusals) {
        const auto out = dir / "refused";
        Captured io;
        EXPECT_EQ(RunCli({"--background", colour, "--mkdir", "-o", out.string(), source}, io), 2);
        EXPECT_NE(io.Err().find(message), std::string::npos) << io.Err();
        EXPECT_FALSE(std::filesystem::exists(out)) << colour;
    }
    // A preset keeps the colour, and names none while it is white.
    Captured save;
    // Each digit of the short form is doubled: #F80 becomes ff, 88 and 00, that is 255, 136 and 0.
    // The preset stores the long form in lower case.
    ASSERT_EQ(RunCli({"--background", "#F80", "--save-preset", "fond"}, save), 0) << save.Err();
    EXPECT_NE(ReadAll(home / "vantile/presets/fond.ini").find("background = #ff8800\n"),
              std::string::npos);
    const TRGB orange{255, 136, 0};
    EXPECT_EQ(cli::ParseOptions({"--preset", "fond", "-o", "o", "a"}).settings.Background, orange);
    // The same Captured serves a second run; only the status and the preset's file matter here.
    // White is the default background, so the key is left out of the file altogether.
    ASSERT_EQ(RunCli({"--background", "white", "--save-preset", "blanc"}, save), 0);
    EXPECT_EQ(ReadAll(home / "vantile/presets/blanc.ini").find("background"), std::string::npos);
}

TEST(Cli, EverySizeChoiceSerialAndParallelGiveIdenticalFiles) {
    TempDir sources("vantile-cli-src");
    const auto files = MakeSources(sources);
    // These cover no resizing, fixed sizes, a custom size, and two of the resizing switches turned
    // off. The sources differ in shape and depth, so one pass of this table goes through many
    // combinations.
    const std::vector<std::vector<std::string>> sizes = {
        {"--size", "none"},
        {"--size", "120x90"},
        {"--size", "160x100"},
        {"--size", "320x200"},
        {"--size", "640x480"},
        {"--size", "800x600"},
        {"--size", "1024x768"},
        {"--custom", "50x400"},
        {"--size", "160x100", "--no-bilinear"},
        {"--size", "320x200", "--no-keep-proportions"},
    };
    // Each choice is run twice into separate folders, with one job and then with two, and the
    // outputs are compared byte for byte. A result that depended on which file finished first, or
    // on state shared between jobs, would show up as a difference.
    for (const auto& size : sizes) {
        TempDir serial("vantile-cli-serial"), parallel("vantile-cli-parallel");
        // Pointers let the loop write to the two folders declared above without copying them. The
        // job count stays text because it goes straight into the arguments.
        for (const auto& [dir, jobs] : {std::pair{&serial, "1"}, std::pair{&parallel, "2"}}) {
            std::vector<std::string> args = {"-o", dir->Path().string(), "--jobs", jobs};
            args.insert(args.end(), size.begin(), size.end());
            args.insert(args.end(), files.begin(), files.end());
            Captured io;
            ASSERT_EQ(RunCli(args, io), 0) << io.Err();
        }
        // Counting guards the comparison: with an empty folder the loop would compare nothing and
        // still pass. Four sources must give four files.
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(serial.Path())) {
            ++count;
            EXPECT_EQ(ReadAll(entry.path()), ReadAll(parallel.Path() / entry.path().filename()))
                << entry.path().filename() << " " << testing::PrintToString(size);
        }
        EXPECT_EQ(count, 4);
    }
}

// The limit the command line is given holds for its run: a picture above it
// is refused before its pixels are made, one within it converts.
TEST(Cli, ThePixelLimitGivenRefusesLargerPictures) {
    TempDir dir("vantile-cli-limit");
    const auto files = MakeSources(dir); // wide.bmp: 331 x 97 = 32107 pixels
    TempDir out("vantile-cli-limit-out");
    Captured io;
    // The wide file has 32107 pixels and is over the limit; the tall one has 61 x 203 = 12383 and
    // is under it. With --keep-going the second is still tried, and the one failure makes the
    // status 1.
    EXPECT_EQ(RunCli({"--keep-going", "--max-pixels", "20000", "-o", out.Path().string(), files[0],
                      files[1]},
                     io),
              1);
    EXPECT_NE(io.Err().find("Image trop grande : 331 x 97 pixels dépasse la limite de 20000"),
              std::string::npos)
        << io.Err();
    EXPECT_FALSE(std::filesystem::exists(out / "wide.bmp"));
    EXPECT_TRUE(std::filesystem::exists(out / "tall.bmp")); // 61 x 203
    Captured again;
    // The same file without the option: the earlier limit must not carry over into this run,
    // although both happen in one process.
    EXPECT_EQ(RunCli({"-o", out.Path().string(), files[0]}, again), 0) << again.Err();
    EXPECT_TRUE(std::filesystem::exists(out / "wide.bmp"));
    // Puts back the limit that default settings give, so that tests which later load pictures in
    // this process do not depend on the runs above.
    ApplyPixelLimit(ConversionSettings{});
}

TEST(Cli, FailuresStopOrAreListedWithKeepGoing) {
    TempDir dir("vantile-cli-fail");
    const auto files = MakeSources(dir);
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the program opens the file.
    std::ofstream(dir / "broken.bmp") << "not a bitmap";
    TempDir out("vantile-cli-out");
    {
        Captured io;
        // One file at a time, so that nothing after the failure starts.
        EXPECT_EQ(RunCli({"--jobs", "1", "-o", out.Path().string(), files[0],
                          (dir / "broken.bmp").string(), files[1]},
                         io),
                  1);
        EXPECT_NE(io.Err().find("Image bitmap incorrecte"), std::string::npos);
        // What was converted before the failure is kept; stopping does not undo it.
        EXPECT_TRUE(std::filesystem::exists(out / "wide.bmp"));
        EXPECT_FALSE(std::filesystem::exists(out / "tall.bmp")); // stopped at the failure
    }
    {
        TempDir out2("vantile-cli-out2");
        Captured io;
        // One file of each fate. The broken one counts as a failure and gives status 1, the
        // missing one is only skipped, and the good one, placed last, is reached because of
        // --keep-going.
        EXPECT_EQ(RunCli({"--keep-going", "-o", out2.Path().string(), (dir / "broken.bmp").string(),
                          (dir / "missing.bmp").string(), files[1]},
                         io),
                  1);
        const std::string err = io.Err();
        EXPECT_NE(err.find("Terminé : 1 converti(s), 1 ignoré(s), 1 échec(s)\n"), std::string::npos)
            << err;
        EXPECT_NE(err.find("broken.bmp : échec : Image bitmap incorrecte"), std::string::npos);
        EXPECT_NE(err.find("missing.bmp : ignoré : fichier introuvable"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(out2 / "tall.bmp"));
    }
}

TEST(Cli, OverwriteModesAndSkippedFilesAreReported) {
    TempDir dir("vantile-cli-ow");
    const auto files = MakeSources(dir);
    TempDir out("vantile-cli-ow-out");
    // A few letters that no converter would produce, so that comparing the content tells whether
    // the file was replaced.
    std::ofstream(out / "wide.bmp") << "mine";
    const std::string skipped = "Terminé : 0 converti(s), 1 ignoré(s), 0 échec(s)\n";
    Captured ask; // "ask" without a terminal keeps the file
    // No answers were supplied, so the console is not interactive and the question cannot be put.
    // A skipped file is no failure, hence status 0.
    EXPECT_EQ(RunCli({"-o", out.Path().string(), files[0]}, ask), 0);
    EXPECT_EQ(ReadAll(out / "wide.bmp"), "mine");
    // Compared as a whole, so that an extra line on standard error would be noticed as well.
    EXPECT_EQ(ask.Err(),
              skipped + "  " + files[0] + " : ignoré : le fichier existe déjà (pas de réponse)\n");
    Captured no;
    EXPECT_EQ(RunCli({"--overwrite", "no", "-o", out.Path().string(), files[0]}, no), 0);
    EXPECT_EQ(ReadAll(out / "wide.bmp"), "mine");
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the output begins with the summary.
    EXPECT_EQ(no.Err().rfind(skipped, 0), 0u) << no.Err();
    Captured yes;
    EXPECT_EQ(RunCli({"--overwrite", "yes", "-o", out.Path().string(), files[0]}, yes), 0);
    // A BMP file starts with the letters BM, which is enough to tell it from the text put there
    // before.
    EXPECT_EQ(ReadAll(out / "wide.bmp").substr(0, 2), "BM");
}

TEST(Cli, QuestionsGoToTheTerminalWithOneKeyPerAnswer) {
    TempDir dir("vantile-cli-tty");
    const auto files = MakeSources(dir);
    // Each case holds the typed lines, the expected status, the number of files asked about and
    // the number of outputs replaced. In the first, x is not a valid key, so the first file is
    // asked about twice; then n, o, n, o settle four files and two are replaced.
    struct Case {
        const char* answers;
        int status;
        int questions;
        int replaced; // of the four existing outputs
    } cases[] = {
        {"x\nn\no\nn\no\n", 0, 4, 2}, // an unknown key asks again
        {"t\n", 0, 1, 4},             // Oui pour tous
        {"n\nr\n", 0, 2, 0},          // Non, then Non pour tous
        {"o\na\n", 1, 2, 1},          // Abandon: nothing else starts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        // A new folder for each case, so that four untouched outputs are waiting whatever the
        // previous case replaced.
        TempDir out("vantile-cli-tty-out");
        for (const auto& file : files)
            std::ofstream(out / std::filesystem::path(file).filename()) << "mine";
        Captured io;
        io.Answer(c.answers);
        EXPECT_EQ(RunCli({"-o", out.Path().string(), files[0], files[1], files[2], files[3]}, io),
                  c.status);
        const std::string shown = io.Tty();
        int questions = 0;
        // Moving one place past each match is what makes the search advance; starting again from
        // the same place would find the same question without end.
        for (size_t at = 0; (at = shown.find("Voulez vous remplacer", at)) != std::string::npos;
             ++at)
            ++questions;
        // The table counts files asked about, not prompts. The case with the unknown key shows one
        // prompt more: 4 + 1 = 5.
        EXPECT_EQ(questions, c.questions + (c.answers[0] == 'x' ? 1 : 0));
        EXPECT_NE(
            shown.find("Oui (o), Non (n), Oui pour tous (t), Non pour tous (r), Abandon (a) ?"),
            std::string::npos);
        EXPECT_EQ(io.Err().find("Voulez vous"), std::string::npos); // never on standard error
        // An output counts as replaced when it no longer holds the text put there. Only the number
        // is checked, not which files they were.
        int replaced = 0;
        for (const auto& file : files)
            replaced += ReadAll(out / std::filesystem::path(file).filename()) != "mine";
        EXPECT_EQ(replaced, c.replaced);
    }
}

TEST(Cli, AfterAbandonNoQuestionIsAskedAndNoFileStartsWithSeveralJobs) {
    TempDir dir("vantile-cli-jobs");
    const auto files = MakeSources(dir);
    TempDir out("vantile-cli-jobs-out");
    for (const auto& file : files)
        std::ofstream(out / std::filesystem::path(file).filename()) << "mine";
    Captured io;
    // The three spare answers are a trap: if a question were still asked after the abandon, it
    // would read "o" and replace a file, which the content check below would reveal.
    io.Answer("a\no\no\no\n");
    EXPECT_EQ(
        RunCli({"--jobs", "2", "-o", out.Path().string(), files[0], files[1], files[2], files[3]},
               io),
        1);
    // The first and the last occurrence are at the same place when the question was not repeated.
    // With two jobs, a second file could already be waiting for its turn to ask.
    const std::string shown = io.Tty();
    EXPECT_EQ(shown.find("Voulez vous"), shown.rfind("Voulez vous")) << shown; // one question
    for (const auto& file : files)
        EXPECT_EQ(ReadAll(out / std::filesystem::path(file).filename()), "mine");
    // Files that were not started are still named in the report rather than silently left out.
    EXPECT_NE(io.Err().find("non traité"), std::string::npos) << io.Err();
}

TEST(Cli, NoOutputReplacesAnotherInputAndClashesAreReported) {
    TempDir dir("vantile-cli-clash");
    // photo.jpg is red, photo.bmp blue: converting both to JPEG in place must
    // leave the red photo (converted onto itself) and not the blue one.
    TBitmap red(40, 30, TPixelFormat::pf24bit), blue(40, 30, TPixelFormat::pf24bit);
    // Rows are 40 x 3 = 120 bytes, already a multiple of four, so stepping by three from the first
    // byte stays on pixel boundaries through the whole buffer. Byte 0 of a pixel is blue and byte
    // 2 is red.
    for (size_t i = 0; i < red.Bits().size(); i += 3) {
        red.Bits()[i] = red.Bits()[i + 1] = blue.Bits()[i + 1] = blue.Bits()[i + 2] = 0;
        red.Bits()[i + 2] = blue.Bits()[i] = 220;
    }
    TempDir first("vantile-cli-clash-a");
    red.SaveToFile(first / "photo.bmp");
    {
        Captured io;
        // Makes photo.jpg in the working folder out of the red picture. The source sits in a
        // folder of its own, which leaves the name photo.bmp free for the blue one.
        ASSERT_EQ(
            RunCli({"--format", "jpg", "-o", dir.Path().string(), (first / "photo.bmp").string()},
                   io),
            0);
    }
    blue.SaveToFile(dir / "photo.bmp");
    Captured io;
    // Both inputs would give photo.jpg. For the BMP that is another input, so it is skipped even
    // with --overwrite yes; for the JPEG it is the file itself, which may be replaced.
    EXPECT_EQ(RunCli({"--format", "jpg", "--overwrite", "yes", "-o", dir.Path().string(),
                      (dir / "photo.bmp").string(), (dir / "photo.jpg").string()},
                     io),
              0);
    TPicture picture;
    LoadSourceImage(dir / "photo.jpg", picture);
    uint8_t bgr[3];
    // One pixel inside the picture is enough, as it has a single colour. The bounds are loose
    // because red 220 has been through JPEG compression twice; the blue picture would fail both.
    ReadRowBGR(picture.Bitmap(), 10, 10, 1, bgr);
    EXPECT_GT(bgr[2], 150);
    EXPECT_LT(bgr[0], 80);
    const std::string err = io.Err();
    EXPECT_NE(err.find("Terminé : 1 converti(s), 1 ignoré(s), 0 échec(s)"), std::string::npos);
    EXPECT_NE(err.find("photo.bmp : ignoré : écraserait " + (dir / "photo.jpg").string()),
              std::string::npos)
        << err;

    // Two inputs, one output name: the first is converted, the second reported.
    TempDir a("vantile-cli-a"), b("vantile-cli-b"), out("vantile-cli-one");
    // The two inputs share a file name but not a folder, so they meet at one output path.
    red.SaveToFile(a / "same.bmp");
    blue.SaveToFile(b / "same.bmp");
    Captured clash;
    EXPECT_EQ(
        RunCli({"-o", out.Path().string(), (a / "same.bmp").string(), (b / "same.bmp").string()},
               clash),
        0);
    // Without a size or a format the BMP comes out byte for byte as it went in, so equality with
    // the first input shows that the red picture won.
    EXPECT_EQ(ReadAll(out / "same.bmp"), ReadAll(a / "same.bmp"));
    EXPECT_NE(clash.Err().find("ignoré : conflit"), std::string::npos) << clash.Err();
}

TEST(Cli, AnImageWithoutPixelsFailsInsteadOfGivingAnEmptyFile) {
    // The length 14 given to std::string below matters: the data contains zero bytes, and a plain
    // C string would end at the first of them.
    TempDir dir("vantile-cli-empty");
    // A GIF with a screen and no image at all.
    std::ofstream(dir / "blank.gif", std::ios::binary)
        << std::string("GIF89a\x0A\x00\x0A\x00\x00\x00\x00\x3B", 14);
    TempDir out("vantile-cli-empty-out");
    Captured io;
    EXPECT_EQ(RunCli({"-o", out.Path().string(), (dir / "blank.gif").string()}, io), 1);
    // A failure must not leave an output behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(out / "blank.bmp"));
    EXPECT_NE(io.Err().find("blank.gif : échec : "), std::string::npos) << io.Err();
}

TEST(Cli, ACutJpegConvertsWithAWarningAndStrictMakesItAFailure) {
    TempDir dir("vantile-cli-cut");
    const auto files = MakeSources(dir);
    TempDir jpegs("vantile-cli-cut-jpg");
    {
        Captured io;
        // Produces a valid JPEG to cut. Its source is the noisy wide picture, so the file consists
        // mostly of image data.
        ASSERT_EQ(RunCli({"--format", "jpg", "-o", jpegs.Path().string(), files[0]}, io), 0);
    }
    const std::string whole = ReadAll(jpegs / "wide.jpg");
    // Keeps the first six tenths of the bytes: the headers survive and the image data stops early.
    // Multiplying before dividing matters, since 6 / 10 alone is 0 in integers.
    WriteText(dir / "cut.jpg", whole.substr(0, whole.size() * 6 / 10));
    TempDir out("vantile-cli-cut-out");
    Captured lenient;
    // By default the part that could be read is written out, the status stays 0 and the warning
    // names the file.
    EXPECT_EQ(RunCli({"-o", out.Path().string(), (dir / "cut.jpg").string()}, lenient), 0);
    EXPECT_TRUE(std::filesystem::exists(out / "cut.bmp"));
    EXPECT_NE(lenient.Err().find((dir / "cut.jpg").string() +
                                 " : converti avec avertissement : données JPEG incomplètes"),
              std::string::npos)
        << lenient.Err();
    TempDir strictOut("vantile-cli-cut-strict");
    Captured strict;
    // The same file under --strict: what was a warning becomes the reason for a failure, with
    // status 1 and no output.
    EXPECT_EQ(
        RunCli({"--strict", "-o", strictOut.Path().string(), (dir / "cut.jpg").string()}, strict),
        1);
    EXPECT_FALSE(std::filesystem::exists(strictOut / "cut.bmp"));
    EXPECT_NE(strict.Err().find("cut.jpg : échec : données JPEG incomplètes"), std::string::npos)
        << strict.Err();
}

// A 1-bit picture written as Targa asks whether to convert it; without a
// terminal the answer is the box's first choice, so the file is written whole.
TEST(Cli, OtherQuestionsTakeTheirFirstChoiceWithoutATerminal) {
    TempDir dir("vantile-cli-tga");
    const auto files = MakeSources(dir);
    TempDir out("vantile-cli-tga-out");
    Captured io;
    // The mono file is the 1-bit one. Answer was not called, so the question cannot be shown to
    // anyone and the run must go on by itself rather than stop or skip the file.
    EXPECT_EQ(RunCli({"--format", "tga", "-o", out.Path().string(), files[3]}, io), 0) << io.Err();
    TPicture picture;
    LoadSourceImage(out / "mono.tga", picture);
    // The full 77 x 50 size, to make sure that the picture written is complete and not just a
    // header.
    EXPECT_EQ(picture.Bitmap().Width(), 77);
    EXPECT_EQ(picture.Bitmap().Height(), 50);
}

TEST(Cli, DryRunPrintsThePlanAndWritesNothing) {
    TempDir dir("vantile-cli-dry");
    const auto files = MakeSources(dir);
    TempDir out("vantile-cli-dry-out");
    // The output of the tall file already exists, which the plan has to announce in different
    // words from a new one.
    std::ofstream(out / "tall.pcx") << "mine";
    Captured io;
    // Three files for the three remarks a plan can carry here: a new output, an existing one and a
    // missing source. The missing one does not change the status, which stays 0.
    EXPECT_EQ(RunCli({"--dry-run", "--format", "pcx", "-o", out.Path().string(), files[0], files[1],
                      (dir / "gone.bmp").string()},
                     io),
              0);
    const std::string o = out.Path().string() + "/";
    EXPECT_EQ(io.Out(), files[0] + " -> " + o + "wide.pcx : nouveau fichier\n" + files[1] + " -> " +
                            o + "tall.pcx : remplace un fichier existant\n" +
                            (dir / "gone.bmp").string() + " -> " + o +
                            "gone.pcx : fichier introuvable\n");
    // Still one entry in the folder, the file put there by the test, so nothing was written for
    // the others.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.Path()), {}), 1);
}

TEST(Cli, DescribePrintsEachNameWithItsTwoLines) {
    TempDir dir("vantile-cli-describe");
    const auto files = MakeSources(dir); // wide, tall, square, mono
    Captured io;
    EXPECT_EQ(RunCli({"--describe", files[0], files[3]}, io), 0) << io.Err();
    // The description gives width, height, depth and the product of the sides: 331 x 97 = 32107
    // and 77 x 50 = 3850. Files appear in the order of the command line.
    EXPECT_EQ(io.Out(), files[0] +
                            "\n"
                            "  Image BitMap WINDOWS 16 Millions de couleurs\n"
                            "  331 x 97   24 bit   32107 pixels\n" +
                            files[3] +
                            "\n"
                            "  Image BitMap WINDOWS 2 Couleurs ou monochrome\n"
                            "  77 x 50   1 bit   3850 pixels\n");
    EXPECT_EQ(io.Err(), "");

    // Files that cannot be described are reported, the others still printed.
    std::ofstream(dir / "text.jpg") << "not a JPEG";
    // Two ways of having no description: a file of no known kind, and one whose extension promises
    // a JPEG that its content does not hold.
    std::ofstream(dir / "notes.txt") << "hello";
    Captured mixed;
    EXPECT_EQ(
        RunCli({"--describe", (dir / "notes.txt").string(), (dir / "text.jpg").string(), files[1]},
               mixed),
        1);
    const std::string err = mixed.Err();
    EXPECT_NE(err.find("notes.txt : pas de description"), std::string::npos) << err;
    // Only the start of the message is compared; the number after the # is left open.
    EXPECT_NE(err.find("text.jpg : Erreur JPEG #"), std::string::npos) << err;
    // The tall file comes last on the line yet opens standard output, so the two failures before
    // it printed nothing there.
    EXPECT_EQ(mixed.Out().rfind(files[1] + "\n  Image BitMap WINDOWS 256 Couleurs\n", 0), 0u)
        << mixed.Out();
}

TEST(Cli, EveryFormatSerialAndParallelGiveIdenticalFiles) {
    TempDir sources("vantile-cli-fmt");
    const auto files = MakeSources(sources);
    // Six formats, each with and without --reduce256, each run with one job and with two: 24 runs
    // of four files. Reduction is tried separately because it sends the pictures through a palette
    // before they are written.
    for (const char* format : {"jpg", "gif", "tga", "tga-rle", "tif", "pcx"}) {
        for (bool reduce : {false, true}) {
            TempDir serial("vantile-cli-fs"), parallel("vantile-cli-fp");
            for (const auto& [dir, jobs] : {std::pair{&serial, "1"}, std::pair{&parallel, "2"}}) {
                std::vector<std::string> args = {
                    "-o",     dir->Path().string(), "--jobs", jobs, "--format", format, "--size",
                    "160x100"};
                if (reduce)
                    args.push_back("--reduce256");
                args.insert(args.end(), files.begin(), files.end());
                Captured io;
                ASSERT_EQ(RunCli(args, io), 0) << format << ": " << io.Err();
            }
            // Checked outside the loop for the same reason as with the sizes: an empty folder
            // would otherwise pass without a comparison.
            int count = 0;
            for (const auto& entry : std::filesystem::directory_iterator(serial.Path())) {
                ++count;
                EXPECT_EQ(ReadAll(entry.path()), ReadAll(parallel.Path() / entry.path().filename()))
                    << entry.path().filename();
            }
            EXPECT_EQ(count, 4) << format;
        }
    }
}

TEST(Cli, AFolderTreeOfTwoThousandFilesConvertsToTheSameTree) {
    TempDir tree("vantile-cli-tree");
    // One bitmap of four pixels is reused for every file, which keeps a tree of 2000 files quick
    // to make.
    TBitmap tiny(2, 2, TPixelFormat::pf24bit);
    // Three levels: 20 files at the top, 18 in each of 10 folders and in each of
    // their 10 sub-folders, beside a file the masks do not know.
    std::vector<std::string> expected;
    // Fills one folder and records, relative to the tree, the output path each file should lead
    // to. The size of that list doubles as a running number, so calls must follow one another in
    // the same order for a file to keep its first byte.
    const auto add = [&](const std::filesystem::path& folder, int files) {
        std::filesystem::create_directories(tree.Path() / folder);
        for (int i = 0; i < files; ++i) {
            const std::string name = std::string(1, 'p').append(std::to_string(i));
            // Marks the file with its running number modulo 256, taken before its own path is
            // added, so that neighbouring files differ and a picture written under the wrong name
            // can be noticed.
            tiny.Bits()[0] = static_cast<uint8_t>(expected.size());
            tiny.SaveToFile(tree.Path() / folder / (name + ".bmp"));
            expected.push_back((folder / (name + ".tga")).string());
        }
        // One such file in every folder. It must not be converted, nor counted as skipped, which
        // the exact summary below confirms.
        WriteText(tree.Path() / folder / "notes.txt", "not a picture");
    };
    add("", 20);
    for (int a = 0; a < 10; ++a) {
        const std::filesystem::path first = std::string(1, 'a').append(std::to_string(a));
        add(first, 18);
        for (int b = 0; b < 10; ++b)
            add(first / std::string(1, 'b').append(std::to_string(b)), 18);
    }
    // 20 at the top, 10 x 18 = 180 in the first level and 100 x 18 = 1800 in the second. This
    // checks the test's own arithmetic before the program is run.
    ASSERT_EQ(expected.size(), 2000u);
    // Folders are walked in no defined order, so both lists are sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    TempDir out("vantile-cli-tree-out");
    const std::string dest = (out / "converted").string();

    Captured plan;
    ASSERT_EQ(
        RunCli({"-r", "--mkdir", "--dry-run", "--format", "tga", "-o", dest, tree.Path().string()},
               plan),
        0);
    const std::string planned = plan.Out();
    // The plan has one line for each file, so counting line ends counts files. One line from the
    // deepest level is then checked in full, to show that the folders are carried over to the
    // destination.
    EXPECT_EQ(std::count(planned.begin(), planned.end(), '\n'), 2000);
    EXPECT_NE(planned.find(tree.Path().string() + "/a3/b7/p5.bmp -> " + dest +
                           "/a3/b7/p5.tga : nouveau fichier\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dest)); // a dry run makes nothing

    Captured run;
    ASSERT_EQ(RunCli({"-r", "--mkdir", "--jobs", "2", "--format", "tga", "-o", dest,
                      tree.Path().string()},
                     run),
              0)
        << run.Err();
    // The complete text, so a warning or a skipped notes.txt would make this fail.
    EXPECT_EQ(run.Err(), "Terminé : 2000 converti(s), 0 ignoré(s), 0 échec(s)\n");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dest))
        if (entry.is_regular_file())
            written.push_back(entry.path().lexically_relative(dest).string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, expected);
    // Each output is its own source's picture.
    TPicture picture;
    // The last file made, with running number 1999, so its first byte is 1999 - 7 x 256 = 207.
    // Both files are read through the same loader and compared on that byte.
    LoadSourceImage(std::filesystem::path(dest) / "a9/b9/p17.tga", picture);
    TPicture original;
    LoadSourceImage(tree.Path() / "a9/b9/p17.bmp", original);
    EXPECT_EQ(picture.Bitmap().Bits()[0], original.Bitmap().Bits()[0]);
}

TEST(Cli, FilesFromReadsOnePathALine) {
    TempDir dir("vantile-cli-list");
    const auto files = MakeSources(dir);
    // An empty line, a Windows line end and a last line without any line end. All three are
    // accepted: the summary counts exactly the three files, with nothing skipped for a blank or
    // damaged name.
    WriteText(dir / "list.txt", files[0] + "\n\n" + files[1] + "\r\n" + files[2]);
    TempDir out("vantile-cli-list-out");
    Captured io;
    ASSERT_EQ(RunCli({"-o", out.Path().string(), "--files-from", (dir / "list.txt").string()}, io),
              0)
        << io.Err();
    EXPECT_EQ(io.Err(), "Terminé : 3 converti(s), 0 ignoré(s), 0 échec(s)\n");

    // "-" reads standard input, after the files given on the command line.
    TempDir out2("vantile-cli-list-out2");
    Captured piped;
    // The list has a stream of its own, apart from the one that supplies answers. Captured does
    // not own it, so the test closes it once the output has been read.
    std::FILE* list = std::tmpfile();
    std::fputs((files[3] + "\n").c_str(), list);
    std::rewind(list);
    piped.console.list = list;
    // A dry run is enough here, because the plan shows which files were taken and in which order:
    // first the one typed, then the one listed.
    ASSERT_EQ(
        RunCli({"--dry-run", "-o", out2.Path().string(), files[0], "--files-from", "-"}, piped), 0);
    EXPECT_EQ(piped.Out(), files[0] + " -> " + out2.Path().string() +
                               "/wide.bmp : nouveau fichier\n" + files[3] + " -> " +
                               out2.Path().string() + "/mono.bmp : nouveau fichier\n");
    std::fclose(list);

    Captured missing;
    // A list that cannot be read is refused like a bad option, with status 2, before any
    // conversion.
    EXPECT_EQ(
        RunCli({"-o", out.Path().string(), "--files-from", (dir / "none.txt").string()}, missing),
        2);
    EXPECT_NE(missing.Err().find("impossible de lire la liste de fichiers"), std::string::npos);
    // A single line of 100000 characters, far longer than a usable path, must be refused and not
    // taken for a file name.
    WriteText(dir / "huge.txt", std::string(100'000, 'x'));
    Captured huge;
    EXPECT_EQ(
        RunCli({"-o", out.Path().string(), "--files-from", (dir / "huge.txt").string()}, huge), 2);
    EXPECT_NE(huge.Err().find("ligne trop longue"), std::string::npos) << huge.Err();
}

TEST(Cli, NoEnlargeLeavesSmallFilesAtTheirSizeUnderTheChoicesName) {
    TempDir dir("vantile-cli-small");
    const auto files = MakeSources(dir); // all smaller than 800 x 600
    TempDir kept("vantile-cli-small-kept"), plain("vantile-cli-small-plain");
    Captured io;
    // Both sources fit inside 800 x 600, so nothing is resized, yet the names still end in _800:
    // the suffix follows the size that was chosen, not the size of the result.
    ASSERT_EQ(RunCli({"--size", "800x600", "--no-enlarge", "-o", kept.Path().string(), files[0],
                      files[1]},
                     io),
              0);
    ASSERT_EQ(RunCli({"-o", plain.Path().string(), files[0], files[1]}, io), 0);
    // Compared with a conversion that asked for no size at all. Identical bytes mean that the
    // picture went through untouched, and not merely that it kept its dimensions.
    EXPECT_EQ(ReadAll(kept / "wide_800.bmp"), ReadAll(plain / "wide.bmp"));
    EXPECT_EQ(ReadAll(kept / "tall_800.bmp"), ReadAll(plain / "tall.bmp"));
}

// Sizes by percentage and by edge: the wide 331 x 97 source, named after the value.
TEST(Cli, PercentAndEdgeSizesNameTheirOutputs) {
    TempDir dir("vantile-cli-scale");
    const auto files = MakeSources(dir);
    TempDir out("vantile-cli-scale-out");
    // For the long edge, 331 becomes 100 and 97 x 100 / 331 = 29.3 becomes 29. For the short edge,
    // 97 doubles to 194 and 331 to 662; the proportions hold there even though the line turns
    // --no-keep-proportions on.
    const struct {
        std::vector<std::string> args;
        const char* name;
        int w, h;
    } cases[] = {{{"--size", "50%"}, "wide_50pc.bmp", 166, 48}, // 165.5 and 48.5, ties to even
                 {{"--long-edge", "100"}, "wide_L100.bmp", 100, 29},
                 {{"--short-edge", "194", "--no-keep-proportions"}, "wide_S194.bmp", 662, 194}};
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // The three runs can share one output folder because each size gives the file a different
        // suffix.
        args.insert(args.end(), {"-o", out.Path().string(), files[0]});
        Captured io;
        ASSERT_EQ(RunCli(args, io), 0) << io.Err();
        TBitmap result;
        result.LoadFromFile(out / c.name);
        EXPECT_EQ(std::pair(result.Width(), result.Height()), std::pair(c.w, c.h)) << c.name;
    }
}

TEST(Cli, NamesMkdirAndTheNewOptionsAreRead) {
    // No file is named, since the list is to come from standard input. Parsing only notes the "-"
    // and reads nothing from it.
    const cli::Options o =
        cli::ParseOptions({"-r", "--no-enlarge", "--fit", "--fast", "--mkdir", "--name",
                           "{n}_{name}", "--files-from", "-", "-o", "out"});
    // --fast is stored as ShrinkOnLoad, which is off when the option is absent.
    EXPECT_TRUE(o.settings.ShrinkOnLoad);
    EXPECT_FALSE(cli::ParseOptions({"-o", "out", "a.bmp"}).settings.ShrinkOnLoad);
    EXPECT_TRUE(o.settings.IncludeSubfolders);
    EXPECT_TRUE(o.settings.NoEnlarge);
    EXPECT_TRUE(o.settings.FitInside);
    EXPECT_TRUE(o.makeDestination);
    EXPECT_EQ(o.settings.NamePattern, "{n}_{name}");
    EXPECT_EQ(o.filesFrom, "-");
    EXPECT_EQ(cli::ParseOptions({"-o", "out", "a.bmp"}).settings.NamePattern, "{name}{suffix}");
    // Refused patterns: one with a folder separator, one that starts with two dots, one with an
    // unknown field, and an empty one. A pattern may name a file but not choose a folder.
    for (const char* refused : {"a/{name}", "..{name}", "{nom}", ""}) {
        Captured io;
        EXPECT_EQ(RunCli({"-o", "/tmp", "--name", refused, "a.bmp"}, io), 2) << refused;
        EXPECT_NE(io.Err().find("modèle de nom"), std::string::npos) << io.Err();
    }
    {
        // Without a size, "{suffix}" alone names nothing: refused, nothing written.
        Captured io;
        // The pattern itself is well formed. It is refused because the suffix is empty when no
        // size is chosen, so the file would have no name.
        EXPECT_EQ(RunCli({"-o", "/tmp", "--name", "{suffix}", "a.bmp"}, io), 2);
        EXPECT_NE(io.Err().find("donne un nom vide"), std::string::npos) << io.Err();
    }

    TempDir dir("vantile-cli-named");
    const auto files = MakeSources(dir);
    TempDir out("vantile-cli-named-out");
    // Neither of the two folder levels exists, so --mkdir has to make both.
    const std::string dest = (out / "new/deeper").string();
    Captured io;
    // {n} counts files from 1 and {w}x{h} are the dimensions of the result. Within 160 x 100 the
    // wide file is bound by its width, 97 x 160 / 331 = 46.9, so 47; the tall one by its height,
    // 61 x 100 / 203 = 30.05, so 30.
    ASSERT_EQ(RunCli({"--mkdir", "--size", "160x100", "--name", "{n}-{name}_{w}x{h}", "-o", dest,
                      files[0], files[1]},
                     io),
              0)
        << io.Err();
    EXPECT_TRUE(std::filesystem::exists(dest + "/1-wide_160x47.bmp"));
    EXPECT_TRUE(std::filesystem::exists(dest + "/2-tall_30x100.bmp"));
    TPicture picture;
    LoadSourceImage(dest + "/2-tall_30x100.bmp", picture);
    // The name claims 30 x 100; the file is opened to make sure that the picture agrees with it.
    EXPECT_EQ(picture.Bitmap().Width(), 30);
    EXPECT_EQ(picture.Bitmap().Height(), 100);
    Captured blocked; // a file where the destination should be made
    // A plain file stands where a folder would be needed, so creating the path fails, and this is
    // reported with status 2 before any conversion.
    WriteText(out / "file", "x");
    EXPECT_EQ(RunCli({"--mkdir", "-o", (out / "file/sub").string(), files[0]}, blocked), 2);
    EXPECT_NE(blocked.Err().find("Impossible de créer le dossier"), std::string::npos);
}

TEST(Cli, TheCommandLineOverridesThePresetWhateverTheOrder) {
    vantile::test::ConfigHome home;
    // Every field set here is one that a command line can also set, so a wrong order of precedence
    // would show in the values read back.
    ConversionSettings saved;
    saved.OutputFormat = OutputFormat::Jpeg;
    saved.SizeChoice = SizeChoice::Custom;
    saved.CustomWidth = 300;
    saved.CustomHeight = 200;
    saved.JpegQuality = 60;
    saved.NoEnlarge = true;
    SavePreset("web", saved);
    const cli::Options plain = cli::ParseOptions({"--preset", "web", "-o", "out", "a.bmp"});
    // Comparing the settings as text covers the whole set at once, including fields this test does
    // not mention.
    EXPECT_EQ(SettingsText(plain.settings), SettingsText(saved));
    // The preset stands in the middle, with options before and after it. Both groups win, so the
    // preset has to be applied first, wherever it is written.
    const cli::Options overridden =
        cli::ParseOptions({"--format", "pcx", "--size", "160x100", "--preset=web", "--quality",
                           "90", "-o", "out", "a.bmp"});
    EXPECT_EQ(overridden.settings.OutputFormat, OutputFormat::Pcx);
    EXPECT_EQ(overridden.settings.SizeChoice, SizeChoice::Size160x100);
    EXPECT_EQ(overridden.settings.JpegQuality, 90);
    EXPECT_TRUE(overridden.settings.NoEnlarge); // what the line does not name stays
    // One name that was not saved, and one that would step out of the presets' folder.
    for (const char* bad : {"absent", "../web"}) {
        Captured io;
        EXPECT_EQ(RunCli({"--preset", bad, "-o", "/tmp", "a.bmp"}, io), 2);
        EXPECT_NE(io.Err().find("préréglage"), std::string::npos) << io.Err();
    }
}

TEST(Cli, EverySwitchHasBothFormsAndEitherUndoesThePreset) {
    vantile::test::ConfigHome home;
    // The switches are taken from the settings table, so one added there is tested without a
    // change here.
    for (const SettingRow& row : SettingsSchema()) {
        if (row.kind != SettingKind::Switch)
            continue;
        const std::string on = std::string("--") + row.flag, off = "--no-" + std::string(row.flag);
        // Both stored values are tried because an option that did nothing would still look right
        // whenever the preset already held the expected value.
        for (const bool stored : {false, true}) {
            ConversionSettings saved;
            // The row holds a pointer to a member of ConversionSettings, so this sets whichever
            // field the row describes.
            saved.*row.toggle = stored;
            SavePreset("p", saved);
            for (const auto& [option, negated] : {std::pair{on, false}, std::pair{off, true}}) {
                // The option is written before the preset, the order in which a preset applied too
                // late would overwrite it.
                const cli::Options o = cli::ParseOptions(
                    {option, "--preset", "p", "--size", "800x600", "-o", "o", "a"});
                EXPECT_EQ(o.settings.*row.toggle, SwitchValue(row, negated)) << option;
            }
        }
        // The two forms have to give opposite values. Were they equal, the comparisons above could
        // pass for a switch that can no longer be undone.
        EXPECT_NE(SwitchValue(row, false), SwitchValue(row, true)) << row.key;
    }
    // The preset's "recursive = true" undone, whatever the order.
    WriteText(home / "vantile/presets/tree.ini", "[conversion]\nrecursive = true\n");
    EXPECT_TRUE(cli::ParseOptions({"--preset", "tree", "-o", "o", "a"}).settings.IncludeSubfolders);
    EXPECT_FALSE(cli::ParseOptions({"--no-recursive", "--preset=tree", "-o", "o", "a"})
                     .settings.IncludeSubfolders);
    // Given twice, the last one counts.
    EXPECT_TRUE(cli::ParseOptions({"--no-fit", "--fit", "-o", "o", "a"}).settings.FitInside);
    // The same two options in both orders, so that the result cannot come from one form having
    // priority over the other.
    EXPECT_FALSE(cli::ParseOptions({"--fit", "--no-fit", "-o", "o", "a"}).settings.FitInside);
    Captured io;
    // The negative form refuses a value just as the positive one does in UsageErrorsExitWithTwo.
    EXPECT_EQ(RunCli({"--no-recursive=yes", "-o", "/tmp", "a.bmp"}, io), 2);
    EXPECT_NE(io.Err().find("ne prend pas de valeur"), std::string::npos) << io.Err();
}

// Each value goes through one reader: a text the command line takes, a preset
// takes to the same value, and one refused is refused by both.
TEST(Cli, TheSameTextMeansTheSameOnTheLineAndInAPreset) {
    // Texts to try for each setting that takes a value, stored under its key: ordinary ones, both
    // ends of a range, the values just outside, and spellings that look close. No verdict is
    // recorded here; the test only requires that the two readers agree.
    const std::map<std::string, std::vector<std::string>> texts = {
        {"custom",
         {"640X480", "640x480", "10x3000", "16384x7680", "9x100", "16385x10", "640", "640*480",
          "x480"}},
        {"size",
         {"160x100", "custom", "none", "", "100x100", "Custom", "50%", "1%", "1000%", "0%", "1001%",
          "50 %", "%", "percent", "long-edge", "short-edge"}},
        {"long-edge", {"1", "1600", "16384", "0", "16385", "1600px"}},
        {"short-edge", {"1", "800", "16384", "0", "16385", ""}},
        {"format", {"png", "tga-rle", "PNG", "jp2", ""}},
        {"quality", {"1", "100", "0", "101", "abc", "+5"}},
        {"webp-quality", {"1", "100", "0", "1e2"}},
        {"avif-quality", {"1", "60", "100", "0", "101"}},
        {"heic-quality", {"1", "100", "0", ""}},
        {"jxl-quality", {"1", "90", "100", "0", "101", "9x"}},
        {"effort", {"auto", "0", "9", "10", "-1", "AUTO", ""}},
        {"subsampling", {"420", "422", "444", "411", "4:2:0", ""}},
        {"png-level", {"0", "9", "-1", "10"}},
        {"max-pixels", {"1", "1099511627776", "0", "1099511627777", "1e6"}},
        {"name", {"{n}_{name}", "a/{name}", "{nom}", ""}},
        {"filter", {"lanczos3", "linear", "classic", "Linear", "bicubic", ""}},
        {"background", {"red", "RED", "#F80", "#ff8800", "#12345", "rouge", "transparent", ""}},
        {"pad", {"none", "transparent", "Black", "#abc", "#abcd", "noir", ""}},
        {"gravity", {"centre", "center", "southwest", "Nord", "south-west", ""}},
        {"rotate", {"0", "90", "180", "270", "45", "-90", "360", ""}},
        {"flip", {"none", "horizontal", "vertical", "both", ""}},
        {"dpi", {"0", "72", "300", "65535", "65536", "-1", "300dpi"}},
        {"watermark", {""}}, // a file named here is read at once: see WatermarkTest
        {"watermark-position", {"southeast", "center", "north", "top", ""}},
        {"watermark-opacity", {"0", "100", "101", "50%"}},
        {"watermark-scale", {"0", "25", "100", "101", "-5"}},
    };
    for (const SettingRow& row : SettingsSchema()) {
        if (row.kind == SettingKind::Switch)
            continue;
        // A new setting with a value must be given an entry above, otherwise the test stops here
        // with its key.
        ASSERT_TRUE(texts.contains(row.key)) << "a few texts for " << row.key;
        for (const std::string& text : texts.at(row.key)) {
            SCOPED_TRACE(std::string(row.key) + " = " + text);
            // An empty optional stands for a refusal. The final comparison therefore accepts two
            // refusals or two equal values, and fails when one reader accepts a text and the other
            // does not.
            std::optional<std::string> fromLine, fromPreset;
            try {
                // --pad needs a size.
                const std::string size = row.key == std::string("pad") ? "800x600" : "none";
                // The option under test comes after --size, so that when the setting is the size
                // itself, the text under test is the one that counts.
                const cli::Options o =
                    cli::ParseOptions({"--size", size, std::string("--") + row.flag, text,
                                       "--dry-run", "-o", "o", "a"});
                // The value is turned back into text through its row. Comparing that form, rather
                // than what was typed, lets different spellings of one value count as the same.
                fromLine = SettingText(row, o.settings);
            } catch (const cli::UsageError&) {
            }
            try {
                ConversionSettings s;
                // The text goes into a minimal preset and is read directly, without a file, into
                // default settings.
                ReadSettingsText("[conversion]\n" + std::string(row.key) + " = " + text + "\n", s);
                fromPreset = SettingText(row, s);
            } catch (const Exception&) {
            }
            EXPECT_EQ(fromLine, fromPreset);
        }
    }
    // The messages word the problem the same way.
    Captured io;
    // The refusal on the command line names the option, states the accepted range and quotes the
    // text that was typed.
    EXPECT_EQ(RunCli({"-o", "/tmp", "--custom", "9x100", "a.bmp"}, io), 2);
    EXPECT_NE(io.Err().find("--custom attend LxH, de 10 à 16384 de chaque côté : « 9x100 »"),
              std::string::npos)
        << io.Err();
}

// The filter is the interpolation's: the line may not name one and turn the
// interpolation off. A preset's filter or interpolation is only overridden.
TEST(Cli, TheFilterIsRefusedWithoutTheInterpolationOnTheSameLine) {
    vantile::test::ConfigHome home;
    // The two options in either order, then a line where --no-bilinear comes last and cancels the
    // earlier --bilinear, then a line that would only save a preset. All four leave a filter
    // without the interpolation it belongs to.
    const std::vector<std::vector<std::string>> refused = {
        {"--filter", "linear", "--no-bilinear", "-o", "/tmp", "a.bmp"},
        {"--no-bilinear", "--filter=classic", "-o", "/tmp", "a.bmp"},
        {"--bilinear", "--filter", "linear", "--no-bilinear", "-o", "/tmp", "a.bmp"},
        {"--filter", "linear", "--no-bilinear", "--save-preset", "p"},
    };
    for (const auto& args : refused) {
        Captured io;
        EXPECT_EQ(RunCli(args, io), 2) << testing::PrintToString(args);
        EXPECT_NE(io.Err().find("--filter n'a pas de sens avec --no-bilinear"), std::string::npos)
            << io.Err();
    }
    // The refused line with --save-preset must not have left a preset behind.
    EXPECT_TRUE(PresetNames().empty());
    EXPECT_EQ(cli::ParseOptions({"--filter", "linear", "-o", "o", "a"}).settings.Filter,
              ResizeFilter::Linear);
    // Here the last word is --bilinear, so the conflict is gone. It must be judged on the state at
    // the end of the line, not when each option is met.
    const cli::Options undone =
        cli::ParseOptions({"--no-bilinear", "--filter", "classic", "--bilinear", "-o", "o", "a"});
    EXPECT_TRUE(undone.settings.Bilinear);
    EXPECT_EQ(undone.settings.Filter, ResizeFilter::Classic);

    // The filter comes from a preset this time and only the switch from the line. This is
    // accepted: the interpolation is off and the filter stays recorded without effect on that
    // choice.
    ConversionSettings filtered;
    filtered.Filter = ResizeFilter::Linear;
    SavePreset("filtre", filtered);
    ConversionSettings stretched;
    stretched.Bilinear = false;
    SavePreset("sans interpolation", stretched);
    const cli::Options off =
        cli::ParseOptions({"--preset", "filtre", "--no-bilinear", "-o", "o", "a"});
    EXPECT_FALSE(off.settings.Bilinear);
    EXPECT_EQ(off.settings.Filter, ResizeFilter::Linear);
    // The reverse case: the preset turns the interpolation off and the line names a filter. The
    // switch stays off, as the line says nothing about it.
    const cli::Options on = cli::ParseOptions(
        {"--filter", "classic", "--preset", "sans interpolation", "-o", "o", "a"});
    EXPECT_FALSE(on.settings.Bilinear);
    EXPECT_EQ(on.settings.Filter, ResizeFilter::Classic);
}

TEST(Cli, WebpQualityBeatsQualityWhateverTheOrder) {
    // The precise option wins over the general one from either side, so the last one does not
    // simply count. --quality still reaches the JPEG value.
    for (const auto& args : {std::vector<std::string>{"--webp-quality", "40", "--quality", "70"},
                             std::vector<std::string>{"--quality", "70", "--webp-quality=40"}}) {
        std::vector<std::string> line = args;
        line.insert(line.end(), {"-o", "o", "a"});
        const cli::Options o = cli::ParseOptions(line);
        EXPECT_EQ(o.settings.JpegQuality, 70);
        EXPECT_EQ(o.settings.WebpQuality, 40);
    }
}

TEST(Cli, SavePresetKeepsTheLinesSettingsForPreset) {
    vantile::test::ConfigHome home;
    // One list for both lines, the one that saves and the one used directly, so that the two
    // cannot drift apart.
    const std::vector<std::string> settings = {
        "--format",    "png", "--custom", "640X480", "--fast",   "--no-bilinear",
        "--png-level", "2",   "--name",   "{n}",     "--sharpen"};
    std::vector<std::string> save = settings;
    // A name with a space and an accent, which has to survive as a file name and come back
    // unchanged in the list of presets.
    save.insert(save.end(), {"--save-preset", "mes réglages"});
    Captured io;
    ASSERT_EQ(RunCli(save, io), 0) << io.Err();
    EXPECT_EQ(io.Err(), "préréglage « mes réglages » enregistré\n");
    std::vector<std::string> direct = settings;
    direct.insert(direct.end(), {"-o", "o", "a"});
    // What the same options give when no preset is involved; loading the saved preset must lead to
    // exactly this text.
    const std::string expected = SettingsText(cli::ParseOptions(direct).settings);
    EXPECT_EQ(
        SettingsText(cli::ParseOptions({"--preset", "mes réglages", "-o", "o", "a"}).settings),
        expected);

    // Saved from a preset, with what the line changes.
    Captured derived;
    // The first preset holds --no-bilinear. The line turns the interpolation back on, which it
    // needs in order to name a filter, and saves the combined result under a second name.
    ASSERT_EQ(RunCli({"--preset", "mes réglages", "-r", "--bilinear", "--filter", "classic",
                      "--save-preset=arbre"},
                     derived),
              0);
    // Some values come from the line (the subfolders and the filter), others from the first
    // preset: sharpening, level 2 and the height of 480 out of 640X480.
    const cli::Options tree = cli::ParseOptions({"--preset", "arbre", "-o", "o", "a"});
    EXPECT_TRUE(tree.settings.IncludeSubfolders);
    EXPECT_TRUE(tree.settings.Sharpen);
    EXPECT_EQ(tree.settings.Filter, ResizeFilter::Classic);
    EXPECT_EQ(tree.settings.PngLevel, 2);
    EXPECT_EQ(tree.settings.CustomHeight, 480);

    Captured list;
    EXPECT_EQ(RunCli({"--list-presets"}, list), 0);
    // One name on each line, in alphabetical order and not in the order of saving.
    EXPECT_EQ(list.Out(), "arbre\nmes réglages\n");

    // Refused: an unsafe name, and files, which it would not convert.
    const std::pair<std::vector<std::string>, const char*> refusals[] = {
        {{"--save-preset", "../dehors"}, "nom de préréglage incorrect"},
        {{"--save-preset", ""}, "nom de préréglage incorrect"},
        {{"--save-preset", "x", "-o", "/tmp", "a.bmp"}, "aucun fichier n'est attendu"},
    };
    // The third refusal uses a valid name: it fails because saving a preset converts nothing, so a
    // destination and a file on that line would be ignored without a word.
    for (const auto& [args, message] : refusals) {
        Captured refused;
        EXPECT_EQ(RunCli(args, refused), 2) << testing::PrintToString(args);
        EXPECT_NE(refused.Err().find(message), std::string::npos) << refused.Err();
    }
    // From the folder of the presets, "../dehors" would lead one level up, to this path.
    EXPECT_FALSE(std::filesystem::exists(home / "vantile/dehors.ini"));
    // The list is the same as before the refusals, so neither the empty name nor "x" was stored.
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"arbre", "mes réglages"}));
}

TEST(Cli, ListPresetsWithoutAnyPrintsNothing) {
    vantile::test::ConfigHome home;
    // The configuration folder is new and has no presets in it. That is an ordinary state: status
    // 0 and an empty output, not an error.
    Captured io;
    EXPECT_EQ(RunCli({"--list-presets"}, io), 0);
    EXPECT_EQ(io.Out(), "");
}

// The help of the settings comes from their table: every option there, with
// the default it states, in lines that fit a terminal.
TEST(Cli, TheHelpShowsEverySettingWithItsDefault) {
    const std::string help = cli::UsageText();
    for (const SettingRow& row : SettingsSchema()) {
        SCOPED_TRACE(row.key);
        // The first line of a setting's help serves to find its place in the whole text; the lines
        // that follow it are indented there and would not match as one piece.
        const std::string firstLine =
            std::string(row.help).substr(0, std::string(row.help).find('\n'));
        const size_t at = help.find(firstLine);
        ASSERT_NE(at, std::string::npos);
        // The start of the line that holds the match. If there is no line end before it, rfind
        // returns npos, and adding 1 wraps to 0, the start of the text.
        size_t lineStart = help.rfind('\n', at) + 1;
        // A label too long for its column stands on the line above.
        if (help.find_first_not_of(' ', lineStart) == at)
            lineStart = help.rfind('\n', lineStart - 2) + 1;
        const std::string line = help.substr(lineStart, at - lineStart);
        // The space after the flag matters: without it, a longer option that begins with the same
        // letters would pass for this one.
        EXPECT_NE(line.find(std::string("-") + row.flag + " "), std::string::npos) << line;
        const std::string text = row.help;
        if (const size_t said = text.find("défaut : "); said != std::string::npos) {
            // The 10 counts bytes, not letters: the word before the colon has an accented letter
            // that takes two bytes in UTF-8. What follows must be the default that the table
            // itself reports.
            EXPECT_EQ(text.substr(said + 10, DefaultText(row).size()), DefaultText(row));
        }
    }
    for (const char* option : {"--save-preset NOM", "--list-presets", "--no-OPTION"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // The help of each setting fits a terminal beside its column.
    for (const SettingRow& row : SettingsSchema()) {
        // The added line end lets the loop treat the last line like the others.
        std::string text = std::string(row.help) + "\n";
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            // Counts the bytes that begin a character. In UTF-8 the following bytes of a character
            // have the form 10xxxxxx and are left out, so an accented letter counts as one column.
            const auto columns = std::count_if(text.begin() + start, text.begin() + end,
                                               [](char c) { return (c & 0xC0) != 0x80; });
            // The text starts after 27 columns of labels, which leaves 80 - 27 = 53 for each line
            // of a setting's help.
            EXPECT_LE(27 + columns, 80) << text.substr(start, end - start);
        }
    }
}
