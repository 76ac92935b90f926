// SPDX-License-Identifier: GPL-3.0-or-later
// ELF, 32 or 64 bit, either byte order: what a loader or a flasher stores is the file contents
// of each PT_LOAD program header, at its physical (load) address. What lies past p_filesz
// (.bss) is zeroed by the firmware's start-up, never stored.
#include "engine/FirmwareInput.h"

namespace {

// Reads an ELF file's loadable contents into chunks at their physical addresses. ReadElf checks
// the identification bytes first, as they choose the Layout and the byte order that Fields uses
// for every later field. It then checks that the header, the program header table and each segment
// lie inside the file before reading them, because Fields::At does no check itself. Any failure
// sets the problem text and ends the reading.
constexpr std::uint32_t kLoadable = 1;  // PT_LOAD

class Fields {
  public:
    Fields(std::string_view bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) {}

    // The `size`-byte field at `at`; the caller has checked that it is there.
    std::uint64_t At(std::uint64_t at, int size) const {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            // The most significant byte comes first in either order: little-endian 34 00 is read
            // as 00, then 34, giving 0x0034. The cast keeps a negative char from spreading its
            // sign over the value.
            const auto byte = static_cast<std::uint8_t>(
                m_bytes[static_cast<std::size_t>(at) +
                        static_cast<std::size_t>(m_bigEndian ? i : size - 1 - i)]);
            value = value << 8 | byte;
        }
        return value;
    }

  private:
    std::string_view m_bytes;
    bool m_bigEndian;
};

// Field places of the two classes.
struct Layout {
    int word;  // bytes of an address or offset
    std::uint64_t headerSize, phoff, phentsize, phnum;
    std::uint64_t entrySize, pOffset, pPaddr, pFilesz;
};
constexpr Layout kElf32{4, 52, 28, 42, 44, 32, 4, 12, 16};
constexpr Layout kElf64{8, 64, 32, 54, 56, 56, 8, 24, 32};

bool Fits(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    // Written as a subtraction because offset + size could wrap for large 64-bit fields and seem
    // to fit.
    return offset <= total && size <= total - offset;
}

}  // namespace

FirmwareInput ReadElf(std::string_view bytes) {
    FirmwareInput input;
    input.format = FirmwareFormat::Elf;
    // Six bytes are needed, as the class and the byte order stand at 4 and 5. The E is written as
    // \x45 because a plain E after \x7F would be read as part of that escape.
    if (bytes.size() < 6 || bytes.substr(0, 4) != "\x7F\x45LF") {
        input.problem = "not an ELF file: it does not begin with 7F 'E' 'L' 'F'";
        return input;
    }
    const int elfClass = bytes[4];
    const int order = bytes[5];
    if ((elfClass != 1 && elfClass != 2) || (order != 1 && order != 2)) {
        input.problem = "ELF class " + std::to_string(elfClass) + ", byte order " +
                        std::to_string(order) + ": neither 32/64 bit nor little/big endian";
        return input;
    }
    const Layout& l = elfClass == 1 ? kElf32 : kElf64;
    if (bytes.size() < l.headerSize) {
        input.problem = "the ELF header is cut short (" + std::to_string(bytes.size()) + " bytes)";
        return input;
    }
    const Fields f(bytes, order == 2);
    const std::uint64_t phoff = f.At(l.phoff, l.word);
    const std::uint64_t entrySize = f.At(l.phentsize, 2);
    const std::uint64_t count = f.At(l.phnum, 2);
    // A count of 0xFFFF is ELF's sign that the real number stands elsewhere, so it is refused.
    // Entries longer than the layout are accepted, as the loop steps by the file's own entry size.
    // Both factors are 16-bit values, so their product cannot overflow.
    if (count != 0 && (entrySize < l.entrySize || count == 0xFFFF ||
                       !Fits(phoff, entrySize * count, bytes.size()))) {
        input.problem = "the program header table (" + std::to_string(count) + " of " +
                        std::to_string(entrySize) + " bytes at offset " + std::to_string(phoff) +
                        ") does not fit the file of " + std::to_string(bytes.size()) + " bytes";
        return input;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = phoff + i * entrySize;
        if (f.At(at, 4) != kLoadable) continue;
        const std::uint64_t offset = f.At(at + l.pOffset, l.word);
        const std::uint64_t size = f.At(at + l.pFilesz, l.word);
        if (size == 0) continue;
        if (!Fits(offset, size, bytes.size())) {
            input.problem = "segment " + std::to_string(i) + ": its " + std::to_string(size) +
                            " bytes at offset " + std::to_string(offset) +
                            " lie past the end of the file (" + std::to_string(bytes.size()) +
                            " bytes): cut short?";
            return input;
        }
        // The chunk takes data.size() as its offset, so it must be pushed before its bytes are
        // appended. The origin i counts every program header, including those passed over.
        input.chunks.push_back(
            {f.At(at + l.pPaddr, l.word), input.data.size(), static_cast<std::size_t>(size), i});
        input.data.insert(input.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                          bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    }
    if (input.chunks.empty()) {
        input.problem = "no loadable segment with contents (PT_LOAD with file bytes) among its " +
                        std::to_string(count) + " program headers";
    }
    return input;
}
