/*
 * Makes a trial conversion on a worker thread and hands the outcome back to the thread of the
 * ResultPreview object. Request stores a job and Launch starts it when no worker is running; the
 * worker uses its own copies and posts the sample through the event queue. The posted step joins
 * the worker, publishes the sample if its generation is still current, and launches the waiting
 * job. Members are therefore not locked, and Request and Cancel belong on the object's thread.
 */
#include "app/ResultPreview.h"

#include "app/PreviewImage.h"
#include "convert/Conversion.h"
#include "convert/UprightSource.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"
#include "platform/Warnings.h"

#include <new>

namespace vantile {

ResultSample MakeResultSample(const std::filesystem::path& source,
                              const ConversionSettings& settings,
                              const std::filesystem::path& scratchFolder) {
    ResultSample sample;
    sample.source = source;
    if (scratchFolder.empty()) {
        sample.error = QStringLiteral("pas de dossier temporaire");
        return sample;
    }
    const std::filesystem::path output =
        scratchFolder / ("resultat" + ExtensionOf(settings.OutputFormat));
    WarningCollector warnings; // a sample's warnings are not the user's concern
    ApplyPixelLimit(settings);
    try {
        SilentPrompts silent;
        ConvertFile(settings, source, output, silent,
                    [](const std::filesystem::path&) { return WriteDecision::Write; });
        sample.bytes = static_cast<int64_t>(std::filesystem::file_size(output));
        // Read back as written: no turning, no colour conversion.
        ConversionSettings asWritten;
        asWritten.AutoOrient = false;
        TPicture written;
        LoadUprightSource(output, written, asWritten);
        // Another kind of graphic leaves the size at 0 and the image null, with bytes set and no
        // error.
        if (const auto* bitmap = dynamic_cast<const TBitmap*>(written.Graphic())) {
            sample.width = bitmap->Width();
            sample.height = bitmap->Height();
            sample.image = PreviewImageOf(*bitmap, kPreviewMaxSide);
        }
    } catch (...) {
        sample.error = QString::fromStdString(CurrentErrorMessage());
    }
    std::error_code ignored;
    // Runs after a failure too, so a partly written file does not stay behind; a failed removal is
    // ignored.
    std::filesystem::remove(output, ignored);
    return sample;
}

ResultPreview::ResultPreview(QObject* parent) : QObject(parent) {}

ResultPreview::~ResultPreview() {
    if (worker_.joinable())
        worker_.join();
}

void ResultPreview::Request(const std::filesystem::path& source,
                            const ConversionSettings& settings) {
    // A waiting job is replaced, not queued. With requests 1, 2 and 3 made while 1 is running, 2
    // is never converted, 1 is dropped on arrival because 1 != 3, and then 3 is launched.
    pending_ = Job{source, settings, ++generation_};
    if (!worker_.joinable())
        Launch();
}

void ResultPreview::Cancel() {
    // A running conversion is not interrupted: its number no longer matches, so its sample is
    // discarded, and Busy() stays true until then.
    ++generation_;
    pending_.reset();
}

void ResultPreview::Launch() {
    const Job job = std::move(*pending_);
    pending_.reset();
    const std::filesystem::path scratch = scratch_.isValid()
                                              ? std::filesystem::path(scratch_.path().toStdString())
                                              : std::filesystem::path();
    worker_ = std::thread([this, job, scratch] {
        ResultSample sample = MakeResultSample(job.source, job.settings, scratch);
        QMetaObject::invokeMethod(
            this,
            [this, sample = std::move(sample), generation = job.generation]() mutable {
                // Joined before anything else: Launch assigns to worker_, and assigning over a
                // joinable std::thread ends the program.
                worker_.join();
                if (generation == generation_) {
                    latest_ = std::move(sample);
                    emit Ready();
                }
                if (pending_)
                    Launch();
            },
            Qt::QueuedConnection);
    });
}

} // namespace vantile
