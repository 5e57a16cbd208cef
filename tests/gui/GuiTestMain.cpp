#include "app/Application.h"
#include "support/TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

// The windows are driven without a screen unless one is asked for.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The windows keep their state and presets in a folder of their own, never
    // in the user's.
    const vantile::test::TempDir config("vantile-gui-config");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.Path().string()));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    vantile::RegisterFormatsForWindow();
    return RUN_ALL_TESTS();
}
