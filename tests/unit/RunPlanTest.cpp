// The run plan: output names and what each conversion would do, decided before
// anything is written, with files told apart by identity rather than path text.
#include "convert/RunPlan.h"
#include "image/Bitmap.h"
#include "image/Registry.h"
#include "platform/Errors.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

namespace vantile {
namespace {

using test::TempDir;

// One byte of text is no image, which is enough for the tests that look at names and existence;
// those that need sizes save real bitmaps.
void Touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

ConversionSettings Into(const TempDir& dest, OutputFormat format) {
    ConversionSettings settings;
    settings.OutputFormat = format;
    settings.DestinationFolder = dest.Folder();
    settings.DestinationChosen = true;
    return settings;
}

// Keeps plan order, so a test can list the expected actions beside its inputs.
std::vector<PlannedAction> Actions(const RunPlan& plan) {
    std::vector<PlannedAction> actions;
    for (const PlannedFile& file : plan)
        actions.push_back(file.action);
    return actions;
}

TEST(RunPlan, AnOutputNeverReplacesAnotherInputWhateverTheOrder) {
    TempDir dir("vantile-plan");
    Touch(dir / "photo.jpg");
    Touch(dir / "photo.bmp");
    const ConversionSettings settings = Into(dir, OutputFormat::Jpeg);
    // In both orders photo.bmp must be stopped. If the plan looked only at the inputs before it,
    // the order with photo.bmp first would miss that photo.jpg is still to be read.
    const std::vector<std::filesystem::path> orders[] = {
        {dir / "photo.jpg", dir / "photo.bmp"},
        {dir / "photo.bmp", dir / "photo.jpg"},
    };
    for (const auto& sources : orders) {
        const RunPlan plan = MakeRunPlan(settings, sources);
        for (const PlannedFile& file : plan) {
            // The destination is the inputs' own folder, so both sources aim at the same existing
            // file.
            EXPECT_EQ(file.output, dir / "photo.jpg");
            if (file.source.extension() == ".jpg") {
                EXPECT_EQ(file.action, PlannedAction::Replaces); // itself, after it is read
            } else {
                EXPECT_EQ(file.action, PlannedAction::OverwritesInput);
                EXPECT_EQ(file.other, dir / "photo.jpg");
            }
        }
    }
}

// The first input reaches src/photo.jpg through a link and a "." step, so its text differs from
// the output path although the file is the same. Compared as text, it would not be seen as
// replacing itself, and photo.bmp would not be seen to overwrite an input.
TEST(RunPlan, InputsAreComparedByIdentityNotByPathText) {
    TempDir dir("vantile-plan-id");
    Touch(dir / "src/photo.jpg");
    Touch(dir / "src/photo.bmp");
    std::filesystem::create_directory_symlink(dir / "src", dir / "link");
    ConversionSettings settings = Into(dir, OutputFormat::Jpeg);
    settings.DestinationFolder = (dir / "src").string() + "/";
    const RunPlan plan =
        MakeRunPlan(settings, std::vector<std::filesystem::path>{dir / "link/./photo.jpg",
                                                                 dir / "src/photo.bmp"});
    EXPECT_EQ(Actions(plan),
              (std::vector{PlannedAction::Replaces, PlannedAction::OverwritesInput}));
}

TEST(RunPlan, TwoInputsWithOneOutputNameClash) {
    TempDir dir("vantile-plan-clash");
    TempDir dest("vantile-plan-dest");
    // As BMP, both same.jpg files become same.bmp, and x.dib and x.rle both become x.bmp. The
    // first input to claim a name keeps it; the later one clashes and names the first in its other
    // field.
    for (const char* name : {"a/same.jpg", "b/same.jpg", "x.dib", "x.rle", "y.bmp"})
        Touch(dir / name);
    // An output already in the destination that is no input counts as Replaces, not as a clash.
    Touch(dest / "y.bmp");
    const RunPlan plan = MakeRunPlan(
        Into(dest, OutputFormat::Bmp),
        std::vector<std::filesystem::path>{dir / "a/same.jpg", dir / "b/same.jpg", dir / "x.dib",
                                           dir / "x.rle", dir / "y.bmp"});
    EXPECT_EQ(Actions(plan),
              (std::vector{PlannedAction::NewFile, PlannedAction::Clash, PlannedAction::NewFile,
                           PlannedAction::Clash, PlannedAction::Replaces}));
    EXPECT_EQ(plan[1].other, dir / "a/same.jpg");
    EXPECT_EQ(plan[3].other, dir / "x.dib");
    EXPECT_EQ(PlannedActionText(plan[1]),
              "conflit : " + (dir / "a/same.jpg").string() + " écrit déjà ce fichier");
}

TEST(RunPlan, MissingInputsAndFoldersArePlannedAsSuch) {
    TempDir dir("vantile-plan-missing");
    // A folder with an image's extension: the plan has to look at what is on disk, not at the
    // name.
    std::filesystem::create_directory(dir / "folder.bmp");
    const RunPlan plan =
        MakeRunPlan(Into(dir, OutputFormat::Pcx),
                    std::vector<std::filesystem::path>{dir / "gone.bmp", dir / "folder.bmp"});
    EXPECT_EQ(Actions(plan),
              (std::vector{PlannedAction::InputMissing, PlannedAction::InputIsFolder}));
    EXPECT_EQ(PlannedActionText(plan[0]), "fichier introuvable");
    EXPECT_EQ(PlannedActionText(plan[1]), "est un dossier");
    EXPECT_FALSE(plan[0].Converts());
}

// lexically_relative works on the path text alone, so it suits outputs that do not exist yet.
std::vector<std::string> Outputs(const RunPlan& plan, const std::filesystem::path& base) {
    std::vector<std::string> outputs;
    for (const PlannedFile& file : plan)
        outputs.push_back(file.output.lexically_relative(base).string());
    return outputs;
}

TEST(RunPlan, FoldersGiveTheirTreeUnderTheDestination) {
    TempDir dir("vantile-plan-tree");
    TempDir dest("vantile-plan-tree-dest");
    for (const char* name : {"top/b.jpg", "top/a.bmp", "top/notes.txt", "top/x/y/deep.PCX",
                             "top/x/mid.tif", "top/w/only.gif", "loose.bmp"})
        Touch(dir / name);
    std::filesystem::create_directory(dir / "top/empty");
    ConversionSettings settings = Into(dest, OutputFormat::Tga);
    settings.IncludeSubfolders = true;
    const std::vector<std::filesystem::path> given = {dir / "top", dir / "loose.bmp"};
    const RunPlan plan = MakeRunPlan(settings, given);
    // A folder's files first, then its sub-folders, each in name order; files
    // the masks do not know are left out, a file given is kept as it is.
    EXPECT_EQ(Outputs(plan, dest.Path()),
              (std::vector<std::string>{"a.tga", "b.tga", "w/only.tga", "x/mid.tga", "x/y/deep.tga",
                                        "loose.tga"}));
    // The upper-case extension matches the masks too, and the source keeps its spelling.
    EXPECT_EQ(plan[4].source, dir / "top/x/y/deep.PCX");
    for (const PlannedFile& file : plan)
        EXPECT_EQ(file.action, PlannedAction::NewFile);
    // Without the setting, a folder is still not converted.
    settings.IncludeSubfolders = false;
    EXPECT_EQ(Actions(MakeRunPlan(settings, given)),
              (std::vector{PlannedAction::InputIsFolder, PlannedAction::NewFile}));
}

// up leads to a folder still being walked, again to one already finished (a sorts before it), and
// linked to one outside the tree. Only the last adds files. broken.bmp points at nothing and is
// still gathered, so it is not lost without a word.
TEST(RunPlan, LinksBackUpTheTreeAreNotFollowedIntoALoop) {
    TempDir dir("vantile-plan-loop");
    Touch(dir / "top/a/photo.bmp");
    Touch(dir / "elsewhere/far.bmp");
    std::filesystem::create_directory_symlink(dir / "top", dir / "top/a/up");
    std::filesystem::create_directory_symlink(dir / "top/a", dir / "top/again");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "top/a/linked");
    std::filesystem::create_symlink(dir / "gone", dir / "top/broken.bmp");
    std::vector<PlanSource> sources;
    GatherFolder(dir / "top", AllImagesMask(), sources);
    std::vector<std::string> found;
    for (const PlanSource& source : sources)
        found.push_back((source.subfolder / source.file.filename()).string());
    // The link to a folder outside the tree is followed; each folder is walked once.
    EXPECT_EQ(found, (std::vector<std::string>{"broken.bmp", "a/photo.bmp", "a/linked/far.bmp"}));
}

// Run as a user who cannot list the folder (root lists every folder).
TEST(RunPlan, AnUnreadableFolderIsPlannedAsSkipped) {
    TempDir dir("vantile-plan-unreadable");
    Touch(dir / "top/ok.bmp");
    Touch(dir / "top/locked/hidden.bmp");
    std::filesystem::permissions(dir / "top/locked", std::filesystem::perms::none);
    // Giving up root cannot be undone within a process, so the check runs in a child and the test
    // runner keeps its rights.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(10);
        ConversionSettings settings;
        settings.DestinationFolder = (dir / "dest").string() + "/";
        settings.IncludeSubfolders = true;
        const RunPlan plan = MakeRunPlan(settings, std::vector<std::filesystem::path>{dir / "top"});
        // An assertion failing in the child would not reach the parent's results, so the verdict
        // travels as the exit code: 0 as expected, 11 for another plan, 10 if root could not be
        // given up. _exit also skips the destructors, leaving dir to the parent.
        const bool expected = plan.size() == 2 && plan[0].action == PlannedAction::NewFile &&
                              plan[1].action == PlannedAction::FolderUnreadable &&
                              plan[1].source == dir / "top/locked" &&
                              PlannedActionText(plan[1]) == "dossier illisible";
        ::_exit(expected ? 0 : 11);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Restored before the assertions, which may leave the test early, so that the locked folder
    // can be emptied and removed.
    std::filesystem::permissions(dir / "top/locked", std::filesystem::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RunPlan, NamesFollowThePatternWithSizesAndNumbers) {
    TempDir dir("vantile-plan-names");
    TempDir dest("vantile-plan-names-dest");
    // These are real images because {w} and {h} are worked out from the source's size.
    TBitmap(400, 300, TPixelFormat::pf24bit).SaveToFile(dir / "wide.bmp");
    TBitmap(30, 60, TPixelFormat::pf24bit).SaveToFile(dir / "tall.bmp");
    ConversionSettings settings = Into(dest, OutputFormat::Jpeg);
    settings.SizeChoice = SizeChoice::Size160x100;
    settings.NamePattern = "{n}_{name}{suffix}_{w}x{h}";
    const std::vector<std::filesystem::path> given = {dir / "wide.bmp", dir / "gone.bmp",
                                                      dir / "tall.bmp"};
    // The wide image is brought to a width of 160, and 300 * 160 / 400 = 120; the tall one to a
    // height of 100, and 30 * 100 / 60 = 50. The missing file has no size or number to give, so
    // zeros stand in its name.
    const RunPlan plan = MakeRunPlan(settings, given);
    // The file that cannot be read takes no number.
    EXPECT_EQ(Outputs(plan, dest.Path()),
              (std::vector<std::string>{"1_wide_160_160x120.jpg", "0_gone_160_0x0.jpg",
                                        "2_tall_160_50x100.jpg"}));
    // All three inputs now share one name. The missing one does not claim it, so the clash is
    // between the first and the third.
    settings.NamePattern = "same";
    EXPECT_EQ(
        Actions(MakeRunPlan(settings, given)),
        (std::vector{PlannedAction::NewFile, PlannedAction::InputMissing, PlannedAction::Clash}));
    // A pattern may not lead out of the destination folder; the whole plan is refused, not just
    // one file.
    settings.NamePattern = "../{name}";
    EXPECT_THROW(MakeRunPlan(settings, given), Exception);
    // A pattern that gives no name at all would write a hidden ".jpg".
    settings.NamePattern = "{suffix}";
    // Without a resize the suffix is empty, which leaves the pattern with nothing.
    settings.SizeChoice = SizeChoice::NoResize;
    EXPECT_THROW(MakeRunPlan(settings, given), Exception);
}

} // namespace
} // namespace vantile
