// A run as the window makes it, against a fake window and scripted answers:
// started from the window's state, carried out, then ended as the window
// ends it (without its threads and widgets, which the window tests drive).
#include "convert/Batch.h"
#include "convert/Conversion.h"
#include "image/Bitmap.h"
#include "platform/Errors.h"
#include "platform/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace vantile;
using vantile::test::TempDir;

namespace {

class FakeWindow : public BatchHost {
public:
    struct Entry {
        std::string name;
        bool selected;
    };

    bool bilinearBox = true;
    ConversionSettings settings;
    std::vector<Entry> entries;
    std::filesystem::path folder;
    ScriptedPrompts prompts;
    int rereads = 0, progressResets = 0, reportsOffered = 0;

    bool BilinearChecked() override { return bilinearBox; }
    ConversionSettings& Settings() override { return settings; }
    int EntryCount() override { return static_cast<int>(entries.size()); }
    std::string EntryName(int i) override { return entries.at(static_cast<size_t>(i)).name; }
    bool EntrySelected(int i) override { return entries.at(static_cast<size_t>(i)).selected; }
    std::filesystem::path SourceFolder() override { return folder; }
    Prompts& GetPrompts() override { return prompts; }
};

// Someone at the window while files are converted.
class WindowUser : public RunObserver {
public:
    std::function<void()> afterFirstFile;
    void FileFinished(size_t, const FileResult&) override {
        if (afterFirstFile)
            std::exchange(afterFirstFile, nullptr)();
    }
};

// The window's run, one file at a time: what it shows at the end goes to the
// prompts, what it does to its widgets is counted.
RunReport RunAsTheWindow(FakeWindow& w, RunObserver* user = nullptr) {
    std::optional<BatchStart> start = PrepareBatch(w);
    if (!start)
        return {};
    RunOptions options;
    options.jobs = 1;
    const RunReport report = CarryOutPlan(start->plan, start->settings, options, w.prompts, user);
    const RunEnd end = EndOfRun(*start, report, false);
    w.rereads += end.rereadList;
    if (!end.error.empty())
        w.prompts.ShowError(end.error);
    else
        w.prompts.ShowInformation(end.information);
    w.progressResets += end.resetProgress;
    w.reportsOffered += end.offerReport;
    return report;
}

struct Folders {
    TempDir source{"vantile-src"};
    TempDir destination{"vantile-dst"};
};

// A source folder of small BMP files named in order; entry i is selected when
// selection[i] is 'x'.
void Populate(FakeWindow& w, Folders& f, const std::string& selection) {
    w.folder = f.source.Path(); // without its separator: the run adds it
    w.settings.DestinationFolder = f.destination.Folder();
    w.settings.DestinationChosen = true;
    for (size_t i = 0; i < selection.size(); ++i) {
        const std::string name = "img" + std::to_string(i + 1) + ".bmp";
        TBitmap(3 + static_cast<int>(i), 2, TPixelFormat::pf24bit).SaveToFile(f.source / name);
        w.entries.push_back({name, selection[i] == 'x'});
    }
}

std::vector<std::string> QuestionTexts(const ScriptedPrompts& p) {
    std::vector<std::string> out;
    for (const auto& q : p.questions)
        out.push_back(q.text);
    return out;
}

bool Written(Folders& f, int n) {
    return std::filesystem::exists(f.destination / ("img" + std::to_string(n) + ".bmp"));
}

} // namespace

TEST(Batch, WithoutDestinationOnlyTheErrorBoxAppears) {
    FakeWindow w;
    Folders f;
    Populate(w, f, "xx");
    w.settings.DestinationChosen = false;
    w.bilinearBox = false;
    RunAsTheWindow(w);
    ASSERT_EQ(w.prompts.questions.size(), 1u);
    EXPECT_EQ(w.prompts.questions[0].kind, MsgKind::Error);
    EXPECT_EQ(w.prompts.questions[0].text, "Chemin de destination non définit ou invalide");
    EXPECT_EQ(w.progressResets, 0);
    EXPECT_FALSE(w.settings.Bilinear); // the check box is read first
}

TEST(Batch, EmptyListDoesNothingAndNoSelectionStillFinishes) {
    FakeWindow empty;
    Folders f;
    empty.settings.DestinationChosen = true;
    RunAsTheWindow(empty);
    EXPECT_TRUE(empty.prompts.questions.empty());

    FakeWindow none;
    Folders g;
    Populate(none, g, "..");
    RunAsTheWindow(none);
    EXPECT_EQ(QuestionTexts(none.prompts),
              std::vector<std::string>{"Terminé : 0 converti(s), 0 ignoré(s), 0 échec(s)"});
    EXPECT_EQ(none.progressResets, 1);
}

// Settings that would fail on every file, or a watermark that is no picture,
// stop the run before it starts.
TEST(Batch, SettingsThatFailEveryFileAreRefusedBeforeTheRun) {
    Folders f;
    TempDir other("vantile-mark");
    std::ofstream(other / "mark.png") << "not a picture";
    struct Case {
        const char* starts;
        std::function<void(ConversionSettings&)> set;
    } cases[] = {
        {"--crop demande une taille LxH", [](ConversionSettings& s) { s.Crop = true; }},
        {"la taille 800x600 dépasse la limite",
         [](ConversionSettings& s) {
             s.SizeChoice = SizeChoice::Size800x600;
             s.MaxPixels = 1000;
         }},
        {"Filigrane « ",
         [&](ConversionSettings& s) { s.Watermark = (other / "mark.png").string(); }},
    };
    for (const Case& c : cases) {
        FakeWindow w;
        Populate(w, f, "x");
        c.set(w.settings);
        try {
            PrepareBatch(w);
            ADD_FAILURE() << c.starts;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().starts_with(c.starts)) << e.Message();
        }
    }
}

TEST(Batch, SelectedFilesRunInOrder) {
    FakeWindow w;
    Folders f;
    Populate(w, f, "x.xx.");
    const RunReport report = RunAsTheWindow(w);
    ASSERT_EQ(report.plan.size(), 3u);
    EXPECT_EQ(report.plan[1].source.filename(), "img3.bmp");
    EXPECT_EQ(QuestionTexts(w.prompts),
              std::vector<std::string>{"Terminé : 3 converti(s), 0 ignoré(s), 0 échec(s)"});
    EXPECT_EQ(w.progressResets, 1);
    EXPECT_EQ(w.reportsOffered, 0);
    EXPECT_EQ(w.rereads, 0);
    EXPECT_TRUE(Written(f, 1) && !Written(f, 2) && Written(f, 3) && Written(f, 4) &&
                !Written(f, 5));
}

TEST(Batch, DestinationEqualToSourceAsksAndRereadsTheList) {
    FakeWindow w;
    Folders f;
    Populate(w, f, "x");
    w.settings.DestinationFolder = f.source.Folder();
    w.prompts.AddAnswer(MsgButton::No);
    RunAsTheWindow(w);
    EXPECT_EQ(QuestionTexts(w.prompts),
              (std::vector<std::string>{OverwriteQuestion(f.source / "img1.bmp"),
                                        "Terminé : 0 converti(s), 1 ignoré(s), 0 échec(s)"}));
    EXPECT_EQ(w.rereads, 1);
    EXPECT_EQ(w.reportsOffered, 1); // the skipped file is listed
}

TEST(Batch, AbandonAtTheSecondFileStopsTheRunWithTermine) {
    FakeWindow w;
    Folders f;
    Populate(w, f, "xxxx");
    std::ofstream(f.destination / "img2.bmp") << "mine";
    w.prompts.AddAnswer(MsgButton::Abort);
    RunAsTheWindow(w);
    EXPECT_TRUE(Written(f, 1));
    EXPECT_FALSE(Written(f, 3) || Written(f, 4));
    EXPECT_EQ(w.prompts.questions.back().text,
              "Terminé : 1 converti(s), 0 ignoré(s), 0 échec(s), 3 non traité(s)");
    EXPECT_EQ(w.progressResets, 1);
}

TEST(Batch, ADamagedFileEndsTheRunWithItsErrorAndNoTermine) {
    FakeWindow w;
    Folders f;
    Populate(w, f, "xxxx");
    std::ofstream(f.source / "img3.bmp", std::ios::trunc) << "not a bitmap";
    RunAsTheWindow(w);
    EXPECT_TRUE(Written(f, 1) && Written(f, 2));
    EXPECT_FALSE(Written(f, 4));
    // Only the failing file's box, naming it: no end message.
    ASSERT_EQ(w.prompts.questions.size(), 1u);
    EXPECT_EQ(w.prompts.questions[0].kind, MsgKind::Error);
    EXPECT_EQ(w.prompts.questions[0].text.rfind((f.source / "img3.bmp").string() + " : ", 0), 0u)
        << w.prompts.questions[0].text;
    EXPECT_EQ(w.progressResets, 0); // the bar keeps the failing file's position
    EXPECT_EQ(w.reportsOffered, 1);
}

// The run converts what was selected, as it was set, when it started: changes
// made during the run apply to the next one.
TEST(Batch, SettingsAndSelectionChangedDuringARunApplyToTheNextRun) {
    FakeWindow w;
    Folders f;
    Populate(w, f, "xx.");
    WindowUser user;
    user.afterFirstFile = [&] {
        w.settings.SizeChoice = SizeChoice::Size120x90;
        w.entries[2].selected = true;
        w.bilinearBox = false; // read only when a run starts
    };
    RunAsTheWindow(w, &user);
    EXPECT_TRUE(Written(f, 1) && Written(f, 2) && !Written(f, 3));
    EXPECT_FALSE(std::filesystem::exists(f.destination / "img2_120.bmp"));
    EXPECT_TRUE(w.settings.Bilinear);
    RunAsTheWindow(w);
    EXPECT_TRUE(std::filesystem::exists(f.destination / "img3_120.bmp"));
}

// The end of a run the window stopped, and of one told to go on after a failure.
TEST(Batch, AStoppedRunCountsItsFilesAndAFailureIsListedWhenTheRunWentOn) {
    BatchStart start;
    start.sourceFolder = "/photos/";
    start.settings.DestinationFolder = "/photos/";
    RunReport report;
    report.plan.resize(4);
    report.plan[1].source = "/photos/b.bmp";
    report.results = {{FileOutcome::Converted, {}, {}},
                      {FileOutcome::Failed, "Image bitmap incorrecte", {}},
                      {FileOutcome::NotStarted, {}, {}},
                      {FileOutcome::NotStarted, {}, {}}};
    report.stopped = true;
    const RunEnd wentOn = EndOfRun(start, report, true);
    EXPECT_EQ(wentOn.error, "");
    EXPECT_EQ(wentOn.information, "Opérations arrêtées : 2 fichier(s) traité(s) sur 4.");
    EXPECT_TRUE(wentOn.resetProgress && wentOn.offerReport && wentOn.rereadList);
    const RunEnd ended = EndOfRun(start, report, false);
    EXPECT_EQ(ended.error, "/photos/b.bmp : Image bitmap incorrecte");
    EXPECT_EQ(ended.information, "");
    EXPECT_FALSE(ended.resetProgress);
}
