// The selected file as a run would write it with the current settings, worked
// out on a thread of its own: written by the run's own steps into a private
// folder, measured, read back for the screen and removed. Only the latest
// request is answered.
#pragma once

#include "convert/Settings.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

namespace vantile {

struct ResultSample {
    std::filesystem::path source;
    QImage image; // the written file as read back, at most screen-sized
    int width = 0, height = 0;
    int64_t bytes = 0; // the size of the file written
    QString error;     // why there is no result
};

// Converts source with settings into a file of scratchFolder, as a run would,
// and describes what was written. Errors are given in the sample, not thrown.
ResultSample MakeResultSample(const std::filesystem::path& source,
                              const ConversionSettings& settings,
                              const std::filesystem::path& scratchFolder);

class ResultPreview : public QObject {
    Q_OBJECT
public:
    explicit ResultPreview(QObject* parent = nullptr);
    // Waits for the sample being made.
    ~ResultPreview() override;

    // Asks for a sample of source; an earlier request not yet answered is forgotten.
    void Request(const std::filesystem::path& source, const ConversionSettings& settings);
    // Forgets the request being answered: no Ready for it.
    void Cancel();
    bool Busy() const { return worker_.joinable(); }
    const ResultSample& Latest() const { return latest_; }

signals:
    // Latest() holds the sample of the latest request.
    void Ready();

private:
    struct Job {
        std::filesystem::path source;
        ConversionSettings settings;
        unsigned generation = 0;
    };

    void Launch();

    QTemporaryDir scratch_;
    std::thread worker_;
    std::optional<Job> pending_;
    unsigned generation_ = 0;
    ResultSample latest_;
};

} // namespace vantile
