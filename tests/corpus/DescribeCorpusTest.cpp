// The header probes over the shared corpus: every file the description covers
// is described with the size of its manifest row, valid files are described
// unless their depth is one the probes have no code for (listed below, with
// the size still read), and nothing but the program's own errors comes out.
#include "Manifest.h"

#include "info/ImageInfo.h"
#include "platform/Errors.h"

#include "support/SharedFiles.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace vantile::corpus {

// Shows the sample's path in test names and messages (with the reader tests).
void PrintTo(const ManifestRow& row, std::ostream* out);

namespace {

const std::filesystem::path kCorpusDir = test::SharedPath("corpus");

// Valid files that get no description: the probe reads their size, but their
// depth is not among the codes of the description.
const std::map<std::string, const char*> kNoDepthCode = {
    {"bmp/devil-rgb16.bmp", "16-bit bitmap"},
    {"bmp/rgb16-231.bmp", "16-bit bitmap"},
    {"bmp/rgb16-565.bmp", "16-bit bitmap"},
    {"bmp/rgb16.bmp", "16-bit bitmap"},
    {"tif/1bit.tif", "TIFF bits per sample 1"},
    {"tif/miniswhite-1c-1b.tiff", "TIFF bits per sample 1"},
    {"tif/multipage.tiff", "TIFF bits per sample 1"},
    {"tif/palette-1c-1b.tiff", "TIFF bits per sample 1"},
    {"tif/4bit.tif", "TIFF bits per sample 4"},
    {"tif/flower-minisblack-04.tif", "TIFF bits per sample 4"},
    {"tif/flower-palette-04.tif", "TIFF bits per sample 4"},
    {"tif/hopper4I.tif", "TIFF bits per sample 4"},
    {"tif/hopper_gray_4bpp.tif", "TIFF bits per sample 4"},
    {"tif/flower-rgb-contig-16.tif", "TIFF bits per sample 16, 16, 16"},
};

bool IsMetafile(const ManifestRow& row) {
    return row.format == "wmf" || row.format == "emf";
}

std::vector<ManifestRow> ProbedRows() {
    std::vector<ManifestRow> rows;
    try {
        for (ManifestRow& row : ReadManifest(kCorpusDir / "MANIFEST.tsv"))
            if (LireEntete1::HasHeaderProbe(std::filesystem::path(row.path).extension().string()))
                rows.push_back(std::move(row));
    } catch (const std::exception&) {
        // CorpusManifest.IsReadableAndListsExistingFiles reports it.
    }
    return rows;
}

class DescribeCorpus : public testing::TestWithParam<ManifestRow> {};

TEST_P(DescribeCorpus, DescribedWithTheManifestSize) {
    const ManifestRow& row = GetParam();
    SCOPED_TRACE(row.path + " (" + row.variant + ")");
    std::string description;
    try {
        description = DescribeImageFile(kCorpusDir / row.path);
    } catch (const Exception& e) {
        // libjpeg's refusal of a ".JPG" reaches the user; valid files have none.
        EXPECT_NE(row.expected, "ok") << "valid file raised: " << e.what();
        return;
    }
    const TInfoImage& info = InfoImage();
    if (IsMetafile(row)) {
        // Metafiles have no colour depth: never described.
        EXPECT_EQ(description, "");
        return;
    }
    const auto listed = kNoDepthCode.find(row.path);
    if (listed != kNoDepthCode.end()) {
        EXPECT_EQ(description, "") << "described although listed as having no depth code";
        EXPECT_EQ(info.DepthText, "");
    }
    if (description.empty()) {
        EXPECT_TRUE(row.expected != "ok" || listed != kNoDepthCode.end())
            << "valid file not described; depth code " << int(info.DepthCode);
        if (listed != kNoDepthCode.end()) {
            EXPECT_EQ(info.Width, row.width);
            EXPECT_EQ(info.Height, row.height);
        }
        return;
    }
    EXPECT_EQ(info.Width, row.width);
    EXPECT_EQ(info.Height, row.height);
    const size_t lineBreak = description.find("\n\r");
    ASSERT_NE(lineBreak, std::string::npos) << description;
    EXPECT_EQ(description.substr(0, info.FormatName.size()), info.FormatName);
    const std::string size = std::to_string(row.width) + " x " + std::to_string(row.height) + "   ";
    EXPECT_EQ(description.substr(lineBreak + 2, size.size()), size) << description;
}

std::string TestName(const testing::TestParamInfo<ManifestRow>& info) {
    std::string name = info.param.path;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, DescribeCorpus, testing::ValuesIn(ProbedRows()), TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DescribeCorpus);

} // namespace
} // namespace vantile::corpus
