// Colour profiles: photos converted to sRGB, kept or set aside as the settings
// say; CMYK and YCCK JPEGs made colours; CIELab read as D50 Lab; profiles read
// from TIFF and Photoshop files. LittleCMS's own tools (jpgicc, tificc) are the
// independent conversions the results are held to.
#include "colour/ColorProfile.h"
#include "convert/Conversion.h"
#include "convert/Settings.h"
#include "convert/SourceColors.h"
#include "convert/SourceLoading.h"
#include "convert/UprightSource.h"
#include "formats/FormatTable.h"
#include "formats/jpeg/JpegImage.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/PixelRows.h"
#include "info/ImageDescription.h"
#include "platform/Errors.h"
#include "platform/ScriptedPrompts.h"
#include "platform/Stream.h"
#include "platform/Warnings.h"
#include "support/ConvertNamed.h"
#include "support/Profiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

using namespace vantile;
using vantile::test::TempDir;
using Bytes = std::vector<uint8_t>;

namespace {

// --- profiles made with LittleCMS ---------------------------------------------

using vantile::test::Saved;
using vantile::test::WideGamutProfile;

// Grey of gamma 1 (linear light): mid greys come out much lighter in sRGB.
Bytes LinearGreyProfile() {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    // The curve is freed only after Saved has produced the bytes, since the profile is built from
    // it. cmsD50_xyY() points to a constant inside LittleCMS and isn't freed.
    const Bytes bytes = Saved(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    return bytes;
}

// The plain formula of the inks, each 0..255 with 0 for no ink: red, green, blue.
std::array<uint8_t, 3> PlainColour(const std::array<uint8_t, 4>& inks) {
    std::array<uint8_t, 3> rgb;
    // The loop multiplies the light left by the ink with the light left by black, divides by 255
    // and rounds to nearest; the doubled terms do this in whole numbers. Ink 40 with black 30
    // gives (2 * 215 * 225 + 255) / 510 = 190.
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<uint8_t>((2 * (255 - inks[c]) * (255 - inks[3]) + 255) / 510);
    return rgb;
}

// A small CMYK printing space: a 2-point table whose corners are the plain
// colours, but whose black ink only reaches L* 25, so it is told apart from
// the plain formula.
Bytes CmykProfile() {
    // Builds the profile tag by tag from an empty one. Only the device-to-Lab direction is
    // written, which is the one needed to read inks; the profile can't serve as a conversion
    // target.
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // The corner colours are worked out as sRGB and stored as 16-bit Lab, because the profile's
    // connection space is declared as Lab above. The table therefore has to be filled before the
    // pipeline can be assembled.
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsUInt16Number table[16 * 3];
    for (int corner = 0; corner < 16; ++corner) { // the first ink varies slowest
        std::array<uint8_t, 4> inks;
        // Bit 3 of the corner number is the first ink and bit 0 is black, so corner 8 is cyan
        // alone and corner 1 black alone. Another bit order would attach the colours to the wrong
        // inks.
        for (int i = 0; i < 4; ++i)
            inks[i] = (corner >> (3 - i) & 1) ? 255 : 0;
        // Full black counts as 190 here, so black alone gives grey (2 * 255 * 65 + 255) / 510 = 65
        // instead of 0. This gap is what lets a test see whether the profile or the plain formula
        // was used.
        inks[3] = inks[3] ? 190 : 0;
        const std::array<uint8_t, 3> rgb = PlainColour(inks);
        cmsDoTransform(toLab, rgb.data(), &table[3 * corner], 1);
    }
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // LittleCMS saves a table between two sets of curves (identity here).
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    // Two grid points for each of 4 inputs and 3 outputs take 2^4 * 3 = 48 numbers, the size of
    // the table above. Inks between the corners are interpolated.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 4, 3, table));
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    // The profile keeps its own copy of a written tag, so this pipeline is still the caller's to
    // free. The stages belong to the pipeline and go with it.
    cmsPipelineFree(pipeline);
    return Saved(profile);
}

// --- files --------------------------------------------------------------------

struct JpegFixture {
    int width = 16, height = 16;
    J_COLOR_SPACE given = JCS_RGB;    // JCS_RGB or JCS_CMYK samples
    J_COLOR_SPACE stored = JCS_YCbCr; // JCS_YCbCr, JCS_CMYK or JCS_YCCK
    // Only decides whether the marker is written. EncodeJpeg does not invert anything, so a caller
    // wanting inverted inks must supply them that way in samples.
    bool adobeMarker = false;
    // Must hold width * height pixels of 3 components, or 4 when given is JCS_CMYK; EncodeJpeg
    // reads that many without checking.
    Bytes samples; // rows top first, the components of a pixel together
    // Leave empty to write a file without a profile.
    Bytes profile;
};

// Written by libjpeg at quality 100 without subsampling, so that flat 8 x 8
// blocks come back as they went in.
Bytes EncodeJpeg(const JpegFixture& fixture) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // With the standard error handler a libjpeg error ends the whole test process, so no failure
    // is returned from here.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(fixture.width);
    cinfo.image_height = static_cast<JDIMENSION>(fixture.height);
    cinfo.input_components = fixture.given == JCS_CMYK ? 4 : 3;
    cinfo.in_color_space = fixture.given;
    // The defaults depend on in_color_space, so it has to be set first. The calls that follow
    // override parts of these defaults and must stay behind it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, fixture.stored);
    // Choosing YCbCr sets the first component to 2 x 2 sampling, which would halve the colour
    // resolution. The factors are put back to 1 after the colour space is set, or they would be
    // overwritten.
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_set_quality(&cinfo, 100, TRUE);
    // jpeg_set_colorspace switches this flag on by itself for CMYK and YCCK, so the fixture's
    // choice has to be applied after it. Without this line the plain CMYK file would carry the
    // marker too.
    cinfo.write_Adobe_marker = fixture.adobeMarker ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts the profile only between the start of compression and the first row of
    // pixels. A large profile is split over several markers by the library.
    if (!fixture.profile.empty())
        jpeg_write_icc_profile(&cinfo, fixture.profile.data(),
                               static_cast<unsigned int>(fixture.profile.size()));
    const size_t rowBytes = static_cast<size_t>(fixture.width) * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, although the compressor only reads the samples.
        // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(&fixture.samples[cinfo.next_scanline * rowBytes]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied before the buffer is freed. libjpeg allocated it with malloc and
    // jpeg_destroy_compress does not release it, hence std::free here.
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and an external tool can read it straight away. An existing file is replaced, which lets
    // loops reuse one name.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A smooth sweep of saturated and mid colours, red across, green down.
Bytes Sweep(int width, int height) {
    Bytes rgb;
    // Width and height must be at least 2, as each is reduced by one and used as a divisor. Blue
    // falls from 200 at the left to 50 at the right, so red and blue move against each other.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rgb.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
            rgb.push_back(static_cast<uint8_t>(y * 255 / (height - 1)));
            rgb.push_back(static_cast<uint8_t>(200 - x * 150 / (width - 1)));
        }
    return rgb;
}

// The picture as red, green, blue bytes, top row first.
Bytes Rgb(const TBitmap& image) {
    Bytes rgb(static_cast<size_t>(image.Width()) * image.Height() * 3);
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = &rgb[static_cast<size_t>(y) * image.Width() * 3];
        ReadRowBGR(image, y, 0, image.Width(), row);
        // The rows are read as blue, green, red; swapping the outer two bytes of each pixel gives
        // the order used by Sweep and PlainBlocks.
        for (int x = 0; x < image.Width(); ++x)
            std::swap(row[3 * x], row[3 * x + 2]);
    }
    return rgb;
}

int MaxDifference(const Bytes& a, const Bytes& b) {
    // A size mismatch fails the test but does not stop it, and the comparison goes on over the
    // common length. An ASSERT can't be used here because the function returns a value.
    EXPECT_EQ(a.size(), b.size());
    int most = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

// Gives the pixels without the step that applies an RGB photo's profile, so tests use it for the
// colours as stored. The first test below holds it equal to an unmanaged LoadedUpright.
TBitmap Loaded(const std::filesystem::path& path, bool colorManagement = true) {
    TPicture picture;
    LoadSourceImage(path, picture, colorManagement);
    return picture.Bitmap();
}

// Goes through the loading step that applies the settings, so this is where a photo's profile is
// converted, kept or dropped. Warnings raised on the way reach a WarningCollector only if the
// caller has one.
TBitmap LoadedUpright(const std::filesystem::path& path, const ConversionSettings& settings) {
    TPicture picture;
    LoadUprightSource(path, picture, settings);
    return picture.Bitmap();
}

bool HasTool(const char* name) {
    // The shell's own lookup is used, and its output is discarded so that only the exit status
    // counts.
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would leave the test running. It belongs at the top of a test body, before any files are made.
#define REQUIRE_TOOL(name)                                                                         \
    if (!HasTool(name))                                                                            \
    GTEST_SKIP() << name << " (Debian's liblcms2-utils) is not installed"

bool RunTool(const std::string& command) {
    // The command goes to the shell as it is, with its output hidden, so paths containing spaces
    // would be split. A missing tool and a tool that fails both give false.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

// --- profiles of RGB and grey photos -------------------------------------------

TEST(ColorManagement, AWideGamutPhotoConvertsAsJpgiccDoes) {
    REQUIRE_TOOL("jpgicc");
    TempDir dir;
    const Bytes stored = Sweep(64, 48);
    WriteFile(
        dir / "wide.jpg",
        EncodeJpeg({.width = 64, .height = 48, .samples = stored, .profile = WideGamutProfile()}));
    // -t1 asks for the relative colorimetric intent, and jpgicc writes sRGB when no output profile
    // is named. The result is again a JPEG, so the comparison below allows a difference of 2.
    ASSERT_TRUE(RunTool("jpgicc -t1 -q100 " + (dir / "wide.jpg").string() + " " +
                        (dir / "jpgicc.jpg").string()));
    const Bytes ours = Rgb(LoadedUpright(dir / "wide.jpg", ConversionSettings{}));
    EXPECT_LE(MaxDifference(ours, Rgb(Loaded(dir / "jpgicc.jpg", false))), 2);
    // The profile matters: the stored pixels are far from the converted ones.
    EXPECT_GT(MaxDifference(ours, Rgb(Loaded(dir / "wide.jpg"))), 40);
    // With management off nothing is converted, so the pixels must match exactly instead of within
    // a tolerance.
    ConversionSettings unmanaged;
    unmanaged.ColorManagement = false;
    EXPECT_EQ(Rgb(LoadedUpright(dir / "wide.jpg", unmanaged)), Rgb(Loaded(dir / "wide.jpg")));
}

namespace {

// The cases are filled in by position, so a field added or moved here shifts the values of the
// whole table.
struct ProfileCase {
    const char* name;
    ConversionSettings settings;
    Bytes profile;
    bool greyPalette = false; // else two 24-bit pixels
    // Passed on to ManageSourceColors to say that the pixels were already made from inks. A CMYK
    // profile then goes without a mismatch warning, whereas the same profile on ordinary colours
    // gets one.
    bool fromInks = false;
    bool pixelsChange = false;
    // Whether the metadata still holds the profile afterwards. Pixels that change must lose it, or
    // a later reader would apply it a second time.
    bool profileStays = false;
    std::string warning; // "" for none
};

ConversionSettings With(bool colorManagement, bool keepProfile, OutputFormat format) {
    ConversionSettings s;
    s.ColorManagement = colorManagement;
    s.KeepProfile = keepProfile;
    s.OutputFormat = format;
    return s;
}

// The wide-gamut profile with every entry of its tag table overwritten:
// LittleCMS opens it but cannot convert from it.
Bytes DamagedTags() {
    Bytes bytes = WideGamutProfile();
    // An ICC profile holds its tag count as a big-endian number in bytes 128 to 131, of which the
    // low half is read here. Entries of 12 bytes start at 132, so 10 tags would fill bytes 132 to
    // 251. The header and the count stay intact.
    const size_t tags = size_t{bytes[130]} << 8 | bytes[131];
    std::fill(bytes.begin() + 132, bytes.begin() + 132 + 12 * tags, uint8_t{0xFF});
    return bytes;
}

TBitmap SourcePixels(bool greyPalette) {
    if (greyPalette) {
        TBitmap grey(2, 1, TPixelFormat::pf8bit);
        std::vector<TRGB> palette;
        // Entry i is grey i, so an index is also its brightness and the stored pixels can be read
        // as grey samples.
        for (int i = 0; i < 256; ++i)
            palette.push_back(TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
        grey.SetPalette(palette);
        // Mid greys are needed to show a conversion: black and white would come out of the linear
        // grey profile unchanged.
        grey.ScanLine(0)[0] = 60;
        grey.ScanLine(0)[1] = 128;
        return grey;
    }
    TBitmap rgb(2, 1, TPixelFormat::pf24bit);
    // Two pixels in blue, green, red order: red 200, green 30, blue 40, then red 10, green 220,
    // blue 90.
    const uint8_t bgr[6] = {40, 30, 200, 90, 220, 10};
    std::copy(bgr, bgr + 6, rgb.ScanLine(0));
    return rgb;
}

} // namespace

TEST(ColorManagement, TheSettingsConvertKeepOrSetAsideTheProfile) {
    const Bytes wide = WideGamutProfile();
    const std::string unreadable = kProfileUnreadable;
    // Keeping needs three things at once: management on, KeepProfile on and a format that can
    // carry a profile. With management off the pixels are never touched and a damaged profile
    // draws no warning. With it on, a profile that is unreadable or of the wrong colour kind is
    // dropped with a warning, even when keeping was asked for.
    const ProfileCase cases[] = {
        {"converted", {}, wide, false, false, true, false, ""},
        {"grey palette converted", {}, LinearGreyProfile(), true, false, true, false, ""},
        {"unmanaged: as stored", With(false, false, OutputFormat::Bmp), wide, false, false, false,
         true, ""},
        {"kept for JPEG", With(true, true, OutputFormat::Jpeg), wide, false, false, false, true,
         ""},
        {"kept for TIFF", With(true, true, OutputFormat::Tif), wide, false, false, false, true, ""},
        {"BMP carries none: converted", With(true, true, OutputFormat::Bmp), wide, false, false,
         true, false, ""},
        {"BMP, unmanaged", With(false, true, OutputFormat::Bmp), wide, false, false, false, false,
         ""},
        {"cut short",
         {},
         Bytes(wide.begin(), wide.begin() + 100),
         false,
         false,
         false,
         false,
         unreadable},
        {"damaged tags", {}, DamagedTags(), false, false, false, false, unreadable},
        {"damaged, unmanaged: untouched as before", With(false, false, OutputFormat::Bmp),
         DamagedTags(), false, false, false, true, ""},
        {"CMYK on colours",
         {},
         CmykProfile(),
         false,
         false,
         false,
         false,
         FormatMessage(kProfileMismatch, "CMJN")},
        {"grey on colours",
         {},
         LinearGreyProfile(),
         false,
         false,
         false,
         false,
         FormatMessage(kProfileMismatch, "en niveaux de gris")},
        {"grey on colours, kept", With(true, true, OutputFormat::Jpeg), LinearGreyProfile(), false,
         false, false, false, FormatMessage(kProfileMismatch, "en niveaux de gris")},
        {"CMYK inks already made colours", {}, CmykProfile(), false, true, false, false, ""},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap pixels = SourcePixels(c.greyPalette);
        // ManageSourceColors works on the bitmap in place, so the comparison needs a copy taken
        // beforehand.
        const Bytes before = Rgb(pixels);
        TPhotoMetadata metadata;
        metadata.IccProfile = c.profile;
        // Made anew for each case, so warnings from an earlier one can't satisfy or spoil this
        // check.
        WarningCollector warnings;
        ManageSourceColors(pixels, metadata, c.settings, c.fromInks);
        EXPECT_EQ(Rgb(pixels) != before, c.pixelsChange);
        EXPECT_EQ(metadata.IccProfile.empty(), !c.profileStays);
        // The whole list is compared, so a repeated or an extra warning fails as well as a missing
        // one.
        EXPECT_EQ(warnings.Warnings(),
                  c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning});
    }
}

TEST(ColorManagement, KeepProfileEmbedsTheProfileWholeInJpegAndTiffOutputs) {
    TempDir dir;
    const Bytes profile = WideGamutProfile();
    const Bytes stored = Sweep(24, 16);
    WriteFile(dir / "photo.jpg",
              EncodeJpeg({.width = 24, .height = 16, .samples = stored, .profile = profile}));
    // Two references are taken from the same JPEG: its pixels untouched, for outputs that keep the
    // profile, and its pixels in sRGB, for those that can't.
    const Bytes asStored = Rgb(Loaded(dir / "photo.jpg"));
    ConversionSettings managed;
    const Bytes converted = Rgb(LoadedUpright(dir / "photo.jpg", managed));

    const auto convert = [&](OutputFormat format, bool keep) {
        ConversionSettings settings;
        settings.OutputFormat = format;
        settings.KeepProfile = keep;
        // The source is loaded again for each output, because loading already depends on the
        // format and on KeepProfile. A picture loaded for BMP would have lost its profile before
        // JPEG could embed it.
        TPicture source;
        LoadUprightSource(dir / "photo.jpg", source, settings);
        // JPEG and TIFF are each written twice under one name, so a Yes is ready for a question
        // about the existing file.
        ScriptedPrompts prompts{MsgButton::Yes};
        test::ConvertNamed(settings, source, dir / "out" / "photo.jpg", prompts);
        return dir / "out" / ("photo" + ExtensionOf(format));
    };
    std::filesystem::create_directory(dir / "out");
    const auto jpeg = convert(OutputFormat::Jpeg, true);
    // Read before the later run without keeping replaces the same file; the order of these calls
    // matters.
    EXPECT_EQ(ReadPhotoMetadata(jpeg).IccProfile, profile);
    const auto tiff = convert(OutputFormat::Tif, true);
    EXPECT_EQ(ReadPhotoMetadata(tiff).IccProfile, profile);
    // TIFF is compared exactly, while the JPEG's pixels are left out because encoding them again
    // alters them slightly. Management is off so that the embedded profile plays no part in
    // reading.
    EXPECT_EQ(Rgb(Loaded(tiff, false)), asStored);
    // Formats without profiles get the colours converted, and without
    // --keep-profile no output carries one.
    EXPECT_EQ(Rgb(Loaded(convert(OutputFormat::Bmp, true))), converted);
    EXPECT_TRUE(ReadPhotoMetadata(convert(OutputFormat::Jpeg, false)).IccProfile.empty());
    EXPECT_TRUE(ReadPhotoMetadata(convert(OutputFormat::Tif, false)).IccProfile.empty());
}

TEST(ColorManagement, ADamagedProfileWarnsAndThePhotoStillConverts) {
    TempDir dir;
    const Bytes stored = Sweep(16, 16);
    WriteFile(dir / "damaged.jpg", EncodeJpeg({.samples = stored, .profile = DamagedTags()}));
    // The collector lives across both loading and converting, so the check at the end also shows
    // that the problem is reported once and not again by the second step.
    WarningCollector warnings;
    TPicture source;
    LoadUprightSource(dir / "damaged.jpg", source, ConversionSettings{});
    // No answers are scripted, as the conversion is expected to run without a question.
    ScriptedPrompts prompts;
    EXPECT_EQ(test::ConvertNamed(ConversionSettings{}, source, dir / "damaged.jpg", prompts),
              ConvertOutcome::Done);
    EXPECT_EQ(Rgb(Loaded(dir / "damaged.bmp")), Rgb(Loaded(dir / "damaged.jpg")));
    EXPECT_EQ(warnings.Warnings(), std::vector<std::string>{kProfileUnreadable});
}

// --- CMYK and YCCK JPEGs -------------------------------------------------------

namespace {

// Four flat 8 x 8 blocks of inks: none, cyan, a brown, a dark grey.
constexpr std::array<std::array<uint8_t, 4>, 4> kBlockInks = {
    {{0, 0, 0, 0}, {255, 0, 0, 0}, {40, 160, 220, 30}, {0, 0, 0, 200}}};

Bytes InkBlocks(bool inverted) {
    Bytes samples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (uint8_t ink : kBlockInks[(y / 8) * 2 + x / 8])
                samples.push_back(inverted ? static_cast<uint8_t>(255 - ink) : ink);
    return samples;
}

Bytes PlainBlocks() {
    // The expected picture for InkBlocks, using the same block numbering; the two must change
    // together. The brown comes out as 190, 84, 31 and the dark grey as 55, 55, 55.
    Bytes rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (uint8_t c : PlainColour(kBlockInks[(y / 8) * 2 + x / 8]))
                rgb.push_back(c);
    return rgb;
}

struct InksCase {
    const char* name;
    J_COLOR_SPACE stored;
    bool adobe; // Adobe's programs store inks inverted and say so with their marker
};

// The last CMYK test picks entry 1 by its index, so the order matters. YCCK appears only with the
// marker, because that marker is how a decoder tells it from plain CMYK.
constexpr InksCase kInkFiles[] = {
    {"CMYK", JCS_CMYK, false},
    {"Adobe CMYK", JCS_CMYK, true},
    {"YCCK", JCS_YCCK, true},
};

Bytes InksJpeg(const InksCase& c, const Bytes& profile = {}) {
    // The samples are handed over as CMYK even for YCCK; libjpeg does that conversion while
    // compressing. The inversion follows the marker, so both flags come from one field.
    return EncodeJpeg({.given = JCS_CMYK,
                       .stored = c.stored,
                       .adobeMarker = c.adobe,
                       .samples = InkBlocks(c.adobe),
                       .profile = profile});
}

} // namespace

TEST(CmykJpeg, InksWithoutAProfileBecomeThePlainColours) {
    TempDir dir;
    for (const InksCase& c : kInkFiles) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "inks.jpg", InksJpeg(c));
        EXPECT_LE(MaxDifference(Rgb(Loaded(dir / "inks.jpg")), PlainBlocks()), 2);
        // The header probe describes it, and no decoding option refuses it.
        EXPECT_NE(LireEntete1::DescribeImageFile(dir / "inks.jpg"), "");
        TJPEGImage jpeg;
        jpeg.LoadFromFile(dir / "inks.jpg");
        EXPECT_TRUE(jpeg.CmykFile());
        // Asks for an 8-bit, grey decode and expects 24-bit colour all the same: for a file of
        // inks these two options have no effect on the pixel format.
        jpeg.SetPixelFormat(TJPEGPixelFormat::jf8Bit);
        jpeg.SetGrayscale(true);
        EXPECT_EQ(jpeg.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
    }
}

TEST(CmykJpeg, InksGoThroughTheirProfileAsJpgiccTakesThem) {
    REQUIRE_TOOL("jpgicc");
    TempDir dir;
    for (const InksCase& c : kInkFiles) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "inks.jpg", InksJpeg(c, CmykProfile()));
        ASSERT_TRUE(RunTool("jpgicc -t1 -q100 " + (dir / "inks.jpg").string() + " " +
                            (dir / "jpgicc.jpg").string()));
        const Bytes ours = Rgb(LoadedUpright(dir / "inks.jpg", ConversionSettings{}));
        EXPECT_LE(MaxDifference(ours, Rgb(Loaded(dir / "jpgicc.jpg"))), 2);
        // Black alone at 200 is plain grey 55, darker than the grey 65 this profile gives for full
        // black. A result near the plain colours would mean that the profile had been ignored.
        EXPECT_GT(MaxDifference(ours, PlainBlocks()), 20); // the weaker black
        // Without colour management the plain colours.
        ConversionSettings unmanaged;
        unmanaged.ColorManagement = false;
        EXPECT_LE(MaxDifference(Rgb(LoadedUpright(dir / "inks.jpg", unmanaged)), PlainBlocks()), 2);
    }
}

TEST(CmykJpeg, AProfileThatCannotServeWarnsAndGivesThePlainColours) {
    TempDir dir;
    const Bytes cmyk = CmykProfile();
    // The first profile is sound but describes RGB, so it can't be applied to inks. The second
    // stops at 90 bytes, inside the 128-byte header, so it can't be opened at all.
    const std::pair<Bytes, std::string> profiles[] = {
        {WideGamutProfile(), FormatMessage(kProfileMismatch, "RVB")},
        {Bytes(cmyk.begin(), cmyk.begin() + 90), kProfileUnreadable},
    };
    for (const auto& [profile, warning] : profiles) {
        SCOPED_TRACE(warning);
        WriteFile(dir / "inks.jpg", InksJpeg(kInkFiles[1], profile));
        WarningCollector warnings;
        TPicture picture;
        LoadUprightSource(dir / "inks.jpg", picture, ConversionSettings{});
        EXPECT_LE(MaxDifference(Rgb(picture.Bitmap()), PlainBlocks()), 2);
        EXPECT_EQ(warnings.Warnings(), std::vector{warning});
        // The rejected profile must also leave the metadata, or an output could embed it beside
        // colours it does not describe.
        EXPECT_TRUE(picture.Metadata()->IccProfile.empty());
    }
}

// --- CIELab --------------------------------------------------------------------

namespace {

void PutU16(Bytes& b, uint16_t v) {
    // Low byte first, as the "II" at the start of the TIFF announces; PutU32 builds on this by
    // writing its low half first.
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& b, uint32_t v) {
    PutU16(b, static_cast<uint16_t>(v));
    PutU16(b, static_cast<uint16_t>(v >> 16));
}

// An uncompressed little-endian CIELab TIFF: L* across, a* and b* (signed)
// sweeping down.
Bytes LabTiff(int width, int height) {
    Bytes file{'I', 'I', 42, 0};
    const uint32_t pixels = 8 + 6; // after the header and the three sample sizes
    // The directory follows the pixels: for 32 x 24 it starts at 14 + 2304 = 2318. TIFF wants
    // directories on an even offset, so width * height should be even.
    PutU32(file, pixels + static_cast<uint32_t>(width * height * 3));
    PutU16(file, 8);
    PutU16(file, 8);
    PutU16(file, 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // L* runs from 20 to 250 on the scale where 255 is 100. Both sides must be at least 2,
            // because they are divisors less one.
            file.push_back(static_cast<uint8_t>(20 + x * 230 / (width - 1)));
            // Negative values are stored as signed bytes in two's complement, so -100 becomes 156.
            // Reading them as unsigned would turn greens into reds.
            file.push_back(
                static_cast<uint8_t>(static_cast<int8_t>(-100 + y * 200 / (height - 1))));
            file.push_back(static_cast<uint8_t>(
                static_cast<int8_t>(90 - (x + y) * 180 / (width + height - 2))));
        }
    // TIFF wants entries in ascending tag order. The zeros for 258, 273 and 279 are filled in by
    // the loop below, since they are an offset or may exceed 16 bits.
    const uint16_t entries[][2] = {{256, static_cast<uint16_t>(width)},
                                   {257, static_cast<uint16_t>(height)},
                                   {258, 0},
                                   {259, 1},
                                   {262, 8},
                                   {273, 0},
                                   {277, 3},
                                   {278, static_cast<uint16_t>(height)},
                                   {279, 0}};
    PutU16(file, 9);
    for (const auto& [tag, value] : entries) {
        PutU16(file, tag);
        PutU16(file, tag == 273 || tag == 279 ? 4 : 3);
        // Three 16-bit sample sizes take 6 bytes and don't fit the 4-byte value field, so entry
        // 258 holds their offset, 8. A single 16-bit value does fit, and in little-endian order
        // writing it as 32 bits puts it in the right half.
        PutU32(file, tag == 258 ? 3 : 1);
        PutU32(file, tag == 258   ? 8
                     : tag == 273 ? pixels
                     : tag == 279 ? static_cast<uint32_t>(width * height * 3)
                                  : value);
    }
    PutU32(file, 0);
    return file;
}

} // namespace

TEST(CieLab, ATiffFileConvertsAsTificcReadsD50Lab) {
    REQUIRE_TOOL("tificc");
    TempDir dir;
    WriteFile(dir / "lab.tif", LabTiff(32, 24));
    // The names with an asterisk are profiles built into LittleCMS, so neither file needs to embed
    // one. Both files are uncompromised by JPEG coding, hence the tighter tolerance of 1.
    ASSERT_TRUE(RunTool("tificc -t1 -i*Lab -o*sRGB " + (dir / "lab.tif").string() + " " +
                        (dir / "tificc.tif").string()));
    EXPECT_LE(MaxDifference(Rgb(Loaded(dir / "lab.tif")), Rgb(Loaded(dir / "tificc.tif"))), 1);
}

// --- profiles in TIFF and Photoshop files --------------------------------------

TEST(PhotoMetadata, ReadsTheProfileOfTiffAndPhotoshopFiles) {
    // Not a usable profile: the reader is expected to hand the bytes over without interpreting
    // them. The odd length of 9 also exercises the padding in the Photoshop file.
    const Bytes profile{'a', 'c', 's', 'p', 1, 2, 3, 4, 5};
    const auto tiff = [&](bool bigEndian, const Bytes& icc) {
        // One entry, tag 34675 UNDEFINED, its bytes after the directory.
        const auto u16 = [&](Bytes& b, uint16_t v) {
            b.push_back(static_cast<uint8_t>(bigEndian ? v >> 8 : v));
            b.push_back(static_cast<uint8_t>(bigEndian ? v : v >> 8));
        };
        const auto u32 = [&](Bytes& b, uint32_t v) {
            // The half that comes first depends on the byte order, and u16 then orders the bytes
            // within it.
            u16(b, static_cast<uint16_t>(bigEndian ? v >> 16 : v));
            u16(b, static_cast<uint16_t>(bigEndian ? v : v >> 16));
        };
        Bytes file{bigEndian ? uint8_t{'M'} : uint8_t{'I'},
                   bigEndian ? uint8_t{'M'} : uint8_t{'I'}};
        u16(file, 42);
        u32(file, 8);
        u16(file, 1);
        u16(file, 34675);
        u16(file, 7);
        u32(file, static_cast<uint32_t>(icc.size()));
        // TIFF keeps a value of up to 4 bytes in the entry itself, filled up to 4, and writes an
        // offset only for longer ones. A reader that took these bytes for an offset would look in
        // the wrong place.
        if (icc.size() <= 4) {
            Bytes inside = icc;
            inside.resize(4);
            file.insert(file.end(), inside.begin(), inside.end());
        } else {
            // 8 bytes of header, 2 of entry count, 12 of entry and 4 for the next directory's
            // offset make 26, where the profile starts.
            u32(file, 26);
        }
        u32(file, 0);
        file.insert(file.end(), icc.begin(), icc.end());
        return file;
    };
    // Resources 1005 (a one-letter name, no padding) and 1039 (an empty name
    // padded to two bytes, odd data padded).
    Bytes psd{'8', 'B', 'P', 'S', 0, 1};
    psd.resize(26);
    const Bytes resources{'8', 'B', 'I', 'M', 0x03, 0xED, 1,    'x',  0, 0, 0, 3, 9, 9,
                          9,   0,   '8', 'B', 'I',  'M',  0x04, 0x0F, 0, 0, 0, 0, 0, 9};
    // The section's length is the 28 bytes of resources plus the 9 profile bytes and 1 of padding,
    // 38 in total. It is written as a single byte, so the section must stay below 256 bytes.
    for (uint8_t b : Bytes{0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(resources.size() + 10)})
        psd.push_back(b); // colour data length, then the section's
    psd.insert(psd.end(), resources.begin(), resources.end());
    psd.insert(psd.end(), profile.begin(), profile.end());
    psd.push_back(0);

    const std::pair<const char*, Bytes> files[] = {
        {"little-endian TIFF", tiff(false, profile)},
        {"big-endian TIFF", tiff(true, profile)},
        {"big-endian TIFF, four bytes inside the entry", tiff(true, Bytes{1, 2, 3})},
        {"Photoshop", psd},
    };
    TempDir dir;
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        // The file has no extension, so its format has to be recognised from its contents.
        WriteFile(dir / "file", file);
        // The expected bytes are chosen by the word "four" in the case's name, so renaming a case
        // can change what is checked.
        const bool inside = std::string(name).find("four") != std::string::npos;
        EXPECT_EQ(ReadPhotoMetadata(dir / "file").IccProfile, inside ? (Bytes{1, 2, 3}) : profile);
    }
    // A profile that the file cannot hold is no profile.
    Bytes cut = tiff(false, profile);
    // The entry still claims 9 bytes from offset 26, ending at 35, but the file is now only 34
    // bytes long.
    cut.resize(cut.size() - 1);
    WriteFile(dir / "cut", cut);
    EXPECT_TRUE(ReadPhotoMetadata(dir / "cut").IccProfile.empty());
}
