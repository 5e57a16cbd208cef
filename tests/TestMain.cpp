#include "convert/StartUp.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vantile::RegisterAllFormats();
    return RUN_ALL_TESTS();
}
