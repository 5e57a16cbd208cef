#include "app/Application.h"

#include <QApplication>

#include <gtest/gtest.h>

// The windows are driven without a screen unless one is asked for.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    vantile::RegisterFormatsForWindow();
    return RUN_ALL_TESTS();
}
