// The portable pixel map probe: "P1" to "P6", then the width and the height
// as decimal text, with "#" comments anywhere in between.
#include "formats/pnm/PnmFormat.h"

#include "formats/shared/Probes.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace vantile::LireEntete1 {

namespace {

// The file's characters, read a buffer at a time.
class CharSource {
public:
    static constexpr int kEnd = -1;

    explicit CharSource(THeaderReader& file) : file_(file) {}

    int Peek() {
        if (next_ == filled_) {
            offset_ += static_cast<int64_t>(filled_);
            filled_ = file_.ReadUpTo(offset_, buffer_);
            next_ = 0;
            if (filled_ == 0)
                return kEnd;
        }
        return buffer_[next_];
    }
    int Get() {
        const int c = Peek();
        if (c != kEnd)
            ++next_;
        return c;
    }

private:
    THeaderReader& file_;
    std::array<uint8_t, 4096> buffer_{};
    int64_t offset_ = 0;
    size_t filled_ = 0, next_ = 0;
};

bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
bool IsLineEnd(int c) {
    return c == '\r' || c == '\n';
}

// The first line without its end; nothing when the file ends before a line end.
std::optional<std::string> FirstLine(CharSource& source) {
    std::string line;
    int c;
    while ((c = source.Get()) != CharSource::kEnd && !IsLineEnd(c))
        line += static_cast<char>(c);
    if (c == CharSource::kEnd)
        return std::nullopt;
    return line; // a line feed after a carriage return is skipped with the blanks
}

// Characters come from the rest of the first line, then from the file.
class NumberScanner {
public:
    NumberScanner(std::string rest, CharSource& source) : rest_(std::move(rest)), source_(source) {}

    // The next decimal number; nothing when the file ends first or the number
    // is too large for a size.
    std::optional<int32_t> Next() {
        int c;
        for (;;) {
            c = Get();
            if (c == CharSource::kEnd)
                return std::nullopt;
            if (IsDigit(c))
                break;
            if (c == '#' && !SkipComment())
                return std::nullopt;
        }
        int64_t value = c - '0';
        while (IsDigit(Peek())) {
            value = value * 10 + (Get() - '0');
            if (value > std::numeric_limits<int32_t>::max())
                return std::nullopt;
        }
        return static_cast<int32_t>(value);
    }

private:
    int Peek() {
        return used_ < rest_.size() ? static_cast<uint8_t>(rest_[used_]) : source_.Peek();
    }
    int Get() {
        return used_ < rest_.size() ? static_cast<uint8_t>(rest_[used_++]) : source_.Get();
    }
    // Drops the rest of the line; false when the file ends first.
    bool SkipComment() {
        for (int c; (c = Get()) != CharSource::kEnd;)
            if (IsLineEnd(c))
                return true;
        return false;
    }

    std::string rest_;
    size_t used_ = 0;
    CharSource& source_;
};

} // namespace

// The numbers may follow the magic on the first line or come on later lines.
void ProbePortableMap(THeaderReader& file, ProbeResult& result) {
    CharSource source(file);
    std::optional<std::string> line = FirstLine(source);
    if (!line)
        return;
    if (const size_t comment = line->find('#'); comment != std::string::npos)
        line->erase(comment);
    if (line->empty() || (*line)[0] != 'P')
        return;
    result.FormatName = "Portable pixel map images";
    const std::string kind = line->substr(1, 1);
    if (kind.empty() || !IsDigit(static_cast<uint8_t>(kind[0])))
        throw EConvertError(FormatMessage(kNotAnIntegerMessage, kind.c_str()));
    static const uint8_t depthOfKind[10] = {0, 1, 3, 6, 1, 3, 6, 0, 0, 0};
    const uint8_t depth = depthOfKind[kind[0] - '0'];
    if (depth == 0)
        return;
    NumberScanner numbers(line->substr(2) + '\n', source);
    const std::optional<int32_t> width = numbers.Next();
    const std::optional<int32_t> height = width ? numbers.Next() : std::nullopt;
    if (!width || !height)
        return;
    result.SetSize(*width, *height);
    result.DepthCode = depth;
}

} // namespace vantile::LireEntete1
