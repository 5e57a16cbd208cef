#include "cli/CliRun.h"

#include "convert/Batch.h"
#include "convert/PlanRunner.h"
#include "convert/Presets.h"
#include "convert/RunPlan.h"
#include "convert/UprightSource.h"
#include "platform/Errors.h"
#include "platform/Interrupt.h"
#include "platform/Prompts.h"

#include <cctype>
#include <cerrno>
#include <mutex>
#include <string>

namespace vantile::cli {

namespace {

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The key that answers with each button at the terminal: one letter each, so
// that no answer is the beginning of another.
struct ButtonKey {
    MsgButton button;
    char key;
};
constexpr ButtonKey kButtonKeys[] = {
    {MsgButton::Yes, 'o'},     {MsgButton::No, 'n'},    {MsgButton::YesToAll, 't'},
    {MsgButton::NoToAll, 'r'}, {MsgButton::Abort, 'a'}, {MsgButton::OK, 'k'},
    {MsgButton::Cancel, 'c'},
};

// Questions are asked on the terminal itself; without one nobody can answer,
// and the run takes that as no answer (an existing file is kept).
class ConsolePrompts : public Prompts {
public:
    explicit ConsolePrompts(Console& console) : console_(console) {}

    MsgButton Ask(MsgKind, const std::string& text, MsgButton buttons) override {
        if (buttons == MsgButton::OK)
            return MsgButton::OK; // notices: the report tells what matters
        // Without a terminal the overwrite question has no answer (the file is
        // kept); any other question takes its first choice, as it always has.
        if (!console_.interactiveInput)
            return HasButton(buttons, MsgButton::Abort) ? MsgButton::None : FirstOf(buttons);
        std::FILE* question = console_.question != nullptr ? console_.question : console_.err;
        for (;;) {
            std::fprintf(question, "%s\n%s ", ForTerminal(text).c_str(), Choices(buttons).c_str());
            std::fflush(question);
            char line[256];
            if (std::fgets(line, sizeof line, console_.in) == nullptr)
                return MsgButton::None;
            const std::string answer = Lower(Trim(line));
            for (const ButtonKey& k : kButtonKeys) {
                if (!HasButton(buttons, k.button))
                    continue;
                if (answer == std::string(1, k.key) || answer == Lower(ButtonCaption(k.button)))
                    return k.button;
            }
        }
    }
    void PumpMessages() override {}
    void SetBusyCursor(bool) override {}

private:
    static MsgButton FirstOf(MsgButton buttons) {
        for (MsgButton b : {MsgButton::Yes, MsgButton::OK, MsgButton::No, MsgButton::Abort})
            if (HasButton(buttons, b))
                return b;
        return MsgButton::None;
    }
    // The message boxes break lines with "\n\r"; a terminal wants one "\n".
    static std::string ForTerminal(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i > 0 && text[i - 1] == '\n'))
                out.push_back(text[i]);
        return out;
    }
    // "Oui (o), Non (n), Abandon (a) ?"
    static std::string Choices(MsgButton buttons) {
        std::string out;
        for (const ButtonKey& k : kButtonKeys) {
            if (!HasButton(buttons, k.button))
                continue;
            if (!out.empty())
                out.append(", ");
            out.append(ButtonCaption(k.button)).append(" (").append(1, k.key).append(")");
        }
        out.append(" ?");
        return out;
    }

    Console& console_;
};

// Shows "[k/N] name" as files finish, when standard error is a terminal.
class ProgressObserver : public RunObserver {
public:
    ProgressObserver(Console& console, size_t total) : console_(console), total_(total) {}
    void FileFinished(size_t index, const FileResult& result) override {
        std::lock_guard guard(lock_);
        ++done_;
        if (console_.progress && result.outcome != FileOutcome::NotStarted)
            std::fprintf(console_.err, "[%zu/%zu] %s\n", done_, total_,
                         names_.empty() ? "" : names_[index].c_str());
    }
    std::vector<std::string> names_;

private:
    Console& console_;
    size_t total_;
    size_t done_ = 0;
    std::mutex lock_;
};

// A line longer than any path could be is not a list of paths: reading stops
// there rather than filling memory.
constexpr size_t kLongestListLine = 64 * 1024;

// One path a line, as find prints them; empty lines are passed over and a
// carriage return before the line break is dropped. Empty when the list was
// read whole, else what went wrong.
std::string ReadFileList(std::FILE* in, std::vector<std::filesystem::path>& files) {
    std::string line;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c != '\n') {
            if (line.size() == kLongestListLine)
                return "ligne trop longue pour un chemin";
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            files.emplace_back(line);
        line.clear();
    }
    if (std::ferror(in))
        return SystemErrorCause(errno);
    if (!line.empty())
        files.emplace_back(line);
    return {};
}

// Adds the files of --files-from to the options; false, once told, when the
// list cannot be read.
bool AddListedFiles(Options& options, Console& console) {
    if (options.filesFrom.empty())
        return true;
    const bool standardInput = options.filesFrom == "-";
    std::FILE* in = standardInput ? console.list : std::fopen(options.filesFrom.c_str(), "rb");
    std::string problem = in == nullptr ? SystemErrorCause(errno) : ReadFileList(in, options.files);
    if (in != nullptr && !standardInput)
        std::fclose(in);
    if (problem.empty())
        return true;
    std::fprintf(console.err, "vantile-cli : impossible de lire la liste de fichiers %s : %s\n",
                 options.filesFrom.c_str(), problem.c_str());
    return false;
}

// The destination exists, or is made with --mkdir (not by a dry run, which
// writes nothing); false, once told, otherwise.
bool DestinationReady(const Options& options, Console& console) {
    std::error_code error;
    if (std::filesystem::is_directory(options.destination, error))
        return true;
    if (options.makeDestination && options.dryRun)
        return true;
    if (options.makeDestination) {
        std::filesystem::create_directories(options.destination, error);
        if (!error)
            return true;
        std::fprintf(console.err, "vantile-cli : %s\n",
                     FormatMessage(msg::CannotCreateFolderBecause, options.destination.c_str(),
                                   SystemErrorCause(error.value()).c_str())
                         .c_str());
        return false;
    }
    std::fprintf(console.err, "vantile-cli : Chemin de destination non définit ou invalide : %s\n",
                 options.destination.c_str());
    return false;
}

OverwritePolicy PolicyOf(OverwriteMode mode) {
    switch (mode) {
    case OverwriteMode::Yes:
        return OverwritePolicy::Yes;
    case OverwriteMode::No:
        return OverwritePolicy::No;
    case OverwriteMode::Ask:
        break;
    }
    return OverwritePolicy::Ask;
}

} // namespace

int RunConversions(const Options& options, Console& console) {
    if (!DestinationReady(options, console))
        return 2;
    ConversionSettings settings = options.settings;
    settings.DestinationFolder = WithTrailingSeparator(options.destination);
    settings.DestinationChosen = true;
    RunPlan plan;
    try {
        plan = MakeRunPlan(settings, options.files);
    } catch (const Exception& e) {
        std::fprintf(console.err, "vantile-cli : %s\n", e.Message().c_str());
        return 2;
    }
    if (options.dryRun) {
        for (const PlannedFile& file : plan)
            std::fprintf(console.out, "%s -> %s : %s\n", file.source.c_str(), file.output.c_str(),
                         PlannedActionText(file).c_str());
        return 0;
    }
    ConsolePrompts prompts(console);
    ProgressObserver progress(console, plan.size());
    for (const PlannedFile& file : plan)
        progress.names_.push_back(file.source.filename().string());
    RunOptions run;
    run.jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
    run.memoryBudget =
        options.memoryBudgetMiB > 0 ? options.memoryBudgetMiB << 20 : DefaultMemoryBudget();
    run.keepGoing = options.keepGoing;
    run.strict = options.strict;
    run.overwrite = PolicyOf(options.overwrite);
    run.stopRequested = StopRequested;
    const RunReport report = CarryOutPlan(std::move(plan), settings, run, prompts, &progress);

    std::fprintf(console.err, "%s\n", SummaryLine(report).c_str());
    for (size_t i = 0; i < report.results.size(); ++i)
        if (report.results[i].outcome != FileOutcome::Converted)
            std::fprintf(console.err, "  %s : %s\n", report.plan[i].source.c_str(),
                         OutcomeText(report.results[i]).c_str());
    if (report.stopped)
        return 130;
    const bool clean =
        report.Count(FileOutcome::Failed) == 0 && report.Count(FileOutcome::NotStarted) == 0;
    return clean ? 0 : 1;
}

int DescribeFiles(const Options& options, Console& console) {
    int undescribed = 0;
    for (const auto& file : options.files) {
        std::string description;
        try {
            description = DescribeUprightFile(file, options.settings.AutoOrient);
        } catch (const std::exception& e) {
            std::fprintf(console.err, "vantile-cli : %s : %s\n", file.c_str(), e.what());
            ++undescribed;
            continue;
        }
        if (description.empty()) {
            std::fprintf(console.err,
                         "vantile-cli : %s : pas de description (format non décrit ou en-tête "
                         "non reconnu)\n",
                         file.c_str());
            ++undescribed;
            continue;
        }
        // The description breaks its two lines with "\n\r"; each goes on its own
        // indented line under the file name.
        const size_t lineBreak = description.find("\n\r");
        std::fprintf(console.out, "%s\n  %s\n  %s\n", file.c_str(),
                     description.substr(0, lineBreak).c_str(),
                     description.substr(lineBreak + 2).c_str());
    }
    return undescribed == 0 ? 0 : 1;
}

namespace {

// Keeps the settings of the command line as a preset.
int SaveSettings(const Options& options, Console& console) {
    try {
        SavePreset(options.savePreset, options.settings);
    } catch (const Exception& e) {
        std::fprintf(console.err, "vantile-cli : %s\n", e.Message().c_str());
        return 1;
    }
    std::fprintf(console.err, "préréglage « %s » enregistré\n", options.savePreset.c_str());
    return 0;
}

} // namespace

int Main(const std::vector<std::string>& args, Console& console) {
    Options options;
    try {
        options = ParseOptions(args);
    } catch (const UsageError& e) {
        std::fprintf(console.err, "vantile-cli : %s\n%s", e.message.c_str(),
                     "Essayez « vantile-cli --help ».\n");
        return 2;
    }
    ApplyPixelLimit(options.settings);
    if (options.help) {
        std::fputs(UsageText().c_str(), console.out);
        return 0;
    }
    if (options.version) {
        std::fprintf(console.out, "vantile-cli %s\n", VANTILE_VERSION);
        return 0;
    }
    if (options.listPresets) {
        for (const std::string& name : PresetNames())
            std::fprintf(console.out, "%s\n", name.c_str());
        return 0;
    }
    if (!options.savePreset.empty())
        return SaveSettings(options, console);
    if (!AddListedFiles(options, console))
        return 2;
    if (options.describe)
        return DescribeFiles(options, console);
    return RunConversions(options, console);
}

} // namespace vantile::cli
