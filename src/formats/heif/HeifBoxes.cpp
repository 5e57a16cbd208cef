#include "formats/heif/HeifBoxes.h"

#include "formats/heif/HeifGraphic.h"
#include "image/Bitmap.h"
#include "platform/Errors.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vantile {

namespace {

[[noreturn]] void Invalid(const std::string& detail) {
    throw EInvalidGraphic(FormatMessage(kHeifInvalid, detail.c_str()));
}

constexpr uint32_t FourCC(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// A box type as it may be shown: hostile files put any bytes there.
std::string TypeName(uint32_t type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((type >> shift) & 0xff);
        name += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return name;
}

// Big-endian fields of one box, never past its end.
class TByteReader {
public:
    TByteReader(std::span<const uint8_t> bytes, std::string what)
        : bytes_(bytes), what_(std::move(what)) {}

    size_t Remaining() const { return bytes_.size() - at_; }
    uint64_t Read(size_t count) {
        Need(count);
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value = value << 8 | bytes_[at_++];
        return value;
    }
    uint8_t U8() { return static_cast<uint8_t>(Read(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Read(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Read(4)); }
    // A field of 0, 4 or 8 bytes, as iloc sizes them; 0 reads as 0.
    uint64_t Sized(unsigned size) {
        if (size != 0 && size != 4 && size != 8)
            Invalid("taille de champ " + std::to_string(size) + " dans " + what_);
        return Read(size);
    }
    std::span<const uint8_t> Take(size_t count) {
        Need(count);
        const std::span<const uint8_t> taken = bytes_.subspan(at_, count);
        at_ += count;
        return taken;
    }
    std::span<const uint8_t> Rest() { return Take(Remaining()); }

private:
    void Need(size_t count) const {
        if (count > Remaining())
            Invalid("boîte " + what_ + " tronquée");
    }

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    std::string what_;
};

// Bits of a codec header, most significant first, never past its end.
class TBitReader {
public:
    TBitReader(std::span<const uint8_t> bytes, const char* what) : bytes_(bytes), what_(what) {}

    uint32_t Bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (at_ >= bytes_.size() * 8)
                Invalid(std::string(what_) + " tronqué");
            value = value << 1 | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1u);
            ++at_;
        }
        return value;
    }
    bool Flag() { return Bits(1) != 0; }
    void Skip(size_t count) {
        for (; count > 32; count -= 32)
            Bits(32);
        Bits(static_cast<int>(count));
    }
    // Exp-Golomb (HEVC's ue(v)).
    uint32_t Ue() {
        int zeros = 0;
        while (!Flag())
            if (++zeros > 31)
                Invalid(std::string(what_) + " illisible");
        return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Bits(zeros));
    }
    // AV1's uvlc(): the same code, saturating at 2^32 - 1.
    uint32_t Uvlc() {
        int zeros = 0;
        while (!Flag())
            if (++zeros >= 32)
                return UINT32_MAX;
        return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Bits(zeros));
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    const char* what_;
};

// The boxes inside `bytes`, each checked to lie within it.
struct TBox {
    uint32_t type;
    std::span<const uint8_t> body;
};

// One box header, checked to lie within what is left of its parent.
TBox NextBox(TByteReader& reader) {
    const size_t left = reader.Remaining();
    uint64_t size = reader.U32();
    const uint32_t type = reader.U32();
    size_t header = 8;
    if (size == 1) {
        size = reader.Read(8);
        header = 16;
    } else if (size == 0) {
        size = left; // to the end of its parent
    }
    if (size < header || size > left)
        Invalid("boîte " + TypeName(type) + " hors du fichier");
    return {type, reader.Take(static_cast<size_t>(size) - header)};
}

// The boxes inside a box's body, which they must fill exactly.
std::vector<TBox> Children(std::span<const uint8_t> body, const char* parent) {
    std::vector<TBox> boxes;
    TByteReader reader(body, parent);
    while (reader.Remaining() > 0)
        boxes.push_back(NextBox(reader));
    return boxes;
}

const TBox* Find(const std::vector<TBox>& boxes, uint32_t type) {
    for (const TBox& box : boxes)
        if (box.type == type)
            return &box;
    return nullptr;
}

// What the meta box says of the items that make the primary picture.
struct TItem {
    uint32_t type = 0;
    bool located = false;
    unsigned method = 0;
    uint64_t base = 0;
    std::vector<std::pair<uint64_t, uint64_t>> extents; // offset, length
    std::vector<unsigned> properties;                   // indices into ipco, from 1
};

struct TReference {
    uint32_t type;
    uint32_t from;
    std::vector<uint32_t> to;
};

struct TMeta {
    std::span<const uint8_t> file;
    std::span<const uint8_t> idat;
    std::optional<uint32_t> primary;
    std::map<uint32_t, TItem> items;
    std::vector<TBox> properties;
    std::vector<TReference> references;
};

// Enough of an item's data for the codec headers at its start.
constexpr size_t kHeadBytes = 64 * 1024;

void ReadItemInfo(TMeta& meta, std::span<const uint8_t> body) {
    TByteReader reader(body, "iinf");
    const uint8_t version = reader.U8();
    reader.Read(3);
    reader.Read(version == 0 ? 2 : 4); // the count: the boxes themselves are what counts
    for (const TBox& infe : Children(reader.Rest(), "iinf")) {
        if (infe.type != FourCC("infe"))
            continue;
        TByteReader entry(infe.body, "infe");
        const uint8_t entryVersion = entry.U8();
        entry.Read(3);
        if (entryVersion < 2)
            continue; // no item type before version 2
        const uint32_t id = entryVersion == 2 ? entry.U16() : entry.U32();
        entry.U16(); // protection index
        meta.items[id].type = entry.U32();
    }
}

void ReadItemLocations(TMeta& meta, std::span<const uint8_t> body) {
    TByteReader reader(body, "iloc");
    const uint8_t version = reader.U8();
    reader.Read(3);
    if (version > 2)
        Invalid("boîte iloc de version " + std::to_string(version));
    const uint8_t sizes = reader.U8();
    const uint8_t moreSizes = reader.U8();
    const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15;
    const unsigned baseSize = moreSizes >> 4, indexSize = version > 0 ? (moreSizes & 15) : 0;
    const uint32_t count = version < 2 ? reader.U16() : reader.U32();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = version < 2 ? reader.U16() : reader.U32();
        TItem& item = meta.items[id];
        item.located = true;
        item.method = version > 0 ? (reader.U16() & 15) : 0;
        reader.U16(); // data reference: 0, this file
        item.base = reader.Sized(baseSize);
        const uint16_t extents = reader.U16();
        item.extents.clear();
        for (uint16_t e = 0; e < extents; ++e) {
            reader.Sized(indexSize);
            const uint64_t offset = reader.Sized(offsetSize);
            item.extents.emplace_back(offset, reader.Sized(lengthSize));
        }
    }
}

void ReadProperties(TMeta& meta, std::span<const uint8_t> body) {
    const std::vector<TBox> boxes = Children(body, "iprp");
    if (const TBox* ipco = Find(boxes, FourCC("ipco")))
        meta.properties = Children(ipco->body, "ipco");
    for (const TBox& box : boxes) {
        if (box.type != FourCC("ipma"))
            continue;
        TByteReader reader(box.body, "ipma");
        const uint8_t version = reader.U8();
        const uint32_t flags = static_cast<uint32_t>(reader.Read(3));
        const uint32_t count = reader.U32();
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t id = version < 1 ? reader.U16() : reader.U32();
            const uint8_t associations = reader.U8();
            for (uint8_t a = 0; a < associations; ++a)
                meta.items[id].properties.push_back((flags & 1) ? (reader.U16() & 0x7fffu)
                                                                : (reader.U8() & 0x7fu));
        }
    }
}

void ReadReferences(TMeta& meta, std::span<const uint8_t> body) {
    TByteReader reader(body, "iref");
    const uint8_t version = reader.U8();
    reader.Read(3);
    for (const TBox& box : Children(reader.Rest(), "iref")) {
        TByteReader refs(box.body, "iref");
        TReference reference{box.type, version == 0 ? refs.U16() : refs.U32(), {}};
        const uint16_t count = refs.U16();
        for (uint16_t i = 0; i < count; ++i)
            reference.to.push_back(version == 0 ? refs.U16() : refs.U32());
        meta.references.push_back(std::move(reference));
    }
}

TMeta ReadMeta(std::span<const uint8_t> file) {
    TMeta meta;
    meta.file = file;
    // The walk stops at the meta box: what follows (the media data, cut
    // short in a partly copied file, or trailing bytes) is read only where
    // iloc points.
    TByteReader top(file, "du fichier");
    std::optional<TBox> box;
    while (!box && top.Remaining() >= 8)
        if (const TBox next = NextBox(top); next.type == FourCC("meta"))
            box = next;
    if (!box)
        Invalid("pas de boîte meta");
    TByteReader reader(box->body, "meta");
    reader.Read(4);
    for (const TBox& child : Children(reader.Rest(), "meta")) {
        switch (child.type) {
        case FourCC("pitm"): {
            TByteReader pitm(child.body, "pitm");
            const uint8_t version = pitm.U8();
            pitm.Read(3);
            meta.primary = version == 0 ? pitm.U16() : pitm.U32();
            break;
        }
        case FourCC("iinf"):
            ReadItemInfo(meta, child.body);
            break;
        case FourCC("iloc"):
            ReadItemLocations(meta, child.body);
            break;
        case FourCC("iprp"):
            ReadProperties(meta, child.body);
            break;
        case FourCC("iref"):
            ReadReferences(meta, child.body);
            break;
        case FourCC("idat"):
            meta.idat = child.body;
            break;
        default:
            break;
        }
    }
    if (!meta.primary)
        Invalid("pas de boîte pitm");
    return meta;
}

// The first bytes of an item's data (up to kHeadBytes), every extent checked
// against the file or the idat box; `copy` holds them when they are in pieces.
std::span<const uint8_t> ItemHead(const TMeta& meta, uint32_t id, const TItem& item,
                                  std::vector<uint8_t>& copy) {
    const std::string name = "élément " + std::to_string(id);
    if (!item.located)
        Invalid(name + " sans emplacement");
    if (item.method > 1)
        Invalid(name + " construit par la méthode " + std::to_string(item.method));
    const std::span<const uint8_t> source = item.method == 0 ? meta.file : meta.idat;
    std::vector<std::span<const uint8_t>> pieces;
    for (const auto& [offset, length] : item.extents) {
        if (offset > source.size() || item.base > source.size() - offset)
            Invalid("données de l'" + name + " hors du fichier");
        const uint64_t start = item.base + offset;
        if (length > source.size() - start)
            Invalid("données de l'" + name + " hors du fichier");
        // A length of 0 is the rest of the source.
        pieces.push_back(
            source.subspan(static_cast<size_t>(start),
                           length == 0 ? std::dynamic_extent : static_cast<size_t>(length)));
    }
    if (pieces.size() == 1)
        return pieces[0].first(std::min(pieces[0].size(), kHeadBytes));
    copy.clear();
    for (const auto& piece : pieces)
        copy.insert(copy.end(), piece.begin(),
                    piece.begin() +
                        static_cast<long>(std::min(piece.size(), kHeadBytes - copy.size())));
    return copy;
}

const TBox* Property(const TMeta& meta, const TItem& item, uint32_t type) {
    for (const unsigned index : item.properties)
        if (index >= 1 && index <= meta.properties.size() &&
            meta.properties[index - 1].type == type)
            return &meta.properties[index - 1];
    return nullptr;
}

std::optional<THeifFrameSize> Extent(const TMeta& meta, const TItem& item) {
    const TBox* ispe = Property(meta, item, FourCC("ispe"));
    if (ispe == nullptr)
        return std::nullopt;
    TByteReader reader(ispe->body, "ispe");
    reader.Read(4);
    const uint32_t width = reader.U32();
    return THeifFrameSize{width, reader.U32()};
}

std::string SizeText(const THeifFrameSize& size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

// A coded frame is what the decoder allocates: within the pixel limit, and
// the size `ispe` states give or take the encoder's padding.
void CheckCoded(const THeifFrameSize& coded, const std::optional<THeifFrameSize>& extent,
                const char* codec) {
    TBitmap::CheckGridSize(coded.width, coded.height);
    if (!extent)
        return;
    if (coded.width < extent->width || coded.height < extent->height ||
        coded.width > extent->width + kHeifCodedPadding ||
        coded.height > extent->height + kHeifCodedPadding)
        Invalid(std::string("image ") + codec + " de " + SizeText(coded) +
                " pixels, boîte ispe de " + SizeText(*extent));
}

void CheckAv1(const TMeta& meta, const TItem& item, std::span<const uint8_t> head) {
    const std::optional<THeifFrameSize> extent = Extent(meta, item);
    bool found = false;
    if (const TBox* av1C = Property(meta, item, FourCC("av1C"))) {
        TByteReader reader(av1C->body, "av1C");
        reader.Read(4);
        if (const auto coded = Av1SequenceFrameSize(reader.Rest())) {
            CheckCoded(*coded, extent, "AV1");
            found = true;
        }
    }
    if (const auto coded = Av1SequenceFrameSize(head)) {
        CheckCoded(*coded, extent, "AV1");
        found = true;
    }
    if (!found)
        Invalid("pas d'en-tête de séquence AV1");
}

constexpr unsigned kHevcSps = 33;

void CheckHevc(const TMeta& meta, const TItem& item, std::span<const uint8_t> head) {
    const std::optional<THeifFrameSize> extent = Extent(meta, item);
    const TBox* hvcC = Property(meta, item, FourCC("hvcC"));
    if (hvcC == nullptr)
        Invalid("pas de boîte hvcC");
    TByteReader reader(hvcC->body, "hvcC");
    reader.Read(21);
    const unsigned lengthSize = (reader.U8() & 3u) + 1;
    const uint8_t arrays = reader.U8();
    bool found = false;
    for (uint8_t a = 0; a < arrays; ++a) {
        const unsigned type = reader.U8() & 0x3fu;
        const uint16_t count = reader.U16();
        for (uint16_t n = 0; n < count; ++n) {
            const std::span<const uint8_t> nal = reader.Take(reader.U16());
            if (type == kHevcSps) {
                CheckCoded(HevcSpsFrameSize(nal), extent, "HEVC");
                found = true;
            }
        }
    }
    if (!found)
        Invalid("pas de SPS HEVC");
    // A parameter set may also come before the first slice of the data; the
    // data may go on past the head read here, so a cut NAL ends the look.
    if (lengthSize == 3)
        return;
    TByteReader data(head, "données HEVC");
    while (data.Remaining() >= lengthSize) {
        const uint64_t length = data.Read(lengthSize);
        if (length == 0 || length > data.Remaining())
            break;
        const std::span<const uint8_t> nal = data.Take(static_cast<size_t>(length));
        const unsigned type = (nal[0] >> 1) & 0x3fu;
        if (type < 32) // a slice: the parameter sets are behind
            break;
        if (type == kHevcSps)
            CheckCoded(HevcSpsFrameSize(nal), extent, "HEVC");
    }
}

// A grid or an overlay states the size of the canvas the library allocates
// before its tiles are decoded: it must be the size `ispe` gives the item.
void CheckCanvas(const TMeta& meta, const TItem& item, std::span<const uint8_t> head,
                 bool overlay) {
    TByteReader reader(head, overlay ? "iovl" : "grid");
    reader.U8();
    const uint8_t flags = reader.U8();
    const unsigned fieldSize = (flags & 1) ? 4 : 2;
    if (overlay)
        reader.Read(8); // fill colour: four 16-bit values
    else
        reader.Read(2); // rows and columns
    const uint64_t width = reader.Read(fieldSize);
    const THeifFrameSize canvas{static_cast<int64_t>(width),
                                static_cast<int64_t>(reader.Read(fieldSize))};
    TBitmap::CheckGridSize(canvas.width, canvas.height);
    const std::optional<THeifFrameSize> extent = Extent(meta, item);
    if (extent && (canvas.width != extent->width || canvas.height != extent->height))
        Invalid(std::string(overlay ? "superposition" : "grille") + " de " + SizeText(canvas) +
                " pixels, boîte ispe de " + SizeText(*extent));
}

// The items an item is made from (its tiles, or the image an `iden` turns).
std::vector<uint32_t> Ingredients(const TMeta& meta, uint32_t id) {
    std::vector<uint32_t> found;
    for (const TReference& reference : meta.references)
        if (reference.type == FourCC("dimg") && reference.from == id)
            found.insert(found.end(), reference.to.begin(), reference.to.end());
    return found;
}

// Derived items nest: a bound on the depth keeps a loop of references finite
// even before `checked` catches it.
constexpr int kMaxDepth = 8;

void CheckItem(const TMeta& meta, uint32_t id, int depth, std::set<uint32_t>& checked) {
    if (!checked.insert(id).second)
        return;
    if (depth > kMaxDepth)
        Invalid("images dérivées trop imbriquées");
    const auto found = meta.items.find(id);
    if (found == meta.items.end())
        Invalid("élément " + std::to_string(id) + " absent");
    const TItem& item = found->second;
    std::vector<uint8_t> copy;
    switch (item.type) {
    case FourCC("av01"):
        CheckAv1(meta, item, ItemHead(meta, id, item, copy));
        break;
    case FourCC("hvc1"):
        CheckHevc(meta, item, ItemHead(meta, id, item, copy));
        break;
    case FourCC("grid"):
    case FourCC("iovl"):
        CheckCanvas(meta, item, ItemHead(meta, id, item, copy), item.type == FourCC("iovl"));
        [[fallthrough]];
    case FourCC("iden"):
        for (const uint32_t tile : Ingredients(meta, id))
            CheckItem(meta, tile, depth + 1, checked);
        break;
    default:
        break; // other kinds are the library's to refuse
    }
}

} // namespace

std::optional<THeifFrameSize> Av1SequenceFrameSize(std::span<const uint8_t> obus) {
    constexpr unsigned kSequenceHeader = 1, kFrameHeader = 3, kTileGroup = 4, kFrame = 6;
    TByteReader reader(obus, "OBU");
    while (reader.Remaining() > 0) {
        const uint8_t header = reader.U8();
        const unsigned type = (header >> 3) & 15u;
        if (header & 4)
            reader.U8(); // extension: temporal and spatial layer
        size_t size = reader.Remaining();
        if (header & 2) {
            uint64_t value = 0;
            for (int i = 0;; ++i) {
                if (i == 8)
                    Invalid("taille d'OBU illisible");
                const uint8_t byte = reader.U8();
                value |= uint64_t{byte & 0x7fu} << (7 * i);
                if (!(byte & 0x80))
                    break;
            }
            if (value > reader.Remaining()) {
                // Only the head of a large item is given: an OBU other than
                // the sequence header may go on past it.
                if (type != kSequenceHeader)
                    return std::nullopt;
                Invalid("OBU tronquée");
            }
            size = static_cast<size_t>(value);
        }
        const std::span<const uint8_t> payload = reader.Take(size);
        if (type == kFrameHeader || type == kTileGroup || type == kFrame)
            return std::nullopt; // pixels without a sequence header before them
        if (type != kSequenceHeader)
            continue;

        TBitReader bits(payload, "en-tête de séquence AV1");
        bits.Bits(3); // seq_profile
        bits.Flag();  // still_picture
        if (bits.Flag()) {
            bits.Bits(5); // reduced_still_picture_header: seq_level_idx[0] alone
        } else {
            bool decoderModel = false;
            int delayLength = 0;
            if (bits.Flag()) { // timing_info_present_flag
                bits.Bits(32); // num_units_in_display_tick
                bits.Bits(32); // time_scale
                if (bits.Flag())
                    bits.Uvlc(); // num_ticks_per_picture_minus_1
                decoderModel = bits.Flag();
                if (decoderModel) {
                    delayLength = static_cast<int>(bits.Bits(5)) + 1;
                    bits.Bits(32); // num_units_in_decoding_tick
                    bits.Bits(10); // removal and presentation time lengths
                }
            }
            const bool initialDelay = bits.Flag();
            const unsigned points = bits.Bits(5) + 1;
            for (unsigned i = 0; i < points; ++i) {
                bits.Bits(12); // operating_point_idc
                if (bits.Bits(5) > 7)
                    bits.Flag(); // seq_tier
                if (decoderModel && bits.Flag()) {
                    bits.Skip(2 * static_cast<size_t>(delayLength)); // decoder, encoder delays
                    bits.Flag();                                     // low_delay_mode_flag
                }
                if (initialDelay && bits.Flag())
                    bits.Bits(4);
            }
        }
        const int widthBits = static_cast<int>(bits.Bits(4)) + 1;
        const int heightBits = static_cast<int>(bits.Bits(4)) + 1;
        const int64_t width = int64_t{bits.Bits(widthBits)} + 1;
        return THeifFrameSize{width, int64_t{bits.Bits(heightBits)} + 1};
    }
    return std::nullopt;
}

THeifFrameSize HevcSpsFrameSize(std::span<const uint8_t> nal) {
    // The emulation-prevention byte after two zeros is not part of the syntax.
    std::vector<uint8_t> rbsp;
    rbsp.reserve(nal.size());
    int zeros = 0;
    for (size_t i = 2; i < nal.size(); ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(nal[i]);
    }
    TBitReader bits(rbsp, "SPS HEVC");
    bits.Bits(4); // sps_video_parameter_set_id
    const unsigned subLayers = bits.Bits(3);
    bits.Flag(); // sps_temporal_id_nesting_flag
    // profile_tier_level: the general profile and level, then each sub-layer's.
    bits.Skip(88 + 8);
    std::vector<std::pair<bool, bool>> present(subLayers);
    for (auto& [profile, level] : present) {
        profile = bits.Flag();
        level = bits.Flag();
    }
    if (subLayers > 0)
        bits.Skip(2 * (8 - subLayers));
    for (const auto& [profile, level] : present)
        bits.Skip((profile ? 88 : 0) + (level ? 8 : 0));
    bits.Ue(); // sps_seq_parameter_set_id
    const uint32_t chroma = bits.Ue();
    bool separatePlanes = false;
    if (chroma == 3)
        separatePlanes = bits.Flag();
    const int64_t width = bits.Ue();
    const int64_t height = bits.Ue();
    THeifFrameSize size{width, height};
    if (bits.Flag()) { // conformance_window_flag: offsets in chroma samples
        const int64_t unitX = (chroma == 1 || chroma == 2) && !separatePlanes ? 2 : 1;
        const int64_t unitY = chroma == 1 && !separatePlanes ? 2 : 1;
        const int64_t left = bits.Ue(), right = bits.Ue();
        const int64_t top = bits.Ue(), bottom = bits.Ue();
        size.width -= unitX * (left + right);
        size.height -= unitY * (top + bottom);
        if (size.width <= 0 || size.height <= 0)
            Invalid("fenêtre de conformité HEVC plus grande que l'image");
    }
    return size;
}

void CheckHeifCodedSizes(std::span<const uint8_t> file) {
    const TMeta meta = ReadMeta(file);
    std::set<uint32_t> checked;
    CheckItem(meta, *meta.primary, 0, checked);
    // The alpha plane is an item of its own, decoded with the picture.
    for (const TReference& reference : meta.references)
        if (reference.type == FourCC("auxl"))
            for (const uint32_t to : reference.to)
                if (to == *meta.primary)
                    CheckItem(meta, reference.from, 0, checked);
}

} // namespace vantile
