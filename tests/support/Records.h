// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Update images made for the runs, and what a simulated device holds read back as records, to
// hold it against the file.

#include <cstdint>
#include <vector>

namespace testing_support {

// Three records that between them take every shape of block: the first with
// `firstRecordData` data bytes (with the default 60, a record of 64 bytes: a full block of 62
// and a rest of 2; with 3, a record of 7 bytes: one short block), then a record of 124 bytes
// (exactly two full blocks) and one of 130 (two full blocks and a rest of 6). The data is
// Firmware() seeded with each record's data size.
std::vector<std::uint8_t> ThreeRecordImage(std::size_t firstRecordData = 60);

// The records of an image, each cut by its own length field (the last may be cut short).
std::vector<std::vector<std::uint8_t>> SplitRecords(const std::vector<std::uint8_t>& bytes);

// Whether each record the device holds is the file's next record, or the one before once
// more (a record sent again after its answer was lost); counts the repeats. -1: a record
// that is not the file's, or one too many.
int RepeatsOfFileRecords(const std::vector<std::uint8_t>& held,
                         const std::vector<std::uint8_t>& image);

}  // namespace testing_support
