// Coded frame sizes checked before libheif decodes: a file whose codec stream
// or grid states a frame far larger than its `ispe` is refused at once, and
// boxes that do not fit the file are refused with a message, never read past.
#include "AlphaTestSupport.h"

#include "../support/LoadFailure.h"
#include "formats/heif/HeifBoxes.h"
#include "formats/heif/HeifGraphic.h"
#include "info/ImageInfo.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vantile {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FileBytes(const char* name) {
    TFileStream stream(test::TestData(name), FileMode::OpenRead);
    return ReadRemaining(stream);
}

std::string CheckFailure(const Bytes& file) {
    return test::FailureMessage([&] { CheckHeifCodedSizes(file); });
}

const std::string kInvalid = "Ce n'est pas un fichier HEIF ou AVIF valide (";
const std::string kTooLarge = "Image trop grande : ";

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
Bytes BE(uint64_t value, int bytes) {
    Bytes out;
    // Bytes past the value's own eight are zeros.
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(shift >= 64 ? 0 : static_cast<uint8_t>(value >> shift));
    return out;
}
Bytes Text(const char* text) {
    return Bytes(text, text + std::char_traits<char>::length(text));
}
Bytes Box(const char* type, const Bytes& payload) {
    return Cat({BE(payload.size() + 8, 4), Text(type), payload});
}
Bytes FullBox(const char* type, uint8_t version, const Bytes& payload) {
    return Box(type, Cat({{version, 0, 0, 0}, payload}));
}

// Bits most significant first, closed by AV1's trailing one bit.
class BitWriter {
public:
    void Put(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used_ % 8 == 0)
                bytes_.push_back(0);
            bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - used_ % 8));
            ++used_;
        }
    }
    Bytes Done() {
        Put(1, 1);
        return bytes_;
    }

private:
    Bytes bytes_;
    int used_ = 0;
};

// A sequence header OBU stating the largest frame; `full` writes the long
// form, with timing, a decoder model and two operating points before the size.
Bytes SequenceHeaderObu(uint32_t width, uint32_t height, bool full = false) {
    BitWriter w;
    w.Put(0, 3);            // seq_profile
    w.Put(full ? 0 : 1, 1); // still_picture
    w.Put(full ? 0 : 1, 1); // reduced_still_picture_header
    if (!full) {
        w.Put(0, 5); // seq_level_idx
    } else {
        w.Put(1, 1);      // timing_info_present_flag
        w.Put(1, 32);     // num_units_in_display_tick
        w.Put(30, 32);    // time_scale
        w.Put(1, 1);      // equal_picture_interval
        w.Put(0b011, 3);  // num_ticks_per_picture_minus_1 = 2, as uvlc
        w.Put(1, 1);      // decoder_model_info_present_flag
        w.Put(9, 5);      // buffer_delay_length_minus_1: delays of 10 bits
        w.Put(1, 32);     // num_units_in_decoding_tick
        w.Put(0, 10);     // removal and presentation time lengths
        w.Put(1, 1);      // initial_display_delay_present_flag
        w.Put(1, 5);      // operating_points_cnt_minus_1
        w.Put(0x101, 12); // operating_point_idc[0]
        w.Put(8, 5);      // seq_level_idx[0], above 7: a tier bit follows
        w.Put(1, 1);      // seq_tier[0]
        w.Put(1, 1);      // decoder_model_present_for_this_op[0]
        w.Put(0x3ff, 10); // decoder_buffer_delay
        w.Put(0x155, 10); // encoder_buffer_delay
        w.Put(1, 1);      // low_delay_mode_flag
        w.Put(1, 1);      // initial_display_delay_present_for_this_op[0]
        w.Put(5, 4);      // initial_display_delay_minus_1
        w.Put(0, 12);     // operating_point_idc[1]
        w.Put(3, 5);      // seq_level_idx[1]
        w.Put(0, 1);      // no decoder model for it
        w.Put(0, 1);      // nor an initial delay
    }
    w.Put(15, 4); // frame_width_bits_minus_1
    w.Put(15, 4); // frame_height_bits_minus_1
    w.Put(width - 1, 16);
    w.Put(height - 1, 16);
    const Bytes payload = w.Done();
    return Cat({{0x0a, static_cast<uint8_t>(payload.size())}, payload});
}

// A one-item AVIF made here around coded bytes of the real fixture.
struct Avif {
    uint32_t width = 13, height = 7; // its ispe
    Bytes configObus;                // after av1C's four bytes
    Bytes data;

    Bytes Build() const {
        const Bytes ftyp =
            Box("ftyp", Cat({Text("avif"), BE(0, 4), Text("avif"), Text("mif1"), Text("miaf")}));
        const auto meta = [&](size_t dataAt) {
            const Bytes hdlr = FullBox("hdlr", 0, Cat({BE(0, 4), Text("pict"), BE(0, 13)}));
            const Bytes iloc = FullBox("iloc", 0,
                                       Cat({{0x44, 0x00},
                                            BE(1, 2),
                                            BE(1, 2),
                                            BE(0, 2),
                                            BE(1, 2),
                                            BE(dataAt, 4),
                                            BE(data.size(), 4)}));
            const Bytes infe = FullBox("infe", 2, Cat({BE(1, 2), BE(0, 2), Text("av01"), {0}}));
            const Bytes ipco =
                Box("ipco", Cat({FullBox("ispe", 0, Cat({BE(width, 4), BE(height, 4)})),
                                 Box("av1C", Cat({{0x81, 0x00, 0x0c, 0x00}, configObus}))}));
            const Bytes ipma = FullBox("ipma", 0, Cat({BE(1, 4), BE(1, 2), {2, 0x01, 0x82}}));
            return FullBox(
                "meta", 0,
                Cat({hdlr, FullBox("pitm", 0, BE(1, 2)), iloc,
                     FullBox("iinf", 0, Cat({BE(1, 2), infe})), Box("iprp", Cat({ipco, ipma}))}));
        };
        return Cat({ftyp, meta(ftyp.size() + meta(0).size() + 8), Box("mdat", data)});
    }
};

// The colour item of alpha.avif: a temporal delimiter, its 13 x 7 sequence
// header and the frame.
Bytes FixtureAv1Frame() {
    const Bytes file = FileBytes("alpha.avif");
    return Bytes(file.begin() + 481, file.begin() + 481 + 69);
}

// Found by fuzzing: a 13 x 7 grid whose grid box says 43533 x 24064. libheif
// allocated that canvas and decoded into it for half a minute before the
// size was refused.
TEST(HeifFrameBombs, TheFuzzedGridIsRefusedBeforeDecoding) {
    const char* name = "heif-grid-43533x24064.heic";
    THEIFGraphic heif;
    TFileStream stream(test::TestData(name), FileMode::OpenRead);
    EXPECT_EQ(test::FailureMessage([&] { heif.LoadFromStream(stream); }),
              "Image trop grande : 43533 x 24064 pixels dépasse la limite de 268435456 pixels");
    EXPECT_TRUE(heif.Empty());
    // The probe refuses it too, so it is never described as a 13 x 7 picture.
    TInfoImage info;
    EXPECT_FALSE(ProbeImageHeader(test::TestData(name), info));
}

// small.heic is a 13 x 7 grid of one 64 x 64 HEVC tile, its grid box in idat.
TEST(HeifFrameBombs, MutatedGridsAndBoxes) {
    struct Case {
        const char* what;
        size_t at;
        Bytes bytes;
        std::string failure;
        size_t cut = 0; // the file's length, when cut short
    } cases[] = {
        {"as made", 0, {}, test::kNoFailure},
        {"grid wider than its ispe",
         95,
         {0, 14},
         kInvalid + "grille de 14 x 7 pixels, boîte ispe de 13 x 7)"},
        {"grid over the pixel limit",
         95,
         {0xaa, 0x0d, 0x5e, 0x00},
         "Image trop grande : 43533 x 24064 pixels dépasse la limite de 268435456 pixels"},
        {"tile ispe larger than its coded frame",
         357,
         {0, 0, 0, 128},
         kInvalid + "image HEVC de 64 x 64 pixels, boîte ispe de 128 x 64)"},
        {"tile coded 63 pixels wider than its ispe", 357, {0, 0, 0, 1}, test::kNoFailure},
        {"iloc past its parent", 99, {0, 0, 0xff, 0xff}, kInvalid + "boîte iloc hors du fichier)"},
        {"iloc counts an item more", 113, {0, 3}, kInvalid + "boîte iloc tronquée)"},
        {"tile data past the file",
         131,
         {0, 1, 0, 0},
         kInvalid + "données de l'élément 1 hors du fichier)"},
        {"grid data past idat",
         147,
         {0, 0, 0, 9},
         kInvalid + "données de l'élément 2 hors du fichier)"},
        {"iref counts a tile more", 449, {0, 2}, kInvalid + "boîte iref tronquée)"},
        {"64-bit ftyp size past the file",
         0,
         {0, 0, 0, 1},
         kInvalid + "boîte ftyp hors du fichier)"},
        {"meta cut short", 0, {}, kInvalid + "boîte meta hors du fichier)", 300},
    };
    const Bytes original = FileBytes("small.heic");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = original;
        std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<long>(c.at));
        if (c.cut != 0)
            file.resize(c.cut);
        EXPECT_EQ(CheckFailure(file), c.failure);
        // Whoever refuses first, libheif or the check, the load ends in a message.
        const std::string load = test::LoadFailure<THEIFGraphic>(file);
        if (c.failure != test::kNoFailure) {
            EXPECT_TRUE(load.starts_with(kInvalid) || load.starts_with(kTooLarge)) << load;
        }
    }
}

TEST(HeifFrameBombs, Av1SequenceHeaderAgainstIspe) {
    struct Case {
        const char* what;
        uint32_t width, height;
        Bytes configObus;
        std::string failure;
    } cases[] = {
        {"coded as its ispe", 13, 7, {}, test::kNoFailure},
        {"ispe larger than the frame",
         20,
         7,
         {},
         kInvalid + "image AV1 de 13 x 7 pixels, boîte ispe de 20 x 7)"},
        {"av1C frame larger than ispe", 13, 7, SequenceHeaderObu(200, 7),
         kInvalid + "image AV1 de 200 x 7 pixels, boîte ispe de 13 x 7)"},
        {"av1C frame over the pixel limit", 13, 7, SequenceHeaderObu(43533, 24064),
         "Image trop grande : 43533 x 24064 pixels dépasse la limite de 268435456 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = Avif{c.width, c.height, c.configObus, FixtureAv1Frame()}.Build();
        EXPECT_EQ(CheckFailure(file), c.failure);
        THEIFGraphic heif;
        EXPECT_EQ(test::LoadFailure(heif, file), c.failure);
        if (c.failure == test::kNoFailure) {
            EXPECT_EQ(heif.Width(), 13);
            EXPECT_EQ(heif.Height(), 7);
        }
    }
    // The alpha plane is decoded with the picture, so its frame is checked too:
    // alpha.avif with the ispe of its alpha item (bytes 254-257) made wider.
    Bytes alpha = FileBytes("alpha.avif");
    alpha[257] = 100;
    EXPECT_EQ(CheckFailure(alpha), kInvalid + "image AV1 de 13 x 7 pixels, boîte ispe de 100 x 7)");
    // Item data that never states a frame size is refused, not waved through.
    const Bytes noHeader = Avif{13, 7, {}, {0x12, 0x00}}.Build();
    EXPECT_EQ(CheckFailure(noHeader), kInvalid + "pas d'en-tête de séquence AV1)");
}

TEST(HeifFrameBombs, Av1SequenceHeaderAmongTheObus) {
    // After a temporal delimiter and an OBU with an extension byte.
    const Bytes obus =
        Cat({{0x12, 0x00}, {0x7e, 0x00, 0x01, 0xaa}, SequenceHeaderObu(4000, 3000, true)});
    const auto size = Av1SequenceFrameSize(obus);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 4000);
    EXPECT_EQ(size->height, 3000);
    // Cut before its size fields: refused rather than read past.
    Bytes cut = SequenceHeaderObu(4000, 3000, true);
    cut.resize(12);
    cut[1] = 10;
    EXPECT_EQ(test::FailureMessage([&] { Av1SequenceFrameSize(cut); }),
              kInvalid + "en-tête de séquence AV1 tronqué)");
    // Only an item's head is read: a frame reaching past it, with no header
    // before it, leaves the size to av1C rather than failing.
    EXPECT_FALSE(Av1SequenceFrameSize(Bytes{0x32, 0xff, 0xff, 0x03, 0x10}));
}

} // namespace
} // namespace vantile
