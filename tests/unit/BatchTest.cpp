// The batch run against a fake window and scripted answers.
#include "convert/Batch.h"
#include "convert/Conversion.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "platform/Errors.h"
#include "platform/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace vantile;
using vantile::test::TempDir;

namespace {

class PumpingPrompts : public ScriptedPrompts {
public:
    using ScriptedPrompts::ScriptedPrompts;
    std::function<void()> onPump;
    void PumpMessages() override {
        ScriptedPrompts::PumpMessages();
        if (onPump)
            onPump();
    }
};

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
    PumpingPrompts prompts;
    TPicture preview;
    std::vector<int> progress;
    std::vector<std::string> labels;
    std::vector<bool> labelShown;
    int previews = 0, rereads = 0;

    bool BilinearChecked() override { return bilinearBox; }
    ConversionSettings& Settings() override { return settings; }
    int EntryCount() override { return static_cast<int>(entries.size()); }
    std::string EntryName(int i) override { return entries.at(static_cast<size_t>(i)).name; }
    bool EntrySelected(int i) override { return entries.at(static_cast<size_t>(i)).selected; }
    std::filesystem::path SourceFolder() override { return folder; }
    void RereadFileList() override { ++rereads; }
    void SetProgress(int p) override { progress.push_back(p); }
    void ShowSourceLabel(bool v) override { labelShown.push_back(v); }
    void SetSourceLabel(const std::string& c) override { labels.push_back(c); }
    TPicture& PreviewPicture() override { return preview; }
    void PreviewLoaded() override { ++previews; }
    Prompts& GetPrompts() override { return prompts; }
};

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
    RunBatch(w);
    ASSERT_EQ(w.prompts.questions.size(), 1u);
    EXPECT_EQ(w.prompts.questions[0].kind, MsgKind::Error);
    EXPECT_EQ(w.prompts.questions[0].text, "Chemin de destination non définit ou invalide");
    EXPECT_TRUE(w.progress.empty());
    EXPECT_TRUE(w.prompts.cursor.empty());
    EXPECT_FALSE(w.settings.Bilinear); // the check box is read first
}

TEST(Batch, EmptyListDoesNothingAndNoSelectionStillFinishes) {
    FakeWindow empty;
    Folders f;
    empty.settings.DestinationChosen = true;
    RunBatch(empty);
    EXPECT_TRUE(empty.prompts.questions.empty());

    FakeWindow none;
    Folders g;
    Populate(none, g, "..");
    RunBatch(none);
    EXPECT_EQ(QuestionTexts(none.prompts),
              std::vector<std::string>{"Terminé : 0 converti(s), 0 ignoré(s), 0 échec(s)"});
    EXPECT_EQ(none.progress, std::vector<int>{0});
}

TEST(Batch, SelectedFilesRunInOrderWithProgress) {
    FakeWindow w;
    Folders f;
    Populate(w, f, "x.xx.");
    RunBatch(w);
    EXPECT_EQ(w.progress, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(w.labels, (std::vector<std::string>{"img1.bmp", "img3.bmp", "img4.bmp"}));
    EXPECT_EQ(w.labelShown, (std::vector<bool>{true, false}));
    EXPECT_EQ(w.prompts.cursor, (std::vector<bool>{true, false}));
    EXPECT_EQ(QuestionTexts(w.prompts),
              std::vector<std::string>{"Terminé : 3 converti(s), 0 ignoré(s), 0 échec(s)"});
    EXPECT_EQ(w.previews, 3);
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
    RunBatch(w);
    EXPECT_EQ(QuestionTexts(w.prompts),
              (std::vector<std::string>{OverwriteQuestion(f.source / "img1.bmp"),
                                        "Terminé : 0 converti(s), 1 ignoré(s), 0 échec(s)"}));
    EXPECT_EQ(w.rereads, 1);
}

TEST(Batch, AbandonAtTheSecondFileStopsTheRunWithTermine) {
    FakeWindow w;
    Folders f;
    Populate(w, f, "xxxx");
    std::ofstream(f.destination / "img2.bmp") << "mine";
    w.prompts.AddAnswer(MsgButton::Abort);
    RunBatch(w);
    EXPECT_TRUE(Written(f, 1));
    EXPECT_FALSE(Written(f, 3) || Written(f, 4));
    EXPECT_EQ(w.prompts.questions.back().text,
              "Terminé : 1 converti(s), 0 ignoré(s), 0 échec(s), 3 non traité(s)");
    EXPECT_EQ(w.progress, (std::vector<int>{1, 2, 0}));
}

TEST(Batch, ADamagedFileEndsTheRunWithItsErrorAndNoTermine) {
    FakeWindow w;
    Folders f;
    Populate(w, f, "xxxx");
    std::ofstream(f.source / "img3.bmp", std::ios::trunc) << "not a bitmap";
    EXPECT_THROW(RunBatch(w), Exception);
    EXPECT_TRUE(Written(f, 1) && Written(f, 2));
    EXPECT_FALSE(Written(f, 4));
    EXPECT_EQ(w.prompts.cursor, (std::vector<bool>{true, false}));
    EXPECT_TRUE(w.prompts.questions.empty());
    EXPECT_EQ(w.progress.back(), 3); // the bar keeps the failing file's position
    EXPECT_EQ(w.labelShown, (std::vector<bool>{true, false})); // cleared at the end
}

// The run converts what was selected, as it was set, when it started: changes
// made during the run apply to the next one.
TEST(Batch, SettingsAndSelectionChangedDuringARunApplyToTheNextRun) {
    FakeWindow w;
    Folders f;
    Populate(w, f, "xx.");
    int pumps = 0;
    w.prompts.onPump = [&] {
        if (++pumps == 1) {
            w.settings.SizeChoice = SizeChoice::Size120x90;
            w.entries[2].selected = true;
            w.bilinearBox = false; // read only when a run starts
        }
    };
    RunBatch(w);
    EXPECT_TRUE(Written(f, 1) && Written(f, 2) && !Written(f, 3));
    EXPECT_FALSE(std::filesystem::exists(f.destination / "img2_120.bmp"));
    EXPECT_TRUE(w.settings.Bilinear);
    w.prompts.onPump = nullptr;
    RunBatch(w);
    EXPECT_TRUE(std::filesystem::exists(f.destination / "img3_120.bmp"));
}
