// The corpus WMF files drawn by us and, live, by ImageMagick (through libwmf):
// the sizes agree within a pixel (that program rounds up) and the coarse
// likeness of support/CoarseSimilarity.h reaches 80 %. Skipped when
// ImageMagick or its WMF support is not installed.
#include "convert/SourceLoading.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/PixelRows.h"
#include "support/CoarseSimilarity.h"
#include "support/TempDir.h"

#include "support/SharedFiles.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vantile::metafile {
namespace {

// Every corpus file goes through two paths that meet in CoarseSimilarity: a shell command writes a
// PPM that ReadPpm parses, and LoadSourceImage fills a TPicture whose rows are copied out. Both
// images are then offered as a size and a function giving the brightness at (x, y), so their
// different byte orders stay inside the two lambdas.
const std::filesystem::path kCorpusDir = test::SharedPath("corpus");

bool ImageMagickReadsWmf() {
    std::FILE* pipe = ::popen("convert -list format 2>/dev/null", "r");
    if (!pipe)
        return false;
    std::string out;
    char buffer[4096];
    // fread returns 0 at the end of the output, so the command has finished writing before pclose
    // waits for it.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    ::pclose(pipe);
    // A missing program prints nothing to the pipe, so the search fails and the test is skipped.
    return out.find(" WMF* WMF") != std::string::npos;
}

struct Ppm {
    int width = 0, height = 0;
    std::string rgb;
};

Ppm ReadPpm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Ppm ppm;
    in >> magic >> ppm.width >> ppm.height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would
    // swallow pixel bytes that happen to equal a space or newline.
    in.get();
    // A maximum of 255 means one byte per sample, as the size below assumes. Anything else returns
    // width 0, which the caller's ASSERT_GT stops on.
    if (magic != "P6" || maxValue != 255)
        return {};
    ppm.rgb.resize(static_cast<size_t>(ppm.width) * ppm.height * 3);
    in.read(ppm.rgb.data(), static_cast<std::streamsize>(ppm.rgb.size()));
    return ppm;
}

TEST(IndependentRenderer, CorpusWmfFilesLookAlikeInImageMagick) {
    VANTILE_REQUIRE_SHARED("corpus/wmf");
    if (!ImageMagickReadsWmf())
        GTEST_SKIP() << "ImageMagick with WMF support is not installed";
    vantile::test::TempDir dir;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpusDir / "wmf")) {
        if (entry.path().extension() != ".wmf")
            continue;
        // drawing.wmf draws past its header's bounds, which that program ignores;
        // cell.wmf takes it over a minute.
        const auto name = entry.path().filename();
        if (name == "drawing.wmf" || name == "cell.wmf")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto theirsPath = dir / (entry.path().stem().string() + ".ppm");
        // The 8-bit depth yields the maximum of 255 that ReadPpm insists on, and flattening onto
        // white matches the background our loader gives.
        const std::string command = "convert -density 96 -background white -flatten -depth 8 '" +
                                    entry.path().string() + "' 'ppm:" + theirsPath.string() +
                                    "' 2>/dev/null";
        // A file the program cannot convert is passed over without failing; the count checked
        // after the loop keeps the test from succeeding with nothing compared.
        if (std::system(command.c_str()) != 0)
            continue;
        const Ppm theirs = ReadPpm(theirsPath);
        ASSERT_GT(theirs.width, 0);
        TPicture picture;
        LoadSourceImage(entry.path(), picture);
        const TBitmap& ours = picture.Bitmap();
        EXPECT_NEAR(ours.Width(), theirs.width, 1);
        EXPECT_NEAR(ours.Height(), theirs.height, 1);
        std::vector<uint8_t> bgr(static_cast<size_t>(ours.Width()) * ours.Height() * 3);
        for (int y = 0; y < ours.Height(); ++y)
            ReadRowBGR(ours, y, 0, ours.Width(), &bgr[static_cast<size_t>(y) * ours.Width() * 3]);
        const double share = vantile::test::CoarseSimilarity(
            {ours.Width(), ours.Height(),
             [&](int x, int y) {
                 // Our rows are packed as blue, green, red without padding, so the indices are
                 // reversed here, unlike in the PPM below.
                 const uint8_t* p = &bgr[(static_cast<size_t>(y) * ours.Width() + x) * 3];
                 return vantile::test::Luma(p[2], p[1], p[0]);
             }},
            {theirs.width, theirs.height, [&](int x, int y) {
                 // The cast matters where char is signed: a sample of 255 would otherwise be read
                 // as -1.
                 const auto* p = reinterpret_cast<const uint8_t*>(
                     &theirs.rgb[(static_cast<size_t>(y) * theirs.width + x) * 3]);
                 return vantile::test::Luma(p[0], p[1], p[2]);
             }});
        EXPECT_GE(share, 0.8);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

} // namespace
} // namespace vantile::metafile
