#include "cli/CliRun.h"

#include "convert/Conversion.h"
#include "convert/SourceLoading.h"
#include "image/Picture.h"
#include "info/ImageInfo.h"
#include "platform/Errors.h"
#include "platform/Interrupt.h"
#include "platform/Prompts.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vantile::cli {

namespace {

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    return s;
}

// Questions go to the terminal when there is one; the overwrite question
// follows --overwrite, and without a terminal "ask" means no.
class ConsolePrompts : public Prompts {
public:
    ConsolePrompts(Console& console, OverwriteMode mode, std::mutex& lock)
        : console_(console), mode_(mode), lock_(lock) {}

    MsgButton Ask(MsgKind kind, const std::string& text, MsgButton buttons) override {
        const bool overwrite = HasButton(buttons, MsgButton::Abort);
        if (overwrite && mode_ == OverwriteMode::Yes)
            return MsgButton::Yes;
        if (overwrite && mode_ == OverwriteMode::No)
            return MsgButton::No;
        if (buttons == MsgButton::OK)
            return MsgButton::OK; // notices: the caller reports what matters
        std::lock_guard guard(lock_);
        if (!console_.interactiveInput)
            return overwrite ? MsgButton::No : FirstOf(buttons);
        (void)kind;
        for (;;) {
            std::fprintf(console_.err, "%s\n%s ", ForTerminal(text).c_str(),
                         Choices(buttons).c_str());
            std::fflush(console_.err);
            char line[256];
            if (std::fgets(line, sizeof line, console_.in) == nullptr)
                return overwrite ? MsgButton::No : FirstOf(buttons);
            const std::string answer = Trim(line);
            for (MsgButton b : {MsgButton::Yes, MsgButton::No, MsgButton::Abort, MsgButton::OK,
                                MsgButton::Cancel}) {
                if (!HasButton(buttons, b))
                    continue;
                const std::string caption = ButtonCaption(b);
                if (!answer.empty() &&
                    (caption.rfind(answer, 0) == 0 || ToLowerFirst(caption).rfind(answer, 0) == 0))
                    return b;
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
    static std::string ToLowerFirst(std::string s) {
        if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z')
            s[0] = static_cast<char>(s[0] - 'A' + 'a');
        return s;
    }
    // The message boxes break lines with "\n\r"; a terminal wants one "\n".
    static std::string ForTerminal(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i > 0 && text[i - 1] == '\n'))
                out.push_back(text[i]);
        return out;
    }
    static std::string Choices(MsgButton buttons) {
        std::string out(1, '[');
        for (MsgButton b :
             {MsgButton::Yes, MsgButton::No, MsgButton::Abort, MsgButton::OK, MsgButton::Cancel})
            if (HasButton(buttons, b)) {
                if (out.size() > 1)
                    out.push_back('/');
                out.append(ButtonCaption(b));
            }
        out.push_back(']');
        return out;
    }

    Console& console_;
    OverwriteMode mode_;
    std::mutex& lock_;
};

struct FileResult {
    enum State { Pending, Converted, Failed, Abandoned } state = Pending;
    std::string message;
};

// Files whose output names coincide must run in order, one after the other,
// so a parallel run writes the same files as a serial one.
std::vector<std::vector<size_t>> ChainsByOutputName(const Options& options) {
    std::map<std::string, size_t> chainOf;
    std::vector<std::vector<size_t>> chains;
    for (size_t i = 0; i < options.files.size(); ++i) {
        const auto base = options.destination / options.files[i].filename();
        const std::string key = OutputNameFor(base, options.settings).string();
        const auto [it, added] = chainOf.emplace(key, chains.size());
        if (added)
            chains.emplace_back();
        chains[it->second].push_back(i);
    }
    return chains;
}

} // namespace

int RunConversions(const Options& options, Console& console) {
    if (!std::filesystem::is_directory(options.destination)) {
        std::fprintf(console.err,
                     "vantile-cli : Chemin de destination non définit ou invalide : %s\n",
                     options.destination.c_str());
        return 2;
    }
    const auto chains = ChainsByOutputName(options);
    std::vector<FileResult> results(options.files.size());
    std::atomic<size_t> nextChain{0};
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::mutex consoleLock;

    auto worker = [&] {
        ConsolePrompts prompts(console, options.overwrite, consoleLock);
        for (size_t c; !stop && !StopRequested() && (c = nextChain++) < chains.size();) {
            for (size_t index : chains[c]) {
                if (stop || StopRequested())
                    break;
                const auto& file = options.files[index];
                FileResult& result = results[index];
                try {
                    TPicture preview;
                    LoadSourceImage(file, preview);
                    const auto base = options.destination / file.filename();
                    const ConvertOutcome outcome =
                        ConvertImage(options.settings, preview, base, prompts);
                    result.state = outcome == ConvertOutcome::Done ? FileResult::Converted
                                                                   : FileResult::Abandoned;
                    if (outcome == ConvertOutcome::Abandoned)
                        stop = true;
                } catch (const Exception& e) {
                    result = {FileResult::Failed, e.Message()};
                } catch (const std::exception& e) {
                    result = {FileResult::Failed, e.what()};
                }
                const int count = ++done;
                std::lock_guard guard(consoleLock);
                if (result.state == FileResult::Failed) {
                    std::fprintf(console.err, "vantile-cli : %s : %s\n", file.c_str(),
                                 result.message.c_str());
                    if (!options.keepGoing)
                        stop = true;
                } else if (console.progress) {
                    std::fprintf(console.err, "[%d/%zu] %s\n", count, options.files.size(),
                                 file.filename().c_str());
                }
            }
        }
    };
    const int threads = std::min<int>(options.jobs, static_cast<int>(chains.size()));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& thread : pool)
        thread.join();

    int failed = 0, notConverted = 0;
    for (const FileResult& r : results) {
        failed += r.state == FileResult::Failed;
        notConverted += r.state != FileResult::Converted;
    }
    if (options.keepGoing && failed > 0) {
        std::fprintf(console.err, "Échecs (%d) :\n", failed);
        for (size_t i = 0; i < results.size(); ++i)
            if (results[i].state == FileResult::Failed)
                std::fprintf(console.err, "  %s : %s\n", options.files[i].c_str(),
                             results[i].message.c_str());
    }
    if (StopRequested())
        return 130;
    return notConverted == 0 ? 0 : 1;
}

int DescribeFiles(const Options& options, Console& console) {
    int undescribed = 0;
    for (const auto& file : options.files) {
        std::string description;
        try {
            description = DescribeImageFile(file);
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

int Main(const std::vector<std::string>& args, Console& console) {
    Options options;
    try {
        options = ParseOptions(args);
    } catch (const UsageError& e) {
        std::fprintf(console.err, "vantile-cli : %s\n%s", e.message.c_str(),
                     "Essayez « vantile-cli --help ».\n");
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, console.out);
        return 0;
    }
    if (options.version) {
        std::fprintf(console.out, "vantile-cli %s\n", VANTILE_VERSION);
        return 0;
    }
    if (options.describe)
        return DescribeFiles(options, console);
    return RunConversions(options, console);
}

} // namespace vantile::cli
