/*
 * Runs all tests after registering the picture formats, which the tests that load files by
 * extension depend on.
 */
#include "convert/StartUp.h"
#ifdef VANTILE_WITH_METAFILE
#include "metafile/MetafileModule.h"
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef VANTILE_WITH_METAFILE
    vantile::RegisterAllFormats(vantile::metafile::ModuleKinds());
#else
    vantile::RegisterAllFormats();
#endif
    return RUN_ALL_TESTS();
}
