#include "convert/PlanRunner.h"

#include "convert/Conversion.h"
#include "convert/UprightSource.h"
#include "formats/jpeg/JpegImage.h"
#include "formats/jxl/JxlWriter.h"
#include "image/Picture.h"
#include "image/Registry.h"
#include "info/HeaderProbes.h"
#include "platform/Errors.h"
#include "platform/FileTimes.h"
#include "platform/Prompts.h"
#include "platform/Warnings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sched.h>
#include <unistd.h>

namespace vantile {

namespace {

std::string JoinWarnings(const std::vector<std::string>& warnings) {
    std::string text;
    for (const std::string& warning : warnings)
        text.append(text.empty() ? "" : " ; ").append(warning);
    return text;
}

// Questions from several workers come one at a time.
class SerializedPrompts : public Prompts {
public:
    explicit SerializedPrompts(Prompts& inner) : inner_(inner) {}
    MsgButton Ask(MsgKind kind, const std::string& text, MsgButton buttons) override {
        std::lock_guard guard(lock_);
        return inner_.Ask(kind, text, buttons);
    }
    void PumpMessages() override {
        std::lock_guard guard(lock_);
        inner_.PumpMessages();
    }
    void SetBusyCursor(bool busy) override {
        std::lock_guard guard(lock_);
        inner_.SetBusyCursor(busy);
    }

private:
    Prompts& inner_;
    std::mutex lock_;
};

// The state every worker shares: the overwrite answers that hold for the rest
// of the run, and whether files may still start.
class SharedRun {
public:
    SharedRun(const RunOptions& options, Prompts& prompts) : options_(options), prompts_(prompts) {}

    bool MayStart() const { return !abandoned_ && !failed_ && !Stopped(); }
    bool Abandoned() const { return abandoned_; }
    bool Stopped() const { return options_.stopRequested && options_.stopRequested(); }
    void Failed() {
        if (!options_.keepGoing)
            failed_ = true;
    }

    // Asked just before an output is written; skipReason says why not.
    WriteDecision Decide(const std::filesystem::path& output, std::string& skipReason) {
        if (!std::filesystem::exists(output))
            return abandoned_ ? WriteDecision::Abandon : WriteDecision::Write;
        std::lock_guard guard(questionLock_);
        if (abandoned_ || Stopped())
            return WriteDecision::Abandon;
        if (options_.overwrite == OverwritePolicy::Yes || all_ == MsgButton::YesToAll)
            return WriteDecision::Write;
        if (options_.overwrite == OverwritePolicy::No) {
            skipReason = "le fichier existe déjà (remplacement refusé)";
            return WriteDecision::Skip;
        }
        if (all_ == MsgButton::NoToAll) {
            skipReason = "le fichier existe déjà (Non pour tous)";
            return WriteDecision::Skip;
        }
        const MsgButton answer = prompts_.Ask(MsgKind::Confirmation, OverwriteQuestion(output),
                                              MsgButton::Yes | MsgButton::No | MsgButton::YesToAll |
                                                  MsgButton::NoToAll | MsgButton::Abort);
        switch (answer) {
        case MsgButton::Yes:
            return WriteDecision::Write;
        case MsgButton::YesToAll:
            all_ = answer;
            return WriteDecision::Write;
        case MsgButton::NoToAll:
            all_ = answer;
            skipReason = "le fichier existe déjà (Non pour tous)";
            return WriteDecision::Skip;
        case MsgButton::Abort:
            abandoned_ = true;
            return WriteDecision::Abandon;
        case MsgButton::No:
            skipReason = "le fichier existe déjà (Non)";
            return WriteDecision::Skip;
        default:
            skipReason = "le fichier existe déjà (pas de réponse)";
            return WriteDecision::Skip;
        }
    }

private:
    const RunOptions& options_;
    Prompts& prompts_;
    std::mutex questionLock_;
    MsgButton all_ = MsgButton::None;
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> failed_{false};
};

// Bytes of decoded pictures in flight: a file starts when its bytes fit beside
// those of the files being converted, or when nothing else is in flight (a
// picture larger than the whole budget still gets converted, alone).
class MemoryGate {
public:
    explicit MemoryGate(uint64_t budget) : budget_(budget) {}

    // False when the run stopped while waiting.
    bool Enter(uint64_t bytes, const SharedRun& run) {
        if (budget_ == 0)
            return true;
        std::unique_lock guard(lock_);
        while (inFlight_ != 0 && inFlight_ + bytes > budget_) {
            if (!run.MayStart())
                return false;
            // Woken by a file that ends; the timeout catches a stop request.
            freed_.wait_for(guard, std::chrono::milliseconds(100));
        }
        inFlight_ += bytes;
        return true;
    }
    void Leave(uint64_t bytes) {
        if (budget_ == 0)
            return;
        {
            std::lock_guard guard(lock_);
            inFlight_ -= bytes;
        }
        freed_.notify_all();
    }

private:
    const uint64_t budget_;
    std::mutex lock_;
    std::condition_variable freed_;
    uint64_t inFlight_ = 0;
};

// The folders of an output in a tree are made when its file is written, not
// before: a file that fails or is skipped leaves no empty folder behind.
void MakeOutputFolder(const std::filesystem::path& output) {
    const std::filesystem::path folder = output.parent_path();
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error))
        return;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw EFCreateError(FormatMessage(msg::CannotCreateFolderBecause, folder.c_str(),
                                          SystemErrorCause(error.value()).c_str()));
}

FileResult SkippedBecause(std::string reason) {
    return {FileOutcome::Skipped, std::move(reason), {}};
}

FileResult ConvertOne(const PlannedFile& file, size_t index, const ConversionSettings& settings,
                      const RunOptions& options, SharedRun& run, Prompts& prompts,
                      RunObserver* observer) {
    switch (file.action) {
    case PlannedAction::NewFile:
    case PlannedAction::Replaces:
        break;
    case PlannedAction::InputUnreadable:
        return {FileOutcome::Failed,
                FormatMessage("Permission refusée : impossible de lire %s", file.source.c_str()),
                {}};
    default:
        return SkippedBecause(PlannedActionText(file));
    }
    WarningCollector collector;
    // A picture nobody shows may go from the decoder straight into the size step.
    SourceShown shown;
    if (observer != nullptr && observer->FileStarting(index, file))
        shown = [&](const TBitmap& stored, TOrientation orientation) {
            observer->FileLoaded(index, stored, orientation);
        };
    std::string skipReason;
    const ConvertOutcome outcome = ConvertFile(
        settings, file.source, file.output, prompts,
        [&](const std::filesystem::path& output) {
            if (options.strict && !collector.Warnings().empty())
                throw Exception(JoinWarnings(collector.Warnings()));
            const WriteDecision decision = run.Decide(output, skipReason);
            if (decision == WriteDecision::Write)
                MakeOutputFolder(output);
            return decision;
        },
        shown);
    if (outcome == ConvertOutcome::Abandoned)
        return {FileOutcome::NotStarted, {}, collector.Warnings()};
    if (outcome == ConvertOutcome::Skipped)
        return {FileOutcome::Skipped, skipReason, collector.Warnings()};
    if (settings.KeepDates) {
        // The file is whole and in place by now; a date that could not be set
        // does not undo it.
        try {
            CopyModificationTime(file.source, file.output);
        } catch (const Exception& e) {
            ReportWarning(e.Message());
        }
    }
    return {collector.Warnings().empty() ? FileOutcome::Converted
                                         : FileOutcome::ConvertedWithWarnings,
            {},
            collector.Warnings()};
}

} // namespace

int DefaultJobs() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
        return CPU_COUNT(&cpus);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

uint64_t DefaultMemoryBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 4;
}

namespace {

// What the JPEG XL encoder takes for an output of that many pixels (0 for the
// other outputs, whose encoders take little beside the picture).
uint64_t EncoderBytes(const ConversionSettings& settings, uint64_t outputPixels) {
    if (settings.OutputFormat != OutputFormat::Jxl)
        return 0;
    return JxlEncodeBytes(outputPixels, settings.WebpLossless || settings.JxlQuality >= 100,
                          settings.Effort);
}

// Four bytes a pixel: a 32-bit picture, or a 24-bit one and its rounding; a
// JPEG decoded smaller (ShrinkOnLoad) at the scale its geometry gives. An
// enlargement or a box larger than the picture counts at its own size. The
// output's encoder is counted too (EncoderBytes).
uint64_t DecodedBytes(const std::filesystem::path& source, const ConversionSettings& settings,
                      int width, int height, uint64_t* encoder = nullptr) {
    const auto pixels = [](int w, int h) {
        return static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    };
    uint64_t most = pixels(width, height);
    uint64_t output = most;
    try {
        const std::string extension = ToUpperAscii(FileExtension(source));
        const TJPEGScale scale = extension == "JPG" || extension == "JPEG"
                                     ? ShrinkOnLoadScale(settings, width, height, false)
                                     : TJPEGScale::Full;
        const TargetGeometry g = ComputeTargetGeometry(settings, width, height);
        output = pixels(g.OutputWidth(), g.OutputHeight());
        most = std::max({pixels(ScaledJpegSide(width, scale), ScaledJpegSide(height, scale)),
                         pixels(g.Width(), g.Height()), output});
    } catch (const Exception&) {
        // A size out of range is the conversion's to report.
    }
    const uint64_t encoding = EncoderBytes(settings, output);
    if (encoder != nullptr)
        *encoder = encoding;
    return uint64_t{4} * most + encoding;
}

// The refusal of a file whose encode alone would pass the whole budget (the
// gate lets any file start alone, and the JPEG XL encoder of a large picture
// could take more than the machine has); empty when it fits or is not known.
std::string EncodeTooLarge(const PlannedFile& file, const ConversionSettings& settings,
                           uint64_t budget) {
    if (budget == 0 || settings.OutputFormat != OutputFormat::Jxl)
        return {};
    int width = file.storedWidth, height = file.storedHeight;
    if (width <= 0 || height <= 0) {
        try {
            LireEntete1::TInfoImage info;
            if (!LireEntete1::ProbeImageHeader(file.source, info) || info.PixelCount() <= 0)
                return {};
            width = info.Width;
            height = info.Height;
        } catch (...) {
            return {}; // the loader's to report
        }
    }
    uint64_t encoder = 0;
    DecodedBytes(file.source, settings, width, height, &encoder);
    if (encoder <= budget)
        return {};
    const auto mib = [](uint64_t bytes) { return static_cast<unsigned long long>(bytes >> 20); };
    return FormatMessage("JPEG XL : compresser cette image demanderait environ %llu Mio, plus "
                         "que la mémoire permise (%llu Mio) ; réduisez sa taille ou augmentez "
                         "--memory-budget",
                         mib(encoder), mib(budget));
}

} // namespace

uint64_t ExpectedDecodedBytes(const PlannedFile& file, const ConversionSettings& settings) {
    if (file.storedWidth > 0 && file.storedHeight > 0)
        return DecodedBytes(file.source, settings, file.storedWidth, file.storedHeight);
    return ExpectedDecodedBytes(file.source, settings);
}

uint64_t ExpectedDecodedBytes(const std::filesystem::path& source,
                              const ConversionSettings& settings) {
    try {
        LireEntete1::TInfoImage info;
        if (LireEntete1::ProbeImageHeader(source, info) && info.PixelCount() > 0)
            return DecodedBytes(source, settings, info.Width, info.Height);
    } catch (...) {
        // A header the probe refuses is the loader's to report.
    }
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(source, error);
    return error ? 0 : static_cast<uint64_t>(size);
}

int RunReport::Count(FileOutcome outcome) const {
    return static_cast<int>(std::count_if(
        results.begin(), results.end(), [&](const FileResult& r) { return r.outcome == outcome; }));
}

int RunReport::ConvertedCount() const {
    return Count(FileOutcome::Converted) + Count(FileOutcome::ConvertedWithWarnings);
}

RunReport CarryOutPlan(RunPlan plan, const ConversionSettings& settings, const RunOptions& options,
                       Prompts& prompts, RunObserver* observer) {
    ApplyPixelLimit(settings);
    RunReport report;
    report.plan = std::move(plan);
    report.results.resize(report.plan.size());
    SerializedPrompts serialized(prompts);
    SharedRun run(options, serialized);
    std::atomic<size_t> next{0};
    const size_t threads = std::min<size_t>(std::max(options.jobs, 1), report.plan.size());
    // One file at a time needs no gate: it is converted whatever its size.
    const bool gated = threads > 1 && options.memoryBudget > 0;
    MemoryGate gate(gated ? options.memoryBudget : 0);
    auto worker = [&] {
        for (size_t i; run.MayStart() && (i = next++) < report.plan.size();) {
            const PlannedFile& planned = report.plan[i];
            const bool converts = planned.action == PlannedAction::NewFile ||
                                  planned.action == PlannedAction::Replaces;
            // The header is read only for a gate that needs it.
            const uint64_t bytes = converts && gated ? ExpectedDecodedBytes(planned, settings) : 0;
            if (!gate.Enter(bytes, run))
                break;
            FileResult result;
            try {
                if (std::string refusal =
                        converts ? EncodeTooLarge(planned, settings, options.memoryBudget) : "";
                    !refusal.empty())
                    result = {FileOutcome::Failed, std::move(refusal), {}};
                else
                    result =
                        ConvertOne(report.plan[i], i, settings, options, run, serialized, observer);
            } catch (...) {
                result = {FileOutcome::Failed, CurrentErrorMessage(), {}};
            }
            if (result.outcome == FileOutcome::Failed)
                run.Failed();
            report.results[i] = std::move(result);
            if (observer != nullptr)
                observer->FileFinished(i, report.results[i]);
            gate.Leave(bytes);
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool)
        thread.join();
    report.abandoned = run.Abandoned();
    report.stopped = run.Stopped();
    return report;
}

std::string SummaryLine(const RunReport& report) {
    std::string line = FormatMessage("Terminé : %d converti(s), %d ignoré(s), %d échec(s)",
                                     report.ConvertedCount(), report.Count(FileOutcome::Skipped),
                                     report.Count(FileOutcome::Failed));
    if (const int notStarted = report.Count(FileOutcome::NotStarted); notStarted > 0)
        line += FormatMessage(", %d non traité(s)", notStarted);
    return line;
}

std::string OutcomeText(const FileResult& result) {
    switch (result.outcome) {
    case FileOutcome::Converted:
        return "converti";
    case FileOutcome::ConvertedWithWarnings:
        return "converti avec avertissement : " + JoinWarnings(result.warnings);
    case FileOutcome::Skipped:
        return "ignoré : " + result.message;
    case FileOutcome::Failed:
        return "échec : " + result.message;
    case FileOutcome::NotStarted:
        return "non traité";
    }
    return {};
}

} // namespace vantile
