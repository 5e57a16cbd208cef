// vantile-cli: its options, exit statuses and conversions, serial and parallel.
#include "cli/CliRun.h"
#include "image/Bitmap.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using namespace vantile;
using vantile::test::TempDir;

namespace {

struct Captured {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::FILE* in = std::tmpfile();
    cli::Console console{out, err, in, false, false};
    ~Captured() {
        std::fclose(out);
        std::fclose(err);
        std::fclose(in);
    }
    static std::string Read(std::FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string text;
        for (int c; (c = std::fgetc(f)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }
    std::string Err() { return Read(err); }
    std::string Out() { return Read(out); }
};

int RunCli(std::vector<std::string> args, Captured& io) {
    return cli::Main(args, io.console);
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of noisy BMP images of assorted sizes and formats.
std::vector<std::string> MakeSources(const TempDir& dir) {
    std::mt19937 random(11);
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
        for (uint8_t& byte : b.Bits())
            byte = static_cast<uint8_t>(random());
        b.SaveToFile(dir / s.name);
        files.push_back((dir / s.name).string());
    }
    return files;
}

} // namespace

TEST(Cli, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"a.bmp"},                                       // no destination
        {"-o", "/tmp", "--format", "png", "a.bmp"},      // unknown format
        {"-o", "/tmp", "--size", "100x100", "a.bmp"},    // not a size choice
        {"-o", "/tmp", "--custom", "9x100", "a.bmp"},    // below 10
        {"-o", "/tmp", "--custom", "3001x100", "a.bmp"}, // above 3000
        {"-o", "/tmp", "--quality", "0", "a.bmp"},
        {"-o", "/tmp", "--quality", "abc", "a.bmp"},
        {"-o", "/tmp", "--overwrite", "maybe", "a.bmp"},
        {"-o", "/tmp", "--jobs", "0", "a.bmp"},
        {"-o", "/tmp", "--frobnicate", "a.bmp"},
        {"-o"},
        {"-o", "/no/such/folder", "a.bmp"},
    };
    for (const auto& args : bad) {
        Captured io;
        EXPECT_EQ(RunCli(args, io), 2) << testing::PrintToString(args);
        EXPECT_FALSE(io.Err().empty());
    }
    Captured help;
    EXPECT_EQ(RunCli({"--help"}, help), 0);
    EXPECT_NE(help.Out().find("--keep-going"), std::string::npos);
    Captured version;
    EXPECT_EQ(RunCli({"--version"}, version), 0);
}

TEST(Cli, ParsesEveryOption) {
    const cli::Options o = cli::ParseOptions({"--custom=640x200",
                                              "--size",
                                              "800x600",
                                              "--format",
                                              "tga-rle",
                                              "--no-keep-proportions",
                                              "--reduce256",
                                              "--no-bilinear",
                                              "--quality",
                                              "55",
                                              "--overwrite",
                                              "yes",
                                              "--jobs",
                                              "3",
                                              "--keep-going",
                                              "-o",
                                              "out",
                                              "a.bmp",
                                              "--",
                                              "-b.bmp"});
    EXPECT_EQ(o.settings.SizeChoice, SizeChoice::Custom); // --custom takes the place of --size
    EXPECT_EQ(o.settings.CustomWidth, 640);
    EXPECT_EQ(o.settings.CustomHeight, 200);
    EXPECT_EQ(o.settings.OutputFormat, OutputFormat::TgaRle);
    EXPECT_FALSE(o.settings.KeepProportions);
    EXPECT_TRUE(o.settings.Reduce256);
    EXPECT_FALSE(o.settings.Bilinear);
    EXPECT_EQ(o.settings.JpegQuality, 55);
    EXPECT_EQ(o.overwrite, cli::OverwriteMode::Yes);
    EXPECT_EQ(o.jobs, 3);
    EXPECT_TRUE(o.keepGoing);
    EXPECT_EQ(o.destination, "out");
    EXPECT_EQ(o.files, (std::vector<std::filesystem::path>{"a.bmp", "-b.bmp"}));
}

TEST(Cli, EverySizeChoiceSerialAndParallelGiveIdenticalFiles) {
    TempDir sources("vantile-cli-src");
    const auto files = MakeSources(sources);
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
    for (const auto& size : sizes) {
        TempDir serial("vantile-cli-serial"), parallel("vantile-cli-parallel");
        for (const auto& [dir, jobs] : {std::pair{&serial, "1"}, std::pair{&parallel, "2"}}) {
            std::vector<std::string> args = {"-o", dir->Path().string(), "--jobs", jobs};
            args.insert(args.end(), size.begin(), size.end());
            args.insert(args.end(), files.begin(), files.end());
            Captured io;
            ASSERT_EQ(RunCli(args, io), 0) << io.Err();
        }
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(serial.Path())) {
            ++count;
            EXPECT_EQ(ReadAll(entry.path()), ReadAll(parallel.Path() / entry.path().filename()))
                << entry.path().filename() << " " << testing::PrintToString(size);
        }
        EXPECT_EQ(count, 4);
    }
}

TEST(Cli, FailuresStopOrAreListedWithKeepGoing) {
    TempDir dir("vantile-cli-fail");
    const auto files = MakeSources(dir);
    std::ofstream(dir / "broken.bmp") << "not a bitmap";
    TempDir out("vantile-cli-out");
    {
        Captured io;
        EXPECT_EQ(
            RunCli({"-o", out.Path().string(), files[0], (dir / "broken.bmp").string(), files[1]},
                   io),
            1);
        EXPECT_NE(io.Err().find("Image bitmap incorrecte"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(out / "wide.bmp"));
        EXPECT_FALSE(std::filesystem::exists(out / "tall.bmp")); // stopped at the failure
    }
    {
        TempDir out2("vantile-cli-out2");
        Captured io;
        EXPECT_EQ(RunCli({"--keep-going", "-o", out2.Path().string(), (dir / "broken.bmp").string(),
                          (dir / "missing.bmp").string(), files[1]},
                         io),
                  1);
        const std::string err = io.Err();
        EXPECT_NE(err.find("Échecs (2)"), std::string::npos) << err;
        EXPECT_TRUE(std::filesystem::exists(out2 / "tall.bmp"));
    }
}

TEST(Cli, OverwriteModes) {
    TempDir dir("vantile-cli-ow");
    const auto files = MakeSources(dir);
    TempDir out("vantile-cli-ow-out");
    std::ofstream(out / "wide.bmp") << "mine";
    Captured ask; // "ask" without a terminal means no
    EXPECT_EQ(RunCli({"-o", out.Path().string(), files[0]}, ask), 0);
    EXPECT_EQ(ReadAll(out / "wide.bmp"), "mine");
    Captured no;
    EXPECT_EQ(RunCli({"--overwrite", "no", "-o", out.Path().string(), files[0]}, no), 0);
    EXPECT_EQ(ReadAll(out / "wide.bmp"), "mine");
    Captured yes;
    EXPECT_EQ(RunCli({"--overwrite", "yes", "-o", out.Path().string(), files[0]}, yes), 0);
    EXPECT_EQ(ReadAll(out / "wide.bmp").substr(0, 2), "BM");

    // On a terminal the question is asked; "a" abandons the run.
    Captured terminal;
    terminal.console.interactiveInput = true;
    std::fputs("a\n", terminal.in);
    std::rewind(terminal.in);
    EXPECT_EQ(RunCli({"-o", out.Path().string(), files[0], files[1]}, terminal), 1);
    EXPECT_NE(terminal.Err().find("Voulez vous remplacer"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out / "tall.bmp"));
}

TEST(Cli, DescribePrintsEachNameWithItsTwoLines) {
    TempDir dir("vantile-cli-describe");
    const auto files = MakeSources(dir); // wide, tall, square, mono
    Captured io;
    EXPECT_EQ(RunCli({"--describe", files[0], files[3]}, io), 0) << io.Err();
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
    std::ofstream(dir / "notes.txt") << "hello";
    Captured mixed;
    EXPECT_EQ(
        RunCli({"--describe", (dir / "notes.txt").string(), (dir / "text.jpg").string(), files[1]},
               mixed),
        1);
    const std::string err = mixed.Err();
    EXPECT_NE(err.find("notes.txt : pas de description"), std::string::npos) << err;
    EXPECT_NE(err.find("text.jpg : Erreur JPEG #"), std::string::npos) << err;
    EXPECT_EQ(mixed.Out().rfind(files[1] + "\n  Image BitMap WINDOWS 256 Couleurs\n", 0), 0u)
        << mixed.Out();
}

TEST(Cli, EveryFormatSerialAndParallelGiveIdenticalFiles) {
    TempDir sources("vantile-cli-fmt");
    const auto files = MakeSources(sources);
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
