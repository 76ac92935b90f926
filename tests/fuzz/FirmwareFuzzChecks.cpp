// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fuzz/FirmwareFuzzChecks.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/FirmwareInput.h"
#include "engine/FirmwareLayout.h"

namespace {

// Uses abort() rather than assert, so a broken property still stops the run when NDEBUG is
// defined; libFuzzer treats the abort as a crash and keeps the input.
[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

void CheckLayout(const FirmwareInput& input) {
    constexpr std::size_t kBound = 4096;
    const FirmwareLayout layout = LayOutFirmware(
        input, {.base = std::nullopt, .fill = 0xA5, .range = std::nullopt, .capacity = kBound});
    if (!layout.problem.empty()) {
        // A refusal is a valid outcome here, provided it comes with no partial image.
        if (!layout.image.empty()) Broken("a refused layout left an image");
        return;
    }
    if (layout.image.empty() || layout.image.size() > kBound) Broken("the image's size");
    if (layout.dataBytes + layout.fillBytes != layout.image.size())
        Broken("data and fill do not add up to the image");
    // No base was requested, so the image must start at the lowest address. The end is exclusive:
    // base 0x100 with 16 bytes ends at 0x110.
    if (layout.base != layout.lowest || layout.end - layout.base != layout.image.size())
        Broken("the image does not run from the lowest address to the highest");
    for (const FirmwareChunk& c : input.chunks) {
        for (std::size_t i = 0; i < c.size; ++i) {
            // The base is subtracted before narrowing to an index: with base 0x100, byte 2 of a
            // piece at 0x108 is image[10].
            if (layout.image[static_cast<std::size_t>(c.address - layout.base) + i] !=
                input.data[c.offset + i])
                Broken("a piece's byte is not in the image at its address");
        }
    }
}

void Check(std::string_view bytes, FirmwareFormat format, FirmwareInput (*read)(std::string_view)) {
    const FirmwareInput input = read(bytes);
    if (input.format != format) Broken("the reader names another format");
    std::size_t kept = 0;
    std::uint64_t origin = 0;
    for (const FirmwareChunk& c : input.chunks) {
        // Pieces must tile the data without gaps or overlap: sizes 16 and 8 need offsets 0 and 16,
        // and 24 bytes in total. This holds for refused input too, as the refusal is looked at
        // only afterwards.
        if (c.size == 0 || c.offset != kept) Broken("pieces do not follow each other in the data");
        kept += c.size;
        if (format != FirmwareFormat::Elf && (c.origin == 0 || c.origin <= origin))
            Broken("a text format's pieces do not come from ascending lines");
        origin = c.origin;
    }
    if (kept != input.data.size()) Broken("the data holds more than its pieces");
    if (!input.problem.empty()) {
        const bool named =
            input.problem.starts_with("line ") || input.problem == "the file holds no record";
        if (format != FirmwareFormat::Elf && !named) Broken("a refusal names no line");
        return;
    }
    // Tested one way only: detection may also name this format for input the reader refuses.
    if (DetectFirmwareFormat(bytes) != format)
        Broken("a file the reader takes whole is not recognised as its format");
    CheckLayout(input);
}

// Borrows the fuzzer's buffer without copying; the explicit length keeps zero bytes in the text.
std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

void CheckIntelHexInput(const std::uint8_t* data, std::size_t size) {
    Check(Text(data, size), FirmwareFormat::IntelHex, ReadIntelHex);
}

void CheckSRecordInput(const std::uint8_t* data, std::size_t size) {
    Check(Text(data, size), FirmwareFormat::SRecord, ReadSRecord);
}

void CheckElfInput(const std::uint8_t* data, std::size_t size) {
    Check(Text(data, size), FirmwareFormat::Elf, ReadElf);
}
