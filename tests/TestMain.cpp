#include "convert/StartUp.h"
#ifdef VANTILE_HAVE_METAFILE
#include "metafile/MetafileModule.h"
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef VANTILE_HAVE_METAFILE
    vantile::metafile::RegisterAllFormats();
#else
    vantile::RegisterAllFormats();
#endif
    return RUN_ALL_TESTS();
}
