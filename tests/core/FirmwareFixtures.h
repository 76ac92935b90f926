// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small inputs in the toolchain formats, each record with its right checksum, so that a test
// breaks exactly the one thing it is about.

#include <cstdint>
#include <string>
#include <vector>

namespace firmware_fixtures {

using Bytes = std::vector<std::uint8_t>;

inline std::string Hex2(unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// One Intel HEX record with its checksum.
inline std::string HexLine(unsigned type, unsigned offset, const Bytes& data) {
    Bytes all = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
                 static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(type)};
    all.insert(all.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = ":";
    for (std::uint8_t b : all) {
        sum += b;
        line += Hex2(b);
    }
    return line + Hex2((0x100 - (sum & 0xFF)) & 0xFF) + "\r\n";
}

// One S-record with its checksum; `addressBytes` from the type.
inline std::string SLine(int type, std::uint32_t address, const Bytes& data) {
    static constexpr int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    const int width = kAddressBytes[type];
    Bytes all = {static_cast<std::uint8_t>(width + data.size() + 1)};
    for (int i = width - 1; i >= 0; --i)
        all.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    all.insert(all.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = "S" + std::to_string(type);
    for (std::uint8_t b : all) {
        sum += b;
        line += Hex2(b);
    }
    return line + Hex2(~sum & 0xFF) + "\n";
}

// An ELF file of the given class and byte order with these program headers, each segment's
// bytes placed after the table.
struct Segment {
    std::uint32_t type;
    std::uint64_t paddr;
    Bytes bytes;
    std::uint64_t memsz;
};
inline std::string ElfFile(bool is64, bool bigEndian, const std::vector<Segment>& segments) {
    std::string out;
    auto put = [&](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (bigEndian ? size - 1 - i : i);
            out.push_back(static_cast<char>(value >> shift));
        }
    };
    const int word = is64 ? 8 : 4;
    const std::uint64_t header = is64 ? 64 : 52;
    const std::uint64_t entry = is64 ? 56 : 32;
    out = std::string("\x7F\x45LF", 4);
    out.push_back(is64 ? 2 : 1);
    out.push_back(bigEndian ? 2 : 1);
    out.push_back(1);
    out.resize(16, '\0');
    put(2, 2);          // e_type: executable
    put(40, 2);         // e_machine: ARM
    put(1, 4);          // e_version
    put(0, word);       // e_entry
    put(header, word);  // e_phoff
    put(0, word);       // e_shoff
    put(0, 4);          // e_flags
    put(header, 2);
    put(entry, 2);
    put(segments.size(), 2);
    put(0, 2);
    put(0, 2);
    put(0, 2);
    std::uint64_t at = header + entry * segments.size();
    for (const Segment& s : segments) {
        put(s.type, 4);
        if (is64) put(5, 4);               // p_flags comes second in ELF64
        put(at, word);                     // p_offset
        put(s.paddr + 0x1000'0000, word);  // p_vaddr: where it runs, not where it is stored
        put(s.paddr, word);
        put(s.bytes.size(), word);
        put(s.memsz, word);
        if (!is64) put(5, 4);
        put(4, word);  // p_align
        at += s.bytes.size();
    }
    for (const Segment& s : segments) out.append(s.bytes.begin(), s.bytes.end());
    return out;
}

}  // namespace firmware_fixtures
