// The header probes over the shared corpus: every valid file the description
// covers is described with the size of its manifest row (a metafile with the
// natural size it is loaded at), and nothing but the program's own errors
// comes out.
#include "Manifest.h"

#include "convert/SourceLoading.h"
#include "image/Picture.h"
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
    const TInfoImage info = InfoImage();
#ifndef VANTILE_WITH_METAFILE
    if (IsMetafile(row)) {
        EXPECT_EQ(description, "") << "no module here reads metafiles";
        return;
    }
#endif
    if (description.empty()) {
        EXPECT_NE(row.expected, "ok")
            << "valid file not described; depth code " << int(info.DepthCode);
        return;
    }
    if (IsMetafile(row)) {
        // The size the picture is drawn at; the manifest's comes from another program.
        TPicture picture;
        LoadSourceImage(kCorpusDir / row.path, picture);
        EXPECT_EQ(info.Width, picture.Width());
        EXPECT_EQ(info.Height, picture.Height());
        EXPECT_EQ(description.find(std::to_string(info.Width) + " x " +
                                   std::to_string(info.Height) + "   " + info.PixelCountText),
                  description.find("\n\r") + 2)
            << description;
        return;
    }
    // A damaged file whose damage lies past a sound header (a PNG's image data
    // checksum) is described from its header; the manifest has no size for it.
    if (row.expected != "ok" && row.width < 0)
        return;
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
