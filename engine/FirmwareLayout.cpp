// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/FirmwareLayout.h"

#include <algorithm>
#include <limits>

#include "engine/HexText.h"

namespace {

// Lays the chunks of a firmware input into one contiguous image that starts at a base address, or
// explains why that cannot be done. LayOutFirmware trims the chunks to pieces, finds their bounds,
// refuses data below the base or beyond the capacity, and then copies the pieces over the fill
// byte. The order matters: each check keeps a later sum, subtraction or allocation within bounds.
// A piece points to its chunk so that messages can name the origin, so the input must outlive the
// pieces.
struct Piece {
    std::uint64_t address = 0;
    std::size_t offset = 0;  // into FirmwareInput::data
    std::size_t size = 0;
    const FirmwareChunk* chunk = nullptr;
    std::uint64_t End() const { return address + size; }
};

// The chunks with their bytes inside the range, in the input's order.
std::vector<Piece> KeptPieces(const FirmwareInput& input,
                              const std::optional<AddressRange>& range) {
    std::vector<Piece> pieces;
    pieces.reserve(input.chunks.size());
    for (const FirmwareChunk& c : input.chunks) {
        Piece p{c.address, c.offset, c.size, &c};
        if (range) {
            // Cuts the chunk to the range, whose end is exclusive. A chunk of 0x20 bytes at 0x100
            // with the range 0x110 to 0x118 gives start 0x110, an offset 0x10 further on and a
            // size of 8.
            const std::uint64_t start = std::max(p.address, range->start);
            const std::uint64_t end = std::min(p.End(), range->end);
            if (start >= end) continue;
            p.offset += static_cast<std::size_t>(start - p.address);
            p.size = static_cast<std::size_t>(end - start);
            p.address = start;
        }
        if (p.size != 0) pieces.push_back(p);
    }
    return pieces;
}

std::string Span(std::uint64_t start, std::uint64_t end) {
    // The end is exclusive, but the text names the last byte: 0x100 to 0x200 is shown as ending at
    // 0x1FF.
    return AddressText(start) + "-" + AddressText(end - 1);
}

// Why data from `lowest` to `end` does not fit: the block beyond the widest gap, when there is
// one, is named with where it came from, as that is nearly always a far block the user did
// not mean to store.
std::string TooLarge(const FirmwareInput& input, std::vector<Piece> pieces, std::uint64_t base,
                     std::uint64_t lowest, std::uint64_t end, std::size_t capacity) {
    const std::uint64_t size = end - base;
    const std::string over = "the image would be " + std::to_string(size) + " bytes, " +
                             std::to_string(size - capacity) + " more than the " +
                             std::to_string(capacity) + " that fit the update file";
    // The data alone would fit, so the distance from the base is to blame. With a capacity of 100,
    // base 0 and data from 200 to 250, the image would be 250 bytes for 50 of data.
    if (end - lowest <= capacity) {
        return "the data at " + Span(lowest, end) + " lies " + AddressText(lowest - base) +
               " bytes above the base " + AddressText(base) + ": " + over;
    }
    // Sorts its own copy; the caller's pieces keep the input's order.
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.address < b.address; });
    // The widest gap between the blocks the sorted pieces form.
    std::uint64_t reach = pieces.front().End();
    std::size_t split = 0;
    std::uint64_t widest = 0;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        // Measured from the highest end so far, since a piece may lie inside an earlier, longer
        // one. Pieces 0-100, 10-20 and 150-160 (ends exclusive) have a gap of 50 before the third,
        // so split becomes 2. Of equal gaps the first is kept.
        if (pieces[i].address > reach && pieces[i].address - reach > widest) {
            widest = pieces[i].address - reach;
            split = i;
        }
        reach = std::max(reach, pieces[i].End());
    }
    // Piece 0 can never follow a gap, so 0 means that the pieces touch or overlap throughout.
    if (split == 0) {
        return "the data at " + Span(lowest, end) + " is " + std::to_string(end - lowest) +
               " bytes without a gap: " + over;
    }
    std::uint64_t lowEnd = 0;
    std::size_t lowBytes = 0;
    std::size_t highBytes = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i < split) {
            lowEnd = std::max(lowEnd, pieces[i].End());
            lowBytes += pieces[i].size;
        } else {
            highBytes += pieces[i].size;
        }
    }
    const std::uint64_t highStart = pieces[split].address;
    // The smaller side is the stray one.
    if (highBytes <= lowBytes) {
        return "records at " + Span(highStart, end) + " (" +
               ChunkOrigin(input, *pieces[split].chunk) + ") are " +
               AddressText(highStart - lowEnd) + " bytes past the rest (" + Span(lowest, lowEnd) +
               "): " + over + "; is that option bytes? use --base/--range";
    }
    return "records at " + Span(lowest, lowEnd) + " (" + ChunkOrigin(input, *pieces[0].chunk) +
           ") are " + AddressText(highStart - lowEnd) + " bytes below the rest (" +
           Span(highStart, end) + "): " + over + "; use --base/--range";
}

}  // namespace

std::string AddressText(std::uint64_t address) {
    return "0x" + hex_text::Hex(address, 8);
}

FirmwareLayout LayOutFirmware(const FirmwareInput& input, const LayoutOptions& options) {
    FirmwareLayout layout;
    for (const FirmwareChunk& c : input.chunks) {
        // Must precede any call of End(), which would wrap. The exclusive end itself has to fit 64
        // bits, so even one byte at the very last address is refused. Chunks outside the range are
        // tested too, as trimming them also computes their end.
        if (c.size > std::numeric_limits<std::uint64_t>::max() - c.address) {
            layout.problem = ChunkOrigin(input, c) + ": its " + std::to_string(c.size) +
                             " bytes at " + AddressText(c.address) +
                             " run past the end of the address space";
            return layout;
        }
    }
    const std::vector<Piece> pieces = KeptPieces(input, options.range);
    if (pieces.empty()) {
        layout.problem =
            options.range ? "no data in the range " + Span(options.range->start, options.range->end)
                          : "no data";
        return layout;
    }
    layout.lowest = std::numeric_limits<std::uint64_t>::max();
    for (const Piece& p : pieces) {
        layout.lowest = std::min(layout.lowest, p.address);
        layout.end = std::max(layout.end, p.End());
    }
    // A given base may lie below the data; the bytes between then hold the fill value.
    layout.base = options.base.value_or(layout.lowest);
    for (const Piece& p : pieces) {
        if (p.address < layout.base) {
            layout.problem = ChunkOrigin(input, *p.chunk) + ": data at " + AddressText(p.address) +
                             " lies below the base " + AddressText(layout.base) +
                             "; use --base, or --range to leave it out";
            return layout;
        }
    }
    // No piece lies below the base here, so the subtraction cannot wrap. Testing before the
    // allocation keeps a far block from asking for a huge image.
    if (layout.end - layout.base > options.capacity) {
        layout.problem =
            TooLarge(input, pieces, layout.base, layout.lowest, layout.end, options.capacity);
        layout.tooLarge = true;
        return layout;
    }
    const auto size = static_cast<std::size_t>(layout.end - layout.base);
    layout.image.assign(size, options.fill);
    // Which piece wrote each byte, for an overlap's message; 0: none yet.
    std::vector<std::uint32_t> writer(size, 0);
    for (std::size_t n = 0; n < pieces.size(); ++n) {
        const Piece& p = pieces[n];
        const auto at = static_cast<std::size_t>(p.address - layout.base);
        for (std::size_t i = 0; i < p.size; ++i) {
            const std::uint8_t byte = input.data[p.offset + i];
            // Writing the same value twice is accepted; only a different value is a conflict. If
            // 0x100 got AA, a second AA passes and BB is refused.
            if (writer[at + i] != 0 && layout.image[at + i] != byte) {
                const Piece& first = pieces[writer[at + i] - 1];
                layout.problem = ChunkOrigin(input, *p.chunk) + ": writes " + hex_text::Hex(byte) +
                                 " at " + AddressText(p.address + i) + ", where " +
                                 ChunkOrigin(input, *first.chunk) + " wrote " +
                                 hex_text::Hex(layout.image[at + i]);
                // No partly written image is handed out with the problem.
                layout.image.clear();
                return layout;
            }
            // Counts each address once, however many pieces write it, so that the fill count below
            // comes out right.
            if (writer[at + i] == 0) ++layout.dataBytes;
            layout.image[at + i] = byte;
            // Stored as n + 1 because 0 means unwritten. An equal rewrite also replaces the entry,
            // so a later conflict names the latest writer.
            writer[at + i] = static_cast<std::uint32_t>(n + 1);
        }
    }
    // Two 16-byte pieces at 0x00 and 0x20 with base 0 make an image of 48 bytes: 32 of data and 16
    // of fill.
    layout.fillBytes = size - layout.dataBytes;
    return layout;
}
