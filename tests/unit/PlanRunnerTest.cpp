// Carrying out a plan with several workers: the memory budget keeps large
// pictures from being decoded at the same time.
#include "convert/PlanRunner.h"
#include "formats/jxl/JxlWriter.h"
#include "image/Bitmap.h"
#include "platform/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantile {
namespace {

using test::TempDir;

// Counts the files between their start and their end, and the most at once.
class InFlight : public RunObserver {
public:
    explicit InFlight(bool waitForAnother = false) : waitForAnother_(waitForAnother) {}

    bool FileStarting(size_t, const PlannedFile&) override {
        const int now = ++current_;
        for (int seen = most_; now > seen && !most_.compare_exchange_weak(seen, now);)
            ;
        if (!waitForAnother_) {
            // Long enough for the other worker to start a file if it may.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return false;
        }
        // Held until a second file is under way, however loaded the machine.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (most_ < 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
    void FileFinished(size_t, const FileResult&) override { --current_; }
    int Most() const { return most_; }

private:
    bool waitForAnother_;
    std::atomic<int> current_{0};
    std::atomic<int> most_{0};
};

struct GatedRun {
    RunReport report;
    int most = 0;
};

// Four 200 x 100 bitmaps (80 000 decoded bytes each) to BMP with two workers.
GatedRun ConvertFour(uint64_t budget, bool waitForAnother = false) {
    TempDir in("vantile-gate-in"), out("vantile-gate-out");
    std::vector<PlanSource> sources;
    for (int i = 0; i < 4; ++i) {
        std::string name = "p";
        name.append(std::to_string(i)).append(".bmp");
        const auto path = in / name;
        TBitmap(200, 100, TPixelFormat::pf24bit).SaveToFile(path);
        EXPECT_EQ(ExpectedDecodedBytes(path), 80'000u); // from the header
        sources.push_back({path, {}, false});
    }
    ConversionSettings settings;
    settings.OutputFormat = OutputFormat::Bmp;
    settings.DestinationFolder = out.Folder();
    settings.DestinationChosen = true;
    RunOptions options;
    options.jobs = 2;
    options.memoryBudget = budget;
    ScriptedPrompts prompts;
    InFlight observer(waitForAnother);
    GatedRun run{
        CarryOutPlan(MakeRunPlan(settings, sources), settings, options, prompts, &observer)};
    run.most = observer.Most();
    return run;
}

TEST(PlanRunner, TheMemoryBudgetKeepsLargePicturesApartAndStillConvertsEachOne) {
    for (const uint64_t budget : {uint64_t{100'000}, uint64_t{50'000}}) {
        // One picture fits, two do not; a picture above the whole budget runs alone.
        const GatedRun run = ConvertFour(budget);
        EXPECT_EQ(run.report.ConvertedCount(), 4) << budget;
        EXPECT_EQ(run.most, 1) << budget;
    }
    EXPECT_EQ(ConvertFour(1'000'000).report.ConvertedCount(), 4);
}

TEST(PlanRunner, WithoutABudgetTwoWorkersConvertTwoFilesAtOnce) {
    for (const uint64_t budget : {uint64_t{0}, uint64_t{1'000'000}}) {
        const GatedRun run = ConvertFour(budget, true);
        EXPECT_EQ(run.report.ConvertedCount(), 4) << budget;
        EXPECT_EQ(run.most, 2) << budget;
    }
}

// The JPEG XL encoder takes far more than the picture: it is counted, and a
// file whose encode alone would pass the whole budget is refused, even alone.
TEST(PlanRunner, AJpegXlEncodeLargerThanTheWholeBudgetIsRefused) {
    TempDir in("vantile-jxl-in"), out("vantile-jxl-out");
    TBitmap(2000, 1000, TPixelFormat::pf24bit).SaveToFile(in / "big.bmp");
    TBitmap(200, 100, TPixelFormat::pf24bit).SaveToFile(in / "small.bmp");
    ConversionSettings settings;
    settings.OutputFormat = OutputFormat::Jxl;
    settings.DestinationFolder = out.Folder();
    settings.DestinationChosen = true;
    EXPECT_EQ(ExpectedDecodedBytes(in / "big.bmp", settings),
              8'000'000 + JxlEncodeBytes(2'000'000, false, -1));
    settings.WebpLossless = true;
    EXPECT_EQ(ExpectedDecodedBytes(in / "big.bmp", settings),
              8'000'000 + JxlEncodeBytes(2'000'000, true, -1));
    settings.WebpLossless = false;

    RunOptions options;
    options.memoryBudget = uint64_t{100} << 20;
    options.keepGoing = true;
    ScriptedPrompts prompts;
    const std::vector<std::filesystem::path> sources = {in / "big.bmp", in / "small.bmp"};
    const RunReport report =
        CarryOutPlan(MakeRunPlan(settings, sources), settings, options, prompts);
    ASSERT_EQ(report.results.size(), 2u);
    EXPECT_EQ(report.results[0].outcome, FileOutcome::Failed);
    EXPECT_NE(report.results[0].message.find("--memory-budget"), std::string::npos)
        << report.results[0].message;
    EXPECT_FALSE(std::filesystem::exists(out / "big.jxl"));
    EXPECT_EQ(report.results[1].outcome, FileOutcome::Converted) << report.results[1].message;
}

TEST(PlanRunner, DefaultsFollowTheMachine) {
    EXPECT_GE(DefaultJobs(), 1);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    std::thread pinned([&] {
        // A process pinned to one processor (taskset) converts one file at a time.
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(DefaultJobs(), 1);
    });
    pinned.join();
    EXPECT_GT(DefaultMemoryBudget(), uint64_t{1} << 20);
}

} // namespace
} // namespace vantile
