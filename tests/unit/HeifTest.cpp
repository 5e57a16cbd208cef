// HEIF and AVIF through libheif: small fixtures made by the library's own
// encoder, and two phone photos that must come out upright at full size.
#include "AlphaTestSupport.h"

#include "../support/LoadFailure.h"
#include "../support/SharedFiles.h"
#include "convert/Settings.h"
#include "convert/UprightSource.h"
#include "formats/heif/HeifGraphic.h"
#include "image/Picture.h"
#include "info/ImageInfo.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

TEST(Heif, FixturesLoadWithTheirSizeAndOpacity) {
    struct Fixture {
        const char* name;
        bool alpha;
        const char* description;
    } fixtures[] = {
        {"small.heic", false, "Images HEIF"},
        {"alpha.avif", true, "Images AVIF"},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        TPicture picture;
        picture.LoadFromFile(test::TestData(f.name));
        const TBitmap& image = picture.Bitmap();
        EXPECT_EQ(image.Width(), 13);
        EXPECT_EQ(image.Height(), 7);
        EXPECT_EQ(image.HasAlpha(), f.alpha);
        TInfoImage info;
        ASSERT_TRUE(ProbeImageHeader(test::TestData(f.name), info));
        EXPECT_EQ(info.FormatName, f.description);
        EXPECT_EQ(info.Width, 13);
        EXPECT_EQ(info.Height, 7);
    }
    // The fixture's top-left corner is fully transparent.
    TPicture avif;
    avif.LoadFromFile(test::TestData("alpha.avif"));
    EXPECT_EQ(test::RgbaPixels(avif.Bitmap()).front()[3], 0);
}

TEST(Heif, DamagedFilesAreRefusedWithAMessage) {
    TFileStream whole(test::TestData("small.heic"), FileMode::OpenRead);
    std::vector<uint8_t> bytes = ReadRemaining(whole);
    const std::vector<uint8_t> cut(bytes.begin(),
                                   bytes.begin() + static_cast<long>(bytes.size() / 2));
    const std::vector<uint8_t> boxOnly(bytes.begin(), bytes.begin() + 24);
    for (const auto& data : {cut, boxOnly}) {
        TSpanStream stream(data);
        THEIFGraphic heif;
        const std::string message = test::FailureMessage([&] { heif.LoadFromStream(stream); });
        EXPECT_EQ(message.rfind("Ce n'est pas un fichier HEIF ou AVIF valide (", 0), 0u) << message;
        EXPECT_TRUE(heif.Empty());
    }
}

// The phone stores the picture on its side with a rotation box and an EXIF
// orientation saying the same: applied once, the photo stands upright.
TEST(Heif, PhonePhotosConvertUprightAtFullSize) {
    VANTILE_REQUIRE_SHARED("photos/heic");
    struct Photo {
        const char* name;
        int width, height;
    } photos[] = {{"IMG_5195.HEIC", 2566, 3313}, {"samplefilehub.heif", 640, 426}};
    for (const Photo& p : photos) {
        SCOPED_TRACE(p.name);
        const auto path = test::SharedPath("photos/heic") / p.name;
        for (bool autoOrient : {true, false}) {
            ConversionSettings settings;
            settings.AutoOrient = autoOrient;
            TPicture picture;
            LoadUprightSource(path, picture, settings);
            EXPECT_EQ(picture.Width(), p.width);
            EXPECT_EQ(picture.Height(), p.height);
        }
        const std::string description = DescribeUprightFile(path, true);
        EXPECT_NE(description.find(std::to_string(p.width) + " x " + std::to_string(p.height)),
                  std::string::npos)
            << description;
    }
}

} // namespace
} // namespace vantile
