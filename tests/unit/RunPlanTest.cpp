// The run plan: output names and what each conversion would do, decided before
// anything is written, with files told apart by identity rather than path text.
#include "convert/RunPlan.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vantile {
namespace {

using test::TempDir;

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
    const std::vector<std::filesystem::path> orders[] = {
        {dir / "photo.jpg", dir / "photo.bmp"},
        {dir / "photo.bmp", dir / "photo.jpg"},
    };
    for (const auto& sources : orders) {
        const RunPlan plan = MakeRunPlan(settings, sources);
        for (const PlannedFile& file : plan) {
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
    for (const char* name : {"a/same.jpg", "b/same.jpg", "x.dib", "x.rle", "y.bmp"})
        Touch(dir / name);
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

} // namespace
} // namespace vantile
