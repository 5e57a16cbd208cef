#include "metafile/MetafileModule.h"

#include "metafile/Icon.h"
#include "metafile/Metafile.h"

#include <QGuiApplication>

#include <memory>
#include <mutex>

namespace vantile::metafile {

void EnsureGuiApplication() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance() != nullptr)
            return;
        // Qt keeps references to argc and argv for the application's lifetime.
        static int argc = 3;
        static char name[] = "vantile", option[] = "-platform", platform[] = "offscreen";
        static char* argv[] = {name, option, platform, nullptr};
        // Library code prints nothing: Qt's own notices (a missing runtime
        // folder and the like) are dropped in a process that is not a Qt program.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        static const std::unique_ptr<QGuiApplication> application =
            std::make_unique<QGuiApplication>(argc, argv);
    });
}

FormatKinds ModuleKinds() {
    EnsureGuiApplication();
    return FormatKinds{&TMetafile::ClassInfo(), &TIcon::ClassInfo()};
}

} // namespace vantile::metafile
