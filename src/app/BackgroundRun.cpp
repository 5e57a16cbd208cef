#include "app/BackgroundRun.h"

#include "app/PreviewImage.h"
#include "image/Bitmap.h"
#include "image/Picture.h"

#include <QFile>
#include <QThread>

#include <algorithm>

#include <sys/resource.h>

namespace vantile {

namespace {

// How much lower than the window's the run's threads are scheduled (on Linux
// the niceness is each thread's own).
constexpr int kRunNiceness = 5;

} // namespace

bool InterfacePrompts::OnInterfaceThread() const {
    return QThread::currentThread() == context_->thread();
}

MsgButton InterfacePrompts::Ask(MsgKind kind, const std::string& text, MsgButton buttons) {
    if (OnInterfaceThread())
        return inner_.Ask(kind, text, buttons);
    // The answer is shared: a cancelled wait leaves it to the queued call.
    struct Pending {
        bool done = false;
        MsgButton answer = MsgButton::None;
    };
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        context_,
        [this, pending, kind, text, buttons] {
            {
                std::lock_guard guard(lock_);
                if (cancelled_)
                    return;
            }
            const MsgButton answer = inner_.Ask(kind, text, buttons);
            std::lock_guard guard(lock_);
            pending->answer = answer;
            pending->done = true;
            answered_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock guard(lock_);
    answered_.wait(guard, [&] { return pending->done || cancelled_; });
    return pending->done ? pending->answer : MsgButton::None;
}

void InterfacePrompts::PumpMessages() {
    if (OnInterfaceThread())
        inner_.PumpMessages();
}

void InterfacePrompts::SetBusyCursor(bool busy) {
    if (OnInterfaceThread())
        inner_.SetBusyCursor(busy);
}

void InterfacePrompts::Cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    answered_.notify_all();
}

// Gives every file a picture of its own, then tells the window which file
// started and, for the most recent one, shows it.
class BackgroundRun::Observer : public RunObserver {
public:
    explicit Observer(BackgroundRun& run) : run_(run) {}

    bool FileStarting(size_t index, const PlannedFile& file) override {
        std::lock_guard guard(lock_);
        const int ordinal = ++started_;
        slots_[index] = ordinal;
        emit run_.FileStarted(ordinal, QFile::decodeName(file.source.filename().c_str()));
        return true;
    }

    void FileLoaded(size_t index, const TBitmap& stored, TOrientation orientation) override {
        {
            std::lock_guard guard(lock_);
            if (slots_[index] != started_)
                return; // a later file started meanwhile: it will be shown instead
        }
        // The copy is made here, by the thread that owns the picture: the
        // window only ever paints an image of its own.
        const int shown = run_.previewSide_.load();
        const int side = shown > 0 ? std::clamp(2 * shown, 256, kPreviewMaxSide) : kPreviewMaxSide;
        const bool swap = SwapsSides(orientation);
        emit run_.PreviewReady(PreviewImageOf(stored, side, orientation),
                               swap ? stored.Height() : stored.Width(),
                               swap ? stored.Width() : stored.Height());
    }

    void FileFinished(size_t index, const FileResult&) override {
        std::lock_guard guard(lock_);
        slots_.erase(index);
    }

private:
    BackgroundRun& run_;
    std::mutex lock_;
    int started_ = 0;
    std::map<size_t, int> slots_; // each file's place among those started
};

BackgroundRun::BackgroundRun(QObject* parent) : QObject(parent) {}

BackgroundRun::~BackgroundRun() {
    stop_ = true;
    if (prompts_)
        prompts_->Cancel();
    if (thread_.joinable())
        thread_.join();
}

void BackgroundRun::Start(RunPlan plan, const ConversionSettings& settings,
                          const RunOptions& options, Prompts& prompts) {
    if (thread_.joinable())
        thread_.join();
    stop_ = false;
    report_ = {};
    prompts_ = std::make_unique<InterfacePrompts>(prompts, this);
    observer_ = std::make_unique<Observer>(*this);
    RunOptions runOptions = options;
    runOptions.stopRequested = [this, outer = options.stopRequested] {
        return stop_.load() || (outer && outer());
    };
    thread_ = std::thread([this, plan = std::move(plan), settings, runOptions]() mutable {
        // The interface thread comes first when the processors are all busy;
        // the run's other threads inherit this from the one that makes them.
        setpriority(PRIO_PROCESS, 0, kRunNiceness);
        RunReport report =
            CarryOutPlan(std::move(plan), settings, runOptions, *prompts_, observer_.get());
        QMetaObject::invokeMethod(
            this,
            [this, report = std::move(report)]() mutable {
                report_ = std::move(report);
                Finish();
            },
            Qt::QueuedConnection);
    });
}

void BackgroundRun::Finish() {
    if (thread_.joinable())
        thread_.join();
    emit Finished();
}

} // namespace vantile
