// Small WMF and EMF files built record by record for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vantile::test {

// Assembles metafiles in memory as little-endian bytes. TBytes is the appending buffer under both
// builders, and its calls chain because they return the buffer itself. Each builder collects
// finished records as they are added, and Build puts a header before them and an end record after
// them, since the header states sizes known only then. Settings such as the box or the device may
// therefore be given before or after the records, while the records keep their call order.
class TBytes {
public:
    std::vector<uint8_t> data;
    TBytes& U8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    // Low byte first: 0x1234 is stored as 34 12, and U32 follows the same order by writing its low
    // half first.
    TBytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    TBytes& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    TBytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    TBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    TBytes& Bytes(const std::vector<uint8_t>& b) {
        data.insert(data.end(), b.begin(), b.end());
        return *this;
    }
};

// A WMF: optional placeable header, the standard header, records, end record.
class TWmfBuilder {
public:
    // Placeable: bounds in logical units and units per inch.
    TWmfBuilder& Placeable(int16_t left, int16_t top, int16_t right, int16_t bottom,
                           uint16_t inch) {
        placeable_ = true;
        box_ = {left, top, right, bottom};
        inch_ = inch;
        return *this;
    }
    TWmfBuilder& Objects(uint16_t count) {
        objects_ = count;
        return *this;
    }
    // A record of 16-bit parameters, in file order.
    TWmfBuilder& Record(uint16_t function, std::initializer_list<int> words) {
        TBytes params;
        // The cast keeps the low 16 bits, so signed coordinates and unsigned values fit in one
        // list: -1 becomes 0xFFFF.
        for (int w : words)
            params.U16(static_cast<uint16_t>(w));
        return Raw(function, params.data);
    }
    TWmfBuilder& Raw(uint16_t function, const std::vector<uint8_t>& params) {
        TBytes r;
        // WMF sizes count 16-bit words, including the three of size and function. Five parameter
        // bytes give 3 + 3 = 6 words: 6 bytes of head, 5 of data and the zero added below.
        r.U32(static_cast<uint32_t>(3 + (params.size() + 1) / 2)).U16(function).Bytes(params);
        if (params.size() % 2)
            r.U8(0);
        records_.Bytes(r.data);
        return *this;
    }
    std::vector<uint8_t> Build() const {
        TBytes out;
        if (placeable_) {
            out.U32(0x9AC6CDD7).U16(0);
            for (int16_t v : box_)
                out.I16(v);
            out.U16(inch_).U32(0).U16(0);
        }
        // Nine words of standard header and three of end record; the 22 placeable bytes stay
        // outside this count. Halving is exact because Raw pads every record to an even length.
        const uint32_t words = static_cast<uint32_t>(9 + records_.data.size() / 2 + 3);
        out.U16(1).U16(9).U16(0x300).U32(words).U16(objects_).U32(0).U16(0);
        out.Bytes(records_.data);
        out.U32(3).U16(0);
        return out.data;
    }

private:
    bool placeable_ = false;
    std::array<int16_t, 4> box_ = {};
    uint16_t inch_ = 1440;
    uint16_t objects_ = 8;
    TBytes records_;
};

// An EMF: header with frame (0.01 mm) and reference device, records, end record.
class TEmfBuilder {
public:
    TEmfBuilder& Frame(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        frame_ = {left, top, right, bottom};
        return *this;
    }
    TEmfBuilder& Bounds(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        bounds_ = {left, top, right, bottom};
        return *this;
    }
    // Reference device: pixels and millimetres (default 96 dots per inch).
    TEmfBuilder& Device(int32_t px, int32_t py, int32_t mmx, int32_t mmy) {
        device_ = {px, py, mmx, mmy};
        return *this;
    }
    // A record of 32-bit fields after type and size.
    TEmfBuilder& Record(uint32_t type, std::initializer_list<int64_t> fields) {
        TBytes body;
        // 64-bit fields let one list hold both negative coordinates and unsigned values up to
        // 0xFFFFFFFF.
        for (int64_t f : fields)
            body.U32(static_cast<uint32_t>(f));
        return Raw(type, body.data);
    }
    TEmfBuilder& Raw(uint32_t type, const std::vector<uint8_t>& body) {
        // EMF sizes are in bytes and include the 8 of type and size. Nothing is padded here, so
        // the caller must pass a body whose length is a multiple of four.
        records_.U32(type).U32(static_cast<uint32_t>(8 + body.size())).Bytes(body);
        ++count_;
        return *this;
    }
    std::vector<uint8_t> Build() const {
        TBytes out;
        const uint32_t total = static_cast<uint32_t>(88 + records_.data.size() + 20);
        out.U32(1).U32(88);
        for (int32_t v : bounds_)
            out.I32(v);
        for (int32_t v : frame_)
            out.I32(v);
        // The record count includes the header and the end record, hence the 2 added to count_.
        out.U32(0x464D4520).U32(0x10000).U32(total).U32(count_ + 2).U16(16).U16(0);
        out.U32(0).U32(0).U32(0);
        for (int32_t v : device_)
            out.I32(v);
        out.Bytes(records_.data);
        out.U32(14).U32(20).U32(0).U32(0).U32(20);
        return out.data;
    }

private:
    // Bounds include their last pixel, so 0 to 99 is 100 pixels wide. Frame does not adjust them;
    // a test changing one sets the other itself.
    std::array<int32_t, 4> bounds_ = {0, 0, 99, 49};
    std::array<int32_t, 4> frame_ = {0, 0, 2646, 1323};    // 100 x 50 pixels at 96 dpi
    std::array<int32_t, 4> device_ = {960, 960, 254, 254}; // 96 dots per inch
    TBytes records_;
    uint32_t count_ = 0;
};

} // namespace vantile::test
