// A run plan carried out on threads of its own, so the window stays live while
// files convert. The questions of the run go to the window's prompt service on
// the interface thread and the run waits for their answers; the window hears
// of each file through queued signals. A stop lets the files being converted
// finish and starts no other.
#pragma once

#include "convert/PlanRunner.h"
#include "platform/Prompts.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vantile {

// The prompt service of the interface thread, usable from any thread: a
// question asked elsewhere is shown on the interface thread while the asking
// thread waits. The message pump and the cursor belong to the interface
// thread: from elsewhere they do nothing.
class InterfacePrompts : public Prompts {
public:
    // context lives on the interface thread; questions are queued to it.
    InterfacePrompts(Prompts& inner, QObject* context) : inner_(inner), context_(context) {}

    MsgButton Ask(MsgKind kind, const std::string& text, MsgButton buttons) override;
    void PumpMessages() override;
    void SetBusyCursor(bool busy) override;
    // Releases a thread waiting for an answer (with None) and every later one.
    void Cancel();

private:
    bool OnInterfaceThread() const;

    Prompts& inner_;
    QObject* context_;
    std::mutex lock_;
    std::condition_variable answered_;
    bool cancelled_ = false;
};

class BackgroundRun : public QObject {
    Q_OBJECT
public:
    explicit BackgroundRun(QObject* parent = nullptr);
    // A run still going is stopped and waited for.
    ~BackgroundRun() override;

    // Starts carrying out plan; prompts is the interface thread's service.
    void Start(RunPlan plan, const ConversionSettings& settings, const RunOptions& options,
               Prompts& prompts);
    void RequestStop() { stop_ = true; }
    // The longest side, in device pixels, the preview is shown at: the copies
    // of the run's files are made at most twice that, so the window scales
    // small images only.
    void SetPreviewSide(int side) { previewSide_ = side; }
    bool Running() const { return thread_.joinable(); }
    // The report of the run that ended (valid once Finished was heard).
    const RunReport& Report() const { return report_; }

signals:
    // The started-th file of the run has started (counting from 1).
    void FileStarted(int started, const QString& name);
    // The most recently started file is loaded: a screen copy of it and its size.
    void PreviewReady(const QImage& image, int width, int height);
    void Finished();

private:
    class Observer;

    void Finish();

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> previewSide_{0};
    std::unique_ptr<InterfacePrompts> prompts_;
    std::unique_ptr<Observer> observer_;
    RunReport report_;
};

} // namespace vantile
