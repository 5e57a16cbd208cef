// The format registry, the file masks and the picture container.
#include "formats/FormatTable.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/PlatformGraphics.h"
#include "image/Registry.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace vantile;

namespace {

// Gives the registry tests a second kind beside TBitmap, so they can tell which registration
// answered a lookup. Apart from its class record it behaves as a TBitmap.
struct FakeTarga : TBitmap {
    // The record is a function-local static, so each call returns the same object. The tests rely
    // on that: they compare the addresses of class records, not their names.
    static const TGraphicClass& ClassInfo() {
        static const TGraphicClass info{"FakeTarga", [] { return std::make_unique<FakeTarga>(); }};
        return info;
    }
    const TGraphicClass& Class() const override { return ClassInfo(); }
};

// Creates the directory but not the file, so a caller can also ask for a path where nothing
// exists. The directory is shared by the tests below and is not removed, so each test needs its
// own file names.
std::filesystem::path TempFile(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "vantile-picture-test";
    std::filesystem::create_directories(dir);
    return dir / name;
}

} // namespace

TEST(Registry, ExtensionsMatchWhateverTheirCase) {
    TFormatRegistry r;
    r.RegisterFormat("TGA", "Truevision images", FakeTarga::ClassInfo());
    // The registry stores the extension in lower case: "TGA" went in and "tga" is kept.
    EXPECT_EQ(r.Entries()[0].extension, "tga");
    EXPECT_EQ(r.FindFormat(FileExtension("Photo.TGA")), &FakeTarga::ClassInfo());
    EXPECT_EQ(r.FindFormat(FileExtension("photo.tga")), &FakeTarga::ClassInfo());
    // An unknown extension gives a null pointer, not an exception, so callers of FindFormat have
    // to check the result.
    EXPECT_EQ(r.FindFormat("xyz"), nullptr);
}

TEST(Registry, LaterRegistrationsWinAndUnregisterRemovesEveryEntry) {
    TFormatRegistry r;
    r.RegisterFormat("bmp", "Bitmaps", TBitmap::ClassInfo());
    r.RegisterFormat("bmp", "Other", FakeTarga::ClassInfo());
    r.RegisterFormat("tga", "Truevision images", FakeTarga::ClassInfo());
    // Both "bmp" entries stay in the list and the later one answers. The upper-case argument goes
    // straight to FindFormat, which shows that the lookup itself ignores case.
    EXPECT_EQ(r.FindFormat("BMP"), &FakeTarga::ClassInfo());
    // Removal goes by class, not by extension: of the three entries, FakeTarga's "bmp" and "tga"
    // both go. The TBitmap entry it had hidden answers again, and one entry is left.
    r.UnregisterFormatClass(FakeTarga::ClassInfo());
    EXPECT_EQ(r.FindFormat("bmp"), &TBitmap::ClassInfo());
    EXPECT_EQ(r.FindFormat("tga"), nullptr);
    EXPECT_EQ(r.Entries().size(), 1u);
}

TEST(Registry, StartUpRegistersThePlatformKindsFirst) {
    const auto& entries = FormatRegistry().Entries();
    // Fatal on purpose: the loop and the description check below index the first four entries and
    // must not run on a shorter list.
    ASSERT_GE(entries.size(), 4u);
    const char* first[] = {"wmf", "emf", "ico", "bmp"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(entries[i].extension, first[i]);
    EXPECT_EQ(entries[1].description, "MétaFichiers améliorés");
    // "rle" and "dib" are entries of their own that lead to the same class as "bmp"; "Bmp" checks
    // the case folding on the start-up registry as well.
    for (const char* ext : {"Bmp", "rle", "dib"})
        EXPECT_EQ(FormatRegistry().FindFormat(ext), &TBitmap::ClassInfo()) << ext;
    EXPECT_EQ(FormatRegistry().FindFormat("wmf"), &TMetafile::ClassInfo());
}

TEST(Registry, StartUpFillsTheWholeTableInOrder) {
    struct Row {
        const char* extension;
        const char* description;
        const char* kind;
    } table[] = {
        {"wmf", "MetaFichiers", "TMetafile"},
        {"emf", "MétaFichiers améliorés", "TMetafile"},
        {"ico", "Icônes", "TIcon"},
        {"bmp", "Bitmaps", "TBitmap"},
        {"jpeg", "Fichier image JPEG", "TJPEGImage"},
        {"jpg", "Fichier image JPEG", "TJPEGImage"},
        {"gif", "GIF Image", "TGIFImage"},
        {"vda", "Truevision images", "TTargaGraphic"},
        {"tiff", "TIFF images", "TTIFFGraphic"},
        {"tif", "TIFF images", "TTIFFGraphic"},
        {"tga", "Truevision images", "TTargaGraphic"},
        {"sgi", "SGI true color images", "TSGIGraphic"},
        {"rle", "Windows bitmap", "TBitmap"},
        {"rla", "SGI Wavefront images", "TRLAGraphic"},
        {"rgba", "SGI true color images", "TSGIGraphic"},
        {"rgb", "SGI true color images", "TSGIGraphic"},
        {"psd", "Photoshop images", "TPSDGraphic"},
        {"pic", "Autodesk images", "TAutodeskGraphic"},
        {"pcx", "ZSoft PCX images", "TPCXGraphic"},
        {"pdd", "Photoshop images", "TPSDGraphic"},
        {"pcd", "Kodak Photo-CD images", "TPCDGraphic"},
        {"icb", "Truevision images", "TTargaGraphic"},
        {"dib", "Windows bitmap", "TBitmap"},
        {"cut", "Dr. Halo images", "TCUTGraphic"},
        {"cel", "Autodesk images", "TAutodeskGraphic"},
        {"bw", "SGI black/white images", "TSGIGraphic"},
        {"png", "Images PNG", "TPNGGraphic"},
        {"webp", "Images WebP", "TWebPGraphic"},
        {"heic", "Images HEIF", "THEIFGraphic"},
        {"heif", "Images HEIF", "THEIFGraphic"},
        {"avif", "Images AVIF", "THEIFGraphic"},
        {"jxl", "Images JPEG XL", "TJXLGraphic"},
    };
    const auto& entries = FormatRegistry().Entries();
    // Stops at the shorter of the two lists, so a missing or extra entry is reported by the size
    // check after the loop and does not cause a read past the end.
    for (size_t i = 0; i < std::size(table) && i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].extension, table[i].extension) << "entry " << i;
        EXPECT_EQ(entries[i].description, table[i].description) << "entry " << i;
        // Both sides are C strings, so the text has to be compared; a plain equality check would
        // compare the pointers.
        EXPECT_STREQ(entries[i].graphicClass->name, table[i].kind) << "entry " << i;
    }
    EXPECT_EQ(entries.size(), std::size(table));
    // Whatever the registry reads, the lists show.
    for (const auto& entry : entries)
        EXPECT_TRUE(MatchesMask("file." + entry.extension, AllImagesMask())) << entry.extension;
}

TEST(FileMasks, FiltersOfferTheirExtensions) {
    const std::string all = AllImagesMask();
    const auto filters = FilterLines();
    // Seven lines: all images, the BMP, JPEG and GIF group, and five for the formats read through
    // libraries. Fatal, because the lines are indexed up to 6 below.
    ASSERT_EQ(filters.size(), 7u);
    // 31 separators mean 32 patterns, one for each row of the start-up table in the test above.
    EXPECT_EQ(std::count(all.begin(), all.end(), ';'), 31);
    // The list's own order: the program's first formats, then those read
    // through libraries, then the extensions registered later.
    EXPECT_EQ(all, "*.bmp;*.vda;*.tiff;*.tif;*.tga;*.sgi;*.rgba;*.rgb;*.psd;*.pic;*.pcx;*.pdd;"
                   "*.pcd;*.icb;*.dib;*.cut;*.cel;*.bw;*.jpg;*.jpeg;*.gif;*.wmf;*.emf;*.png;"
                   "*.webp;*.heic;*.heif;*.avif;*.rle;*.rla;*.ico;*.jxl");
    EXPECT_EQ(filters[0], "TOUTES IMAGES|" + all);
    // Cuts off the first 20 characters, the label with its closing bar, to leave the bare mask.
    // Changing the label's length breaks the comparison below, and substr throws if the line is
    // shorter than 20.
    const std::string bmpJpegGif = filters[1].substr(20);
    EXPECT_EQ(bmpJpegGif, "*.bmp;*.jpg;*.jpeg;*.gif");
    // The formats read through libraries: one filter each, after those two.
    EXPECT_EQ(filters[2], "IMAGES PNG|*.png");
    EXPECT_EQ(filters[3], "IMAGES WEBP|*.webp");
    EXPECT_EQ(filters[4], "IMAGES HEIF|*.heic;*.heif");
    EXPECT_EQ(filters[5], "IMAGES AVIF|*.avif");
    EXPECT_EQ(filters[6], "IMAGES JPEG XL|*.jxl");
    // The names mix upper and lower case because masks must match either way. "bmp" has no dot, so
    // "*.bmp" must not match it, and "pic.rle" must be judged by its ending although it begins
    // like another extension.
    struct Case {
        const char* name;
        bool inAll, inBmpJpegGif;
    } cases[] = {
        {"cover.psd", true, false},  {"Photo.JPG", true, true},  {"a.gif", true, true},
        {"x.BMP", true, true},       {"scan.tiff", true, false}, {"note.xyz", false, false},
        {"photo.jpeg", true, true},  {"pic.rle", true, false},   {"icon.ico", true, false},
        {"bmp", false, false},       {"shot.PNG", true, false},  {"a.webp", true, false},
        {"IMG_1.HEIC", true, false}, {"b.heif", true, false},    {"c.avif", true, false},
        {"d.JXL", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesMask(c.name, all), c.inAll) << c.name;
        EXPECT_EQ(MatchesMask(c.name, bmpJpegGif), c.inBmpJpegGif) << c.name;
    }
}

TEST(Picture, UnknownExtensionFailsAndKeepsTheHeldGraphic) {
    TPicture picture;
    // The 3 x 2 bitmap is the witness: its width of 3 is checked after each failed load.
    picture.SetGraphic(std::make_unique<TBitmap>(3, 2, TPixelFormat::pf24bit));
    try {
        // No test creates note.xyz, yet the error expected is the one about the extension, not the
        // one about a file that cannot be opened.
        picture.LoadFromFile(TempFile("note.xyz"));
        // Reached only if the load raised nothing; FAIL records the failure and leaves the test.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Extension de fichier graphique inconnue (.xyz)");
    }
    EXPECT_EQ(picture.Width(), 3);
    // A registered extension whose file is damaged also leaves it in place.
    const auto bad = TempFile("bad.bmp");
    // Five bytes that do not begin with the "BM" of a bitmap file. The extension is known, so this
    // time a reader is chosen and the failure comes from the contents.
    TMemoryStream junk(std::vector<uint8_t>{'X', 'Y', 1, 2, 3});
    junk.SaveToFile(bad);
    EXPECT_THROW(picture.LoadFromFile(bad), Exception);
    // Holds only if LoadFromFile replaces the held graphic after the new one has been read in
    // full.
    EXPECT_EQ(picture.Width(), 3);
}

TEST(Picture, LoadsThroughTheRegistryAndCopiesGraphics) {
    TBitmap source(5, 4, TPixelFormat::pf8bit);
    // The mixed-case extension sends the later load through the registry's case folding too.
    const auto path = TempFile("Small.Bmp");
    source.SaveToFile(path);
    TPicture picture;
    picture.LoadFromFile(path);
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_EQ(picture.Height(), 4);
    // Bitmap() hands back the loaded image with its 8-bit format intact, so loading did not widen
    // the pixels.
    EXPECT_EQ(picture.Bitmap().PixelFormat(), TPixelFormat::pf8bit);

    TPicture copy;
    copy.Assign(&picture);
    // Widening the copy from 5 to 9 must leave the source at 5, so Assign has to make an
    // independent graphic and not share the held one.
    copy.Bitmap().SetWidth(9);
    EXPECT_EQ(picture.Width(), 5);
    // Assigning null is allowed and empties the picture, which then reports a width of 0.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Width(), 0);
}

TEST(Picture, AskingAMetafileForARasterImageDiscardsIt) {
    TPicture picture;
    auto meta = std::make_unique<TMetafile>();
    meta->SetSize(30, 20);
    picture.SetGraphic(std::move(meta));
    EXPECT_EQ(picture.Width(), 30);
    // This accessor changes the picture: when the held graphic is not a bitmap, it is replaced by
    // a new empty one and nothing is drawn from the metafile. To look at the graphic without
    // losing it, use Graphic().
    TBitmap& bitmap = picture.Bitmap();
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(picture.Width(), 0);
    // The reference is to the held object itself, so edits made through it change the picture.
    EXPECT_EQ(picture.Graphic(), &bitmap);
}

// The format table's own consistency: what adding a row can get wrong.
TEST(FormatTable, EachExtensionHasOneFormatAndOnePlaceInEachList) {
    // Inserting into a set reports whether the value was new, so each duplicate is caught at the
    // row that repeats it.
    std::set<std::string> ids, extensions, probed;
    std::set<int> registrations, maskPlaces;
    size_t count = 0;
    for (const FileFormat* format : FormatTable()) {
        EXPECT_TRUE(ids.insert(format->id).second) << format->id;
        // A format without a graphic class may not list extensions, since registering an extension
        // needs a class to point to.
        EXPECT_TRUE(format->kind != nullptr || format->extensions.empty()) << format->id;
        // The two functions come as a pair: a row supplies both or neither.
        EXPECT_EQ(format->sniff != nullptr, format->readMetadata != nullptr) << format->id;
        for (const FormatExtension& e : format->extensions) {
            ++count;
            EXPECT_TRUE(extensions.insert(e.extension).second) << e.extension;
            EXPECT_TRUE(registrations.insert(e.registrationPlace).second) << e.extension;
            EXPECT_TRUE(maskPlaces.insert(e.maskPlace).second) << e.extension;
        }
        for (const char* e : format->probed) {
            EXPECT_TRUE(probed.insert(e).second) << e;
            // Asks with the dot and in upper case, so the lookup must fold case to find the row's
            // own probe.
            EXPECT_EQ(ProbeFor(std::string(".") + ToUpperAscii(e)), format->probe) << e;
        }
    }
    // The places run from 0 without a gap, so no entry is left out of a list.
    EXPECT_EQ(registrations.size(), count);
    // With the uniqueness checked above, places counted from 0 must fill the range: three
    // extensions need 0, 1 and 2, and a place of 3 would fail here.
    EXPECT_EQ(*registrations.rbegin(), static_cast<int>(count) - 1);
    EXPECT_EQ(*maskPlaces.rbegin(), static_cast<int>(count) - 1);
    // Ties the table to the registry: an extension that is listed but not registered, or
    // registered from elsewhere, changes one count and not the other.
    EXPECT_EQ(FormatRegistry().Entries().size(), count);
    EXPECT_EQ(ProbeFor("jpg"), nullptr); // the dot is part of the extension
    // Every output once, in the order of the radio items.
    const auto outputs = OutputFormatTable();
    // Each row's index must equal its enum value, which also rules out duplicates and rows in the
    // wrong order.
    for (size_t i = 0; i < outputs.size(); ++i)
        EXPECT_EQ(static_cast<size_t>(outputs[i].format), i) << outputs[i].name;
    // The loop would still pass if rows were missing at the end, so the last one is pinned by
    // name. A new output added after it needs this line changed.
    EXPECT_EQ(outputs.back().format, OutputFormat::Jxl);
}
