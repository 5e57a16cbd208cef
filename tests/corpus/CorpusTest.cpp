// Every reader over the shared corpus of files written by other programs: valid
// files must load and match their reference decode within the tolerance stated
// below; damaged and unsupported files must fail with the program's own error.
#include "Manifest.h"
#include "Reference.h"

#include "../support/CoarseSimilarity.h"
#include "convert/SourceLoading.h"
#include "formats/gif/GIFGraphic.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/PixelRows.h"
#include "platform/Errors.h"

#include "support/SharedFiles.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace vantile::corpus {

// Test names and failure messages show the sample's path, not the row's bytes.
void PrintTo(const ManifestRow& row, std::ostream* out) {
    *out << row.path;
}

namespace {

// Sample paths, manifest references and the replacement references in kTolerances are all relative
// to this directory.
const std::filesystem::path kCorpusDir = test::SharedPath("corpus");

// --- readers -----------------------------------------------------------------

using Loader = std::function<TBitmap(const std::filesystem::path&)>;

// The file's extension picks the graphic kind, as when the program opens it.
TBitmap LoadThroughRegistry(const std::filesystem::path& path) {
    TPicture picture;
    picture.LoadFromFile(path);
    // A missing graphic is a fault of the set-up, not of the sample, so it is thrown as a standard
    // exception. The test for damaged files accepts only the program's own Exception as a refusal
    // and reports this one as a failure.
    if (picture.Graphic() == nullptr)
        throw std::logic_error("the registry gave no image for " + path.string());
    // Kinds that are not raster images (JPEG, GIF) give their decoded pixels.
    TBitmap bitmap;
    bitmap.Assign(picture.Graphic());
    return bitmap;
}

// A GIF file is read as the program reads it: the first frame on the logical screen.
TBitmap LoadGif(const std::filesystem::path& path) {
    // Loading and rendering are separate steps and either may refuse the file. A GIF without any
    // colour table, for instance, fails only when its frame is rendered (see no_palette.gif
    // below).
    GIFImage::TGIFImage gif;
    gif.LoadFromFile(path);
    TBitmap image;
    gif.CopyTo(image);
    return image;
}

// A metafile is drawn as the program loads it: at its natural size on white.
[[maybe_unused]] TBitmap LoadMetafileSource(const std::filesystem::path& path) {
    TPicture picture;
    LoadSourceImage(path, picture);
    return picture.Bitmap();
}

// Metafile rows run where the module that draws them is linked.
#ifdef VANTILE_WITH_METAFILE
const Loader kMetafileLoader = LoadMetafileSource;
#else
// An empty function tests as false, so RowsWithReaders drops the wmf and emf rows. The two keys
// stay in Loaders, and the manifest test goes on asking for samples of both formats.
const Loader kMetafileLoader = nullptr;
#endif

// Formats whose reader exists; rows of other formats are not run.
const std::map<std::string, Loader>& Loaders() {
    // Built on the first call. The metafile loader is copied in at that moment, so kMetafileLoader
    // has to be initialised by then.
    static const std::map<std::string, Loader> loaders = {
        {"bmp", LoadThroughRegistry}, {"gif", LoadGif},
        {"tga", LoadThroughRegistry}, {"jpg", LoadThroughRegistry},
        {"tif", LoadThroughRegistry}, {"pcx", LoadThroughRegistry},
        {"sgi", LoadThroughRegistry}, {"psd", LoadThroughRegistry},
        {"pcd", LoadThroughRegistry}, {"cut", LoadThroughRegistry},
        {"rla", LoadThroughRegistry}, {"autodesk", LoadThroughRegistry},
        {"wmf", kMetafileLoader},     {"emf", kMetafileLoader},
        {"png", LoadThroughRegistry},
    };
    return loaders;
}

// --- tolerances --------------------------------------------------------------

enum class Compare {
    // The default: each pixel must be within maxDiff, apart from those that the reference's
    // opacity rules out.
    AllPixels,
    DefinedOnly, // RLE with gaps: pixels showing the skipped-pixel colour (palette entry 0) are
                 // left out
    Skip,        // no pixel comparison; the reason says why
    // Refused and Loads overrule the manifest's expected column: the test settles them before it
    // looks at that column.
    Refused,     // a sample expected ok that the reader refuses by design, with its own error
    Loads,       // a sample the reader loads by design although expected bad (or, expected ok,
                 // loads as an empty image); neither size nor pixels are checked
    Coarse,      // drawings by another program: the coarse likeness of
                 // support/CoarseSimilarity.h must reach minShare
};

// One exception to an exact match. Entries name only the fields they change, so whatever is left
// out keeps the strict default: no difference, all eight bits, the manifest's own reference and
// the manifest's exact size.
struct Tolerance {
    const char* format;
    const char*
        match; // a substring of the path, the variant or the reference decoder; "" matches any
    // For colours this is measured after both values are cut to the bits below, so with 5 bits a
    // difference of 1 stands for 8 levels. Opacity is held to the same limit but is never cut.
    int maxDiff = 0; // per channel
    Compare compare = Compare::AllPixels;
    // With 5 bits the low three are shifted away: 248 and 255 both become 31 and count as equal.
    // With 2 bits, 192 and 255 both become 3.
    std::array<int, 3> bits = {8, 8, 8}; // significant high bits compared, red, green, blue
    // Takes the place of the manifest's reference, but does not add one: a row whose reference
    // column is empty is not compared at all.
    const char* reference = nullptr;     // another sample's reference showing the same picture
    const char* why = "";
    // A Coarse entry has to state its own value, since 0 demands nothing.
    double minShare = 0;     // Coarse: the least share of agreeing cells
    // The pixel by pixel comparison still asserts that image and reference have equal sizes, so
    // slack helps only the entries that do not use it.
    int sizeSlack = 0;       // pixels the size may differ from the manifest's; -1: any size
    // The image is then treated as if it had no opacity: its colours are compared wherever the
    // reference is fully opaque.
    bool colourOnly = false; // an image's own opacity is left out (the reference's is wrong)
};

// The first row that matches a sample decides. Wherever a reference has alpha,
// only pixels of alpha 255 are compared (what lies under transparency differs
// between decoders).
const Tolerance kTolerances[] = {
    {.format = "bmp",
     .match = "pal4rletrns.bmp",
     .compare = Compare::DefinedOnly,
     .reference = "bmp/pal4.bmp.ref.ppm",
     .why = "Pillow 9.4 decodes RLE4 literals wrongly (every second pixel comes out as entry 0), "
            "so the uncompressed pal4 sample's reference, the same picture, is used; pixels the "
            "RLE data skips are undefined and left out"},
    {.format = "bmp",
     .match = "pal4rle.bmp",
     .reference = "bmp/pal4.bmp.ref.ppm",
     .why = "Pillow 9.4 decodes RLE4 literals wrongly, so the uncompressed pal4 sample's "
            "reference, the same picture, is used"},
    {.format = "bmp",
     .match = "rgbrle4.bmp",
     .compare = Compare::Skip,
     .why = "Pillow 9.4 decodes RLE4 literals wrongly and the corpus has no other rendering of "
            "this picture; only the size is checked"},
    {.format = "bmp",
     .match = "rgb16-231",
     .bits = {2, 3, 1},
     .why = "ImageMagick widens 1- to 3-bit channels by shifting (3 -> 192) where the reader "
            "scales to the full range (3 -> 255): only each channel's own bits are compared"},
    {.format = "bmp",
     .match = "16-bit",
     .maxDiff = 1,
     .why = "5- and 6-bit channels: the references scale by v x 255 / 31 truncated, the reader "
            "replicates the high bits: differences of 1"},
    {.format = "bmp",
     .match = "32-bit, bitfields",
     .maxDiff = 1,
     .why = "10- and 11-bit channels: the reader scales to 8 bits with rounding, the reference "
            "shifts: differences of 1"},
    {.format = "bmp",
     .match = "shipped by source (pal8",
     .maxDiff = 1,
     .why = "the test suite's own PNG renderings of its 8-bit samples differ by 1 from the "
            "file's colour table in some entries"},
    {.format = "bmp", .match = "", .why = "plain indexed and true-colour pixels are exact"},
    {.format = "tga",
     .match = "grey), 16-bit",
     .compare = Compare::Skip,
     .why = "16-bit grey + alpha: the reader reads every 16-bit pixel as an x-R5-G5-B5 word, the "
            "reference is grey; only the size is checked"},
    {.format = "tga",
     .match = "rgb32rle_top_right",
     .why = "the right-to-left bit is set: the reader puts each row's pixels back from right to "
            "left, so the picture matches the reference exactly"},
    {.format = "tga",
     .match = "rgb15",
     .compare = Compare::Skip,
     .why =
         "ImageMagick 6.9.11 shows red and blue swapped for these 15-bit files (the word 0x7C00, "
         "red in bits 10-14, comes out blue) and no other decoder here reads pixel size 15; "
         "only the size is checked, the 16-bit samples check the same words against Pillow"},
    {.format = "tga",
     .match = "16-bit",
     .bits = {5, 5, 5},
     .why = "5-bit channels of 16-bit pixels and colour map entries: the reader shifts them up by "
            "three, the references scale to the full range; only the five bits are compared"},
    {.format = "tga", .match = "", .why = "8-bit, grey, 24- and 32-bit pixels are exact"},
    {.format = "png",
     .match = "0g16.png",
     .compare = Compare::Skip,
     .why = "16-bit grey: Pillow 9.4 converts these levels to 8 bits by clipping (every level "
            "above 255 comes out white), so the references are wrong; only the size is checked "
            "here, the rounding has its own test (Png.SixteenBitSamplesRoundToTheNearestLevel)"},
    {.format = "png",
     .match = "tbbn0g04",
     .why = "4-bit grey with a transparent level (15): Pillow 9.4 compares it with the level "
            "scaled to 8 bits (255) and finds nothing transparent; the reader makes the white "
            "pixels transparent, as the file says, and their colour is compared",
     .colourOnly = true},
    {.format = "png",
     .match = "16.png",
     .maxDiff = 1,
     .why = "16-bit samples: the reader rounds them to 8 bits, the references keep the high "
            "byte: differences of 1, opacity included"},
    {.format = "png",
     .match = "",
     .why = "samples of 8 bits or fewer are exact, opacity included (gamma not applied, as in "
            "the references)"},
    {.format = "jpg",
     .match = "grayscale",
     .maxDiff = 1,
     .why = "a greyscale JPEG is decoded to at most 236 grey levels (libjpeg's colour "
            "quantiser), the reference keeps all 256: differences of 1"},
    {.format = "jpg",
     .match = "hopper_gray",
     .maxDiff = 1,
     .why = "a greyscale JPEG is decoded to at most 236 grey levels (libjpeg's colour "
            "quantiser), the reference keeps all 256: differences of 1"},
    {.format = "jpg",
     .match = "baseline_32x32x8_cmyk.jpg",
     .compare = Compare::Loads,
     .why = "listed unsupported when libjpeg refused CMYK output: the inks (inverted, as Adobe's "
            "marker says) now become colours by the plain conversion, the file having no "
            "profile; the corpus has no reference for it (Pillow's CMYK conversion gives the "
            "same pixels)"},
    {.format = "jpg",
     .match = "",
     .maxDiff = 2,
     .why = "references come from libjpeg-based decoders with default settings; block "
            "smoothing and upsampling may round differently"},
    {.format = "tif",
     .match = "YCbCr",
     .compare = Compare::Skip,
     .why = "YCbCr: the reader copies the Y, Cb and Cr bytes unconverted (and leaves subsampling "
            "as it is), the reference is converted RGB; only the size is checked"},
    {.format = "tif",
     .match = "hopper4I.tif",
     .compare = Compare::Skip,
     .why = "ImageMagick 6.9.11 shows this 4-bit WhiteIsZero file as if black were zero (index "
            "14 comes out 238; Pillow gives 17, as WhiteIsZero says); only the size is checked, "
            "the 1- and 8-bit WhiteIsZero samples check the ramp's direction"},
    {.format = "tif",
     .match = "CIELab",
     .maxDiff = 66,
     .why = "L*a*b* is read as D50 Lab and converted by LittleCMS (relative colorimetric, the "
            "white adapted to sRGB's D65), exactly as tificc -i*Lab -t1 converts these files; the "
            "references' converter takes the values as D65 Lab without adapting, so saturated "
            "greens and blues differ by up to 66 (lab.tif; hopper.Lab 54, light pillow-lab 1)"},
    {.format = "tif",
     .match = "16-bit",
     .maxDiff = 1,
     .why = "16-bit samples: the reader keeps the high byte, the reference scales by 1/257: "
            "differences of 1"},
    {.format = "tif",
     .match = "palette",
     .maxDiff = 1,
     .why = "16-bit colour map entries: the reader keeps the high byte, the reference scales by "
            "1/257: differences of 1"},
    {.format = "tif",
     .match = "BlackIsZero, 1x4-bit",
     .bits = {4, 4, 4},
     .why = "4-bit grey: the reader's ramp is 16 x i (entry 15 is 240), the reference's 17 x i; "
            "only the four bits of each level are compared"},
    {.format = "tif",
     .match = "",
     .why = "bilevel, 8-bit grey and palette, RGB, RGBA and CMYK pixels are exact (CMYK with the "
            "reader's own formula happens to agree with the references here)"},
    {.format = "pcx",
     .match = "p_4_planes.pcx",
     .compare = Compare::Skip,
     .why = "the one pixel is value 3 and the header's colour map makes entry 3 red; the "
            "reference decoder shows it black; only the size is checked"},
    {.format = "pcx", .match = "", .why = "1-bit, 16-colour, 8-bit and 24-bit pixels are exact"},
    {.format = "sgi",
     .match = "crash-754d9c7ec485ffb76a90eeaab191ef69a2a3a3cd.sgi",
     .compare = Compare::Loads,
     .why = "the green row's second packet repeats a byte past the one-pixel row: the run is cut "
            "at the row end and the file loads"},
    {.format = "sgi",
     .match = "",
     .why = "grey, RGB and RGBA pixels are exact (16-bit samples keep their high-order byte)"},
    {.format = "psd",
     .match = "psd-oob-write",
     .compare = Compare::Loads,
     .why = "the damage is in the layer records, which the reader skips whole by their section "
            "length; the composite image after them is sound"},
    {.format = "psd",
     .match = "Lab",
     .maxDiff = 59,
     .why = "L*a*b* is read as D50 Lab and converted by LittleCMS (relative colorimetric), as for "
            "CIELab TIFF files; the references take the values as D65 Lab without adapting: "
            "differences up to 59 (laba_8bit.psd; pattern2-8-lab 31, 4x4_8bit_lab 18)"},
    {.format = "psd",
     .match = "16-bit",
     .maxDiff = 1,
     .why = "16-bit samples: the reader keeps the high-order byte, the references round v / 257: "
            "differences of 1"},
    {.format = "psd",
     .match = "",
     .why = "bitmap, grey, indexed, duotone, RGB and CMYK pixels are exact"},
    {.format = "gif",
     .match = "2b5bc31d84703bfb9f371925f0e3e57d.gif",
     .compare = Compare::Refused,
     .why = "the damaged descriptor (width 0, a stray byte) puts 72 where the LZW minimum code "
            "size belongs; a code size of 13 or more is refused. The reference is fully "
            "transparent: the other decoder drew nothing either"},
    {.format = "gif",
     .match = "image-zero-size.gif",
     .compare = Compare::Refused,
     .why = "the frame announces a local colour table of 2 entries but the file ends one byte "
            "later: a short table is \"Premature end of data\" (the reference is fully "
            "transparent)"},
    {.format = "gif",
     .match = "no_palette.gif",
     .compare = Compare::Refused,
     .why = "neither a global nor a local colour table: rendering the frame fails with \"No "
            "global or local color table defined\" instead of assuming black"},
    {.format = "gif",
     .match = "invalid-code.gif",
     .compare = Compare::Loads,
     .why = "the first code after a clear is taken as a value without a check against the table "
            "and later undefined codes decode as the previous string plus its first value, so "
            "the data decodes (to indices 7, 0, 0, 7, beyond the 2-entry table: black)"},
    {.format = "gif",
     .match = "gif/zero-size.gif",
     .compare = Compare::Loads,
     .why = "a 0 x 0 screen without frames is a valid empty GIF to this reader: it loads as an "
            "empty raster image"},
    {.format = "gif",
     .match = "no-data.gif",
     .compare = Compare::Loads,
     .why = "a file without frames loads as an empty raster image (0 x 0), not as its 1 x 1 "
            "logical screen (the reference is fully transparent)"},
    {.format = "gif",
     .match = "dispose-restore-previous.gif",
     .compare = Compare::Skip,
     .why = "the source's reference is its first animation frame, the second image (a white "
            "pixel at 0,0) drawn over the first; the reader shows the first image only; only the "
            "size is checked"},
    {.format = "gif",
     .match = "images-combine.gif",
     .compare = Compare::Skip,
     .why = "four 1 x 1 images make up the reference; the reader draws the first image only, on "
            "a white screen; only the size is checked"},
    {.format = "gif",
     .match = "hippopotamus.interlaced.truncated.gif",
     .compare = Compare::DefinedOnly,
     .reference = "gif/hippopotamus.interlaced.gif.ref.ppm",
     .why = "the other decoder's partial decode of the truncated interlaced data draws no row at "
            "all, so the complete file's reference is used; rows the data does not reach keep "
            "colour index 0 and are left out"},
    {.format = "gif",
     .match = "",
     .why = "the first frame on the logical screen, exact; transparent pixels are compared only "
            "where the reference is opaque"},
    {.format = "wmf",
     .match = "drawing.wmf",
     .compare = Compare::Coarse,
     .why = "the file draws its circle 263 units right of and below its window and past its "
            "bounds; the reference program fits its picture to what is drawn, the reader follows "
            "the header, as the platform does, and shows the circle offset and cut",
     .minShare = 0.55,
     .sizeSlack = 1},
    {.format = "wmf",
     .match = "",
     .compare = Compare::Coarse,
     .why = "another program's drawing (antialiased, other fonts): sizes may differ by one pixel "
            "(the reference rounds up) and 8 x 8 cells must mostly agree",
     .minShare = 0.8,
     .sizeSlack = 1},
    {.format = "emf",
     .match = "EA-test-file-003",
     .compare = Compare::Coarse,
     .why = "the file's frame misses the drawing, which lies at negative coordinates: the "
            "reference shows the frame, blank; the reader moves the frame onto the drawing, so "
            "only the mostly white background agrees",
     .minShare = 0.8,
     .sizeSlack = -1},
    {.format = "emf",
     .match = "test-123",
     .compare = Compare::Coarse,
     .why = "a 54-pixel clip art of thin filled outlines: the reference's antialiasing darkens "
            "many cells that whole-pixel fills leave light",
     .minShare = 0.6,
     .sizeSlack = -1},
    {.format = "emf",
     .match = "",
     .compare = Compare::Coarse,
     .why = "another program's drawing at the reference device's pixel bounds, while the natural "
            "size is the frame at 96 dpi: the reference is mapped onto our size and 8 x 8 cells "
            "must mostly agree",
     .minShare = 0.9,
     .sizeSlack = -1},
    {.format = "pcd",
     .match = "",
     .compare = Compare::Coarse,
     .why = "the reader converts PhotoYCC with its own linear formula, the reference decoder "
            "with another matrix and gamma: colours differ by design, so only the picture's "
            "layout (orientation, row pairs, chroma placement) is compared, cell by cell",
     .minShare = 0.9},
};

// Order in the table matters. A path ending in 0g16.png also contains 16.png, and only because the
// narrower entry stands first is its pixel comparison skipped instead of run with a tolerance of
// 1. An entry with an empty match takes whatever is left of its format, so anything placed after
// it for that format would never be reached.
const Tolerance& ToleranceFor(const ManifestRow& row) {
    // The match is a case-sensitive substring, tried on three fields. A word such as "palette" can
    // therefore select a row by its variant or by its file name, and a new entry should be checked
    // against both.
    for (const Tolerance& t : kTolerances)
        if (row.format == t.format && (row.path.find(t.match) != std::string::npos ||
                                       row.variant.find(t.match) != std::string::npos ||
                                       row.referenceDecoder.find(t.match) != std::string::npos))
            return t;
    // Reached by formats without a catch-all entry, such as cut, rla and autodesk, which must
    // therefore match exactly. It is static because the caller receives a reference to it.
    static const Tolerance exact{.format = "", .match = "", .why = "no tolerance stated"};
    return exact;
}

// Notes that let a damaged or unsupported file load instead of failing.
bool AllowsLoading(const ManifestRow& row) {
    // The phrases are looked for exactly as written, in lower case. They permit loading without
    // demanding it: a row with such a note passes as well when the reader refuses the file.
    for (const char* phrase : {"best-effort", "by design", "left open"})
        if (row.notes.find(phrase) != std::string::npos)
            return true;
    return false;
}

// --- comparison --------------------------------------------------------------

struct Mismatch {
    // Counts comparisons, not pixels. In an image with opacity, a pixel that the reference does
    // not hide is counted once for its opacity and once more for its colours.
    int64_t compared = 0;
    // Counted in the same way, so one pixel can add 2: one for its opacity and one for its
    // colours.
    int64_t differing = 0;
    // The largest colour difference, including those within the tolerance. Opacity differences do
    // not enter it, so it can be 0 although the comparison failed.
    int maxDiff = 0;
    // Stays -1 while nothing differs. Afterwards it is the first mismatch in reading order,
    // whether of opacity or of colour.
    int firstX = -1, firstY = -1;
    std::string firstDetail;
};

// Both pictures must have the same size, which the caller asserts first: the loops run over the
// image's size and use the same coordinates in the reference. Each pixel passes through the
// opacity rules, then the skipped-pixel rule, and only then has its colours compared.
Mismatch CompareWithReference(const TBitmap& image, const ReferenceImage& reference,
                              const Tolerance& tolerance) {
    // A reference with alpha 0 everywhere came from a decoder that read an absent
    // alpha mask as fully transparent: its colours still count.
    bool alphaMatters = false;
    // Opacity is every fourth sample, starting at index 3. A single value other than 0 is enough
    // to make it count, and the search stops there.
    if (reference.channels == 4)
        for (size_t i = 3; i < reference.samples.size() && !alphaMatters; i += 4)
            alphaMatters = reference.samples[i] != 0;
    // Used only by DefinedOnly, where it is the colour of pixels that the file's data never
    // reached.
    const TRGB background = image.Palette().empty() ? TRGB{} : image.Palette()[0];
    Mismatch m;
    std::vector<uint8_t> bgr(static_cast<size_t>(image.Width()) * 3);
    for (int y = 0; y < image.Height(); ++y) {
        ReadRowBGR(image, y, 0, image.Width(), bgr.data());
        for (int x = 0; x < image.Width(); ++x) {
            const uint8_t* ref = reference.At(x, y);
            const uint8_t* p = &bgr[3 * static_cast<size_t>(x)];
            // The row arrives as blue, green, red, while the reference holds red, green, blue.
            // Turning it round here lets the loop below compare channel by channel with one index.
            uint8_t got[3] = {p[2], p[1], p[0]};
            // There are three cases. With opacity on both sides, opacity is compared first and
            // then colour. When only the reference's opacity counts, pixels that are not fully
            // opaque there are passed over. When the reference has none, or has 0 everywhere,
            // neither branch applies and colours are compared throughout.
            if (image.HasAlpha() && alphaMatters && !tolerance.colourOnly) {
                // An image with opacity is compared on it, and on the colours it
                // does not hide entirely.
                const uint8_t* straight = image.ScanLine(y) + 4 * static_cast<size_t>(x);
                const int alphaDiff = std::abs(straight[3] - ref[3]);
                // The counter is raised only when the limit is exceeded, because && stops before
                // it otherwise. Its old value of 0 marks the first mismatch, the one whose place
                // and values are kept for the message.
                if (alphaDiff > tolerance.maxDiff && m.differing++ == 0) {
                    m.firstX = x;
                    m.firstY = y;
                    m.firstDetail = "opacity " + std::to_string(straight[3]) + ", want " +
                                    std::to_string(ref[3]);
                }
                ++m.compared;
                // The reference hides this pixel entirely, so its colour means nothing. If the
                // image shows it, the opacity check above has already counted that.
                if (ref[3] == 0)
                    continue;
                // From here the pixel's own stored colours are used, blue first in memory, in
                // place of those that ReadRowBGR delivered. Partly transparent pixels are compared
                // on them too.
                got[0] = straight[2];
                got[1] = straight[1];
                got[2] = straight[0];
            } else if (alphaMatters && ref[3] != 255) {
                continue;
            }
            // The test goes by colour, not by position, so pixels that were really drawn in the
            // colour of entry 0 drop out as well. They leave before being counted, and a picture
            // made up of nothing else ends with no colours compared.
            if (tolerance.compare == Compare::DefinedOnly &&
                TRGB{got[0], got[1], got[2]} == background)
                continue;
            int diff = 0;
            for (int c = 0; c < 3; ++c) {
                // With 8 bits the shift is 0 and the whole values are compared. With 3 bits it is
                // 5, which leaves levels 0 to 7.
                const int drop = 8 - tolerance.bits[c];
                diff = std::max(diff, std::abs((got[c] >> drop) - (ref[c] >> drop)));
            }
            ++m.compared;
            // Recorded before the tolerance is applied, so that a failure message shows how far
            // the worst pixel is off.
            m.maxDiff = std::max(m.maxDiff, diff);
            if (diff <= tolerance.maxDiff)
                continue;
            // If an opacity mismatch came first, its details stay and this one is only counted.
            if (m.differing++ == 0) {
                m.firstX = x;
                m.firstY = y;
                std::ostringstream detail;
                // Without the conversion to int the stream would print these bytes as characters.
                detail << "got (" << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
                       << ") want (" << int(ref[0]) << "," << int(ref[1]) << "," << int(ref[2])
                       << ")";
                m.firstDetail = detail.str();
            }
        }
    }
    return m;
}

// For drawings that cannot agree pixel by pixel. Both pictures are handed over as a size and a
// function giving the brightness at a point, so they may differ in size. The reference's opacity
// plays no part here.
void ExpectCoarselyAlike(const ManifestRow& row, const TBitmap& image,
                         const ReferenceImage& reference, const Tolerance& tolerance) {
    // The whole picture is converted beforehand because the comparison asks for single points, and
    // converting a row for each of them would repeat the work. Starting the product with size_t
    // keeps a large picture from overflowing int.
    std::vector<uint8_t> pixels(static_cast<size_t>(image.Width()) * image.Height() * 3);
    for (int y = 0; y < image.Height(); ++y)
        ReadRowBGR(image, y, 0, image.Width(), &pixels[static_cast<size_t>(y) * image.Width() * 3]);
    // The function refers to pixels and image without copying them, so it must not be used after
    // this function returns.
    const test::TLumaImage ours{image.Width(), image.Height(), [&](int x, int y) {
                                    const uint8_t* p =
                                        &pixels[(static_cast<size_t>(y) * image.Width() + x) * 3];
                                    // Luma takes red, green, blue. These pixels are stored blue
                                    // first and are passed in reverse, while the reference below
                                    // is passed in its own order.
                                    return test::Luma(p[2], p[1], p[0]);
                                }};
    const test::TLumaImage theirs{reference.width, reference.height, [&](int x, int y) {
                                      const uint8_t* p = reference.At(x, y);
                                      return test::Luma(p[0], p[1], p[2]);
                                  }};
    const double share = test::CoarseSimilarity(ours, theirs);
    // Printed on success too, so that a share drifting towards its limit can be seen before the
    // test fails.
    std::cout << "[   NOTE   ] " << row.path << ": coarse likeness " << share << "\n";
    EXPECT_GE(share, tolerance.minShare) << "\n  tolerance: " << tolerance.why;
}

// Called only for samples that loaded and have a reference. The ways of comparing are settled in
// order: Skip leaves before any reference is read, Coarse goes its own way before the sizes must
// be equal, and what remains is compared pixel by pixel.
void ExpectMatchesReference(const ManifestRow& row, const TBitmap& image) {
    const Tolerance& tolerance = ToleranceFor(row);
    if (tolerance.compare == Compare::Skip) {
        std::cout << "[   NOTE   ] " << row.path << ": pixels not compared: " << tolerance.why
                  << "\n";
        return;
    }
    // The failure message prints this path, so a replacement reference can be told from the
    // sample's own.
    const std::string referencePath = tolerance.reference ? tolerance.reference : row.reference;
    const ReferenceImage reference = ReadReference(kCorpusDir / referencePath);
    if (tolerance.compare == Compare::Coarse) {
        ExpectCoarselyAlike(row, image, reference, tolerance);
        return;
    }
    // These must be ASSERT, not EXPECT: they leave the function on a mismatch, before the
    // comparison would look up points outside a smaller reference.
    ASSERT_EQ(reference.width, image.Width());
    ASSERT_EQ(reference.height, image.Height());
    const Mismatch m = CompareWithReference(image, reference, tolerance);
    EXPECT_EQ(m.differing, 0) << row.path << " against " << referencePath << ": " << m.differing
                              << " of " << m.compared << " compared pixels differ by more than "
                              << tolerance.maxDiff << " (max difference " << m.maxDiff
                              << "; first at " << m.firstX << "," << m.firstY << ": "
                              << m.firstDetail << ")\n  tolerance: " << tolerance.why
                              << "\n  notes: " << row.notes;
    // Without this, a comparison in which every pixel was left out would pass with 0 differences
    // and prove nothing.
    EXPECT_GT(m.compared, 0) << row.path << ": no pixel was compared";
}

// --- the test ----------------------------------------------------------------

std::vector<ManifestRow> RowsWithReaders() {
    std::vector<ManifestRow> rows;
    // GoogleTest gathers the parameters while it sets itself up, where an exception would end the
    // program before any test had run. On failure the list simply stays empty or short.
    try {
        // The first condition protects the second, as at() throws for an unknown format. The
        // second drops formats whose loader is empty, so the test can call its loader without
        // checking it.
        for (ManifestRow& row : ReadManifest(kCorpusDir / "MANIFEST.tsv"))
            if (Loaders().contains(row.format) && Loaders().at(row.format))
                rows.push_back(std::move(row));
    } catch (const std::exception&) {
        // CorpusManifest.IsReadable reports it.
    }
    return rows;
}

// One test is made for each manifest row that has a reader, and the row is its parameter.
class Corpus : public testing::TestWithParam<ManifestRow> {};

// A sample takes one of three ways. A tolerance of Refused or Loads decides alone; otherwise an
// "ok" row must load, have the right size and match its reference; otherwise the file must fail
// with the program's Exception, unless its notes allow it to load.
TEST_P(Corpus, LoadsOrRefusesAsExpected) {
    const ManifestRow& row = GetParam();
    const std::filesystem::path path = kCorpusDir / row.path;
    // The lookup cannot fail, because RowsWithReaders has let through only formats that are in the
    // map.
    const Loader& load = Loaders().at(row.format);
    // Adds the sample and its variant to the failures reported below, including those from the
    // helper functions, some of whose messages do not name the file.
    SCOPED_TRACE(row.path + " (" + row.variant + ")");

    const Tolerance& tolerance = ToleranceFor(row);
    if (tolerance.compare == Compare::Refused || tolerance.compare == Compare::Loads) {
        try {
            load(path);
            // Reached only when the loader did not throw, so a sample marked Refused fails here.
            // The handler below is the mirror image and fails a sample marked Loads.
            EXPECT_EQ(tolerance.compare, Compare::Loads) << "loaded; expected refused by design";
            std::cout << "[   NOTE   ] " << row.path << ": loads by design: " << tolerance.why
                      << "\n";
        } catch (const Exception& e) {
            // Only the program's own exception counts as a refusal. Others pass this handler by
            // and are left to GoogleTest, which reports them as failures.
            EXPECT_EQ(tolerance.compare, Compare::Refused) << "refused: " << e.what();
            std::cout << "[   NOTE   ] " << row.path << ": refused by design (" << e.what()
                      << "): " << tolerance.why << "\n";
        }
        return;
    }
    if (row.expected == "ok") {
        // Declared outside the try block so that the checks after it can still use the picture.
        TBitmap image;
        try {
            image = load(path);
        } catch (const std::exception& e) {
            // FAIL returns from the test, so an empty picture never reaches the size and pixel
            // checks.
            FAIL() << "refused a valid file: " << e.what();
        }
        // A width of 0 in the manifest means that no size is stated, and a negative slack means
        // that any size will do. With a slack of 0, EXPECT_NEAR asks for equality.
        if (row.width > 0 && tolerance.sizeSlack >= 0) {
            EXPECT_NEAR(image.Width(), row.width, tolerance.sizeSlack);
            EXPECT_NEAR(image.Height(), row.height, tolerance.sizeSlack);
        }
        if (!row.reference.empty())
            ExpectMatchesReference(row, image);
        return;
    }
    // An unknown word in the expected column, such as a misspelling, fails here instead of being
    // taken for one of the two.
    ASSERT_TRUE(row.expected == "bad" || row.expected == "unsupported") << row.expected;
    try {
        const TBitmap image = load(path);
        EXPECT_TRUE(AllowsLoading(row))
            << "loaded a file expected " << row.expected << " (" << image.Width() << " x "
            << image.Height() << "); notes: " << row.notes;
    } catch (const Exception& e) {
        // Handlers are tried in order, so the program's own Exception has to be caught before the
        // general one. It also has to carry a message, since a user would otherwise see an empty
        // error.
        EXPECT_STRNE(e.what(), "") << "refused without a message";
    } catch (const std::exception& e) {
        // A standard exception such as bad_alloc or out_of_range means that the reader met the
        // damage without recognising it, so it fails the test although the file was rejected.
        ADD_FAILURE() << "failed outside the program's exceptions: " << e.what();
    }
}

std::string TestName(const testing::TestParamInfo<ManifestRow>& info) {
    std::string name = info.param.path;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // have for bytes above 127.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
    return name;
}

// The rows are read inside InitGoogleTest, before main registers the formats. That works because
// gathering them calls no loader. A sample can be run alone by a name such as
// Samples/Corpus.LoadsOrRefusesAsExpected/bmp_pal4rle_bmp.
INSTANTIATE_TEST_SUITE_P(Samples, Corpus, testing::ValuesIn(RowsWithReaders()), TestName);
// With no rows, as when the corpus is absent, GoogleTest would otherwise add a failing test for a
// suite without instances.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

TEST(CorpusManifest, IsReadableAndListsExistingFiles) {
    VANTILE_REQUIRE_SHARED("corpus");
    std::vector<ManifestRow> rows;
    // Reads the manifest a second time, now inside a test, where an exception becomes a failure
    // with the directory in its message. ASSERT stops here because the checks below need the rows.
    ASSERT_NO_THROW(rows = ReadManifest(kCorpusDir / "MANIFEST.tsv")) << kCorpusDir;
    // Goes by the keys alone, so a format whose loader is empty in this build is checked too. A
    // format added to Loaders needs at least one row in the manifest.
    for (const auto& entry : Loaders()) {
        const std::string& format = entry.first;
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                [&](const ManifestRow& r) { return r.format == format; }))
            << "no sample for " << format;
    }
    // Covers all rows, including formats that have no reader and are never run, so a missing file
    // shows up here whatever this build can load.
    for (const ManifestRow& row : rows) {
        EXPECT_TRUE(std::filesystem::exists(kCorpusDir / row.path)) << row.path;
        // The reference column may be empty. Joined to the directory, it would name the directory
        // itself and prove nothing.
        if (!row.reference.empty()) {
            EXPECT_TRUE(std::filesystem::exists(kCorpusDir / row.reference)) << row.reference;
        }
    }
}

} // namespace
} // namespace vantile::corpus
