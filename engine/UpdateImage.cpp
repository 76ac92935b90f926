// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/UpdateImage.h"

#include <cstdio>
#include <memory>

#include "engine/FileOpen.h"

namespace {

bool IsScanfSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A character source with one character of push-back that knows where it stands.
template <typename Raw>
class Counted {
  public:
    explicit Counted(Raw raw) : m_raw(raw) {}
    int Get() {
        const int c = m_raw.Get();
        if (c == EOF) return c;
        m_last = {m_offset, m_line, m_column};
        ++m_offset;
        if (c == '\n') {
            ++m_line;
            m_column = 1;
        } else {
            ++m_column;
        }
        return c;
    }
    void Unget(int c) {
        if (c == EOF) return;
        m_raw.Unget(c);
        m_offset = m_last.offset;
        m_line = m_last.line;
        m_column = m_last.column;
    }
    // Back to the first byte, forgetting what was read.
    void Rewind() {
        m_raw.Rewind();
        m_offset = 0;
        m_line = 1;
        m_column = 1;
    }
    // The next character counts as the first of its line; offsets go on as they were.
    void RestartColumn() { m_column = 1; }
    // Where the next character stands.
    ReadStop Here() const {
        ReadStop at;
        at.offset = m_offset;
        at.line = m_line;
        at.column = m_column;
        return at;
    }

  private:
    struct Position {
        std::uint64_t offset = 0;
        std::uint32_t line = 1;
        std::uint32_t column = 1;
    };
    Raw m_raw;
    std::uint64_t m_offset = 0;
    std::uint32_t m_line = 1;
    std::uint32_t m_column = 1;
    Position m_last;
};

// One "%2X" conversion over a character source with one character of push-back, the way
// the C library's formatted input reads it. Returns false when the conversion fails, which
// ends the reading of the file; `stop` then says where and at what.
template <typename Source>
bool ConvertOne(Source& src, std::uint8_t& out, ReadStop& stop) {
    int c = src.Get();
    while (IsScanfSpace(c)) c = src.Get();
    src.Unget(c);
    stop = src.Here();
    stop.atEnd = c == EOF;
    stop.character = c == EOF ? 0 : static_cast<unsigned char>(c);
    c = src.Get();
    int width = 2;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        --width;
        c = src.Get();
    }
    unsigned value = 0;
    int digits = 0;
    while (width > 0 && HexValue(c) >= 0) {
        value = value * 16 + static_cast<unsigned>(HexValue(c));
        ++digits;
        --width;
        if (width > 0) c = src.Get();
    }
    if (width > 0) src.Unget(c);
    if (digits == 0) return false;
    // A negative number converts as its two's complement; the byte keeps the low eight bits.
    out = static_cast<std::uint8_t>(negative ? 0u - value : value);
    return true;
}

struct FileSource {
    std::FILE* file;
    // The file belongs to this reader alone: no lock per character.
#ifdef _WIN32
    int Get() {
        return _getc_nolock(file);
    }
#else
    int Get() {
        return getc_unlocked(file);
    }
#endif
    void Unget(int c) {
        if (c != EOF) std::ungetc(c, file);
    }
    void Rewind() {
        std::rewind(file);
    }
};

struct TextSource {
    std::string_view text;
    std::size_t pos = 0;
    int Get() { return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : EOF; }
    void Unget(int c) {
        if (c != EOF) --pos;
    }
    void Rewind() { pos = 0; }
};

// Skips a UTF-8 byte-order mark at the very start; anything else is read from the start.
template <typename Source>
void SkipByteOrderMark(Source& src) {
    static constexpr int kMark[] = {0xEF, 0xBB, 0xBF};
    for (int expected : kMark) {
        if (src.Get() != expected) {
            src.Rewind();
            return;
        }
    }
    // An editor shows no column for the mark: the first character is in column 1.
    src.RestartColumn();
}

// Whether a hexadecimal digit is still to come.
template <typename Source>
bool DigitsFollow(Source& src) {
    for (int c = src.Get(); c != EOF; c = src.Get()) {
        if (HexValue(c) >= 0) return true;
    }
    return false;
}

// Fills the image; false when one byte value more than the image holds was converted.
template <typename Raw>
bool FillImage(Raw raw, UpdateImage& image) {
    Counted<Raw> src(raw);
    image.size = 0;
    image.stop = {};
    SkipByteOrderMark(src);
    std::uint8_t value = 0;
    while (ConvertOne(src, value, image.stop)) {
        if (image.size == kUpdateImageCapacity) return false;
        image.bytes[image.size++] = value;
    }
    if (!image.stop.atEnd) {
        // Past the character that ended the reading: the character itself is no digit, or a
        // sign that no digit followed.
        src.Get();
        image.stop.digitsFollow = DigitsFollow(src);
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool HasUpdateFileName(std::string_view fileName) {
    static constexpr char kPrefix[] = {'u', 'h', '1'};
    if (fileName.size() < 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        char c = fileName[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPrefix[i]) return false;
    }
    return true;
}

LoadOutcome LoadUpdateImage(const std::string& path, std::string_view fileName,
                            UpdateImage& image) {
    image.size = 0;
    std::unique_ptr<std::FILE, FileCloser> file(OpenFileForReading(path));
    if (!file) return LoadOutcome::CannotOpen;
    // A directory opens for reading here but yields no bytes; taking it for an empty update
    // would report success for a file that was never there.
    if (IsDirectoryStream(file.get())) return LoadOutcome::CannotOpen;
    if (!HasUpdateFileName(fileName)) return LoadOutcome::WrongName;
    std::rewind(file.get());
    const bool fits = FillImage(FileSource{file.get()}, image);
    if (std::ferror(file.get())) {
        image.size = 0;
        return LoadOutcome::CannotOpen;
    }
    if (!fits) {
        image.size = 0;
        return LoadOutcome::TooLarge;
    }
    return LoadOutcome::Loaded;
}

bool ParseUpdateText(std::string_view text, UpdateImage& image) {
    if (FillImage(TextSource{text}, image)) return true;
    image.size = 0;
    return false;
}

std::uint32_t RecordSizeAt(const UpdateImage& image, std::uint32_t offset) {
    const std::uint32_t length =
        (static_cast<std::uint32_t>(image.bytes[offset]) << 8) | image.bytes[offset + 1];
    return length + 2;
}

VerifyResult VerifyUpdateImageDetailed(const UpdateImage& image) {
    VerifyResult result;
    std::uint32_t offset = 0;
    while (offset < image.size) {
        const std::uint32_t left = image.size - offset;
        if (left < 4) return {false, result.records, offset};
        const std::uint32_t recordSize = RecordSizeAt(image, offset);
        if (recordSize < 4 || recordSize > left) return {false, result.records, offset};
        std::uint16_t sum = 0;
        const std::uint32_t dataEnd = offset + recordSize - 2;
        for (std::uint32_t i = offset + 2; i < dataEnd; ++i) {
            sum = static_cast<std::uint16_t>(sum + image.bytes[i]);
        }
        const std::uint16_t checksum =
            static_cast<std::uint16_t>(image.bytes[dataEnd] | (image.bytes[dataEnd + 1] << 8));
        if (static_cast<std::uint16_t>(sum + checksum) != 0) {
            return {false, result.records, offset};
        }
        ++result.records;
        offset += recordSize;
    }
    return result;
}

bool VerifyUpdateImage(const UpdateImage& image) {
    return VerifyUpdateImageDetailed(image).ok;
}

ImageVerdict JudgeUpdateImage(const UpdateImage& image) {
    if (image.size == 0) return ImageVerdict::Empty;
    if (!image.stop.atEnd && image.stop.digitsFollow) return ImageVerdict::StoppedEarly;
    return VerifyUpdateImage(image) ? ImageVerdict::Good : ImageVerdict::BadRecord;
}
