// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// The properties the toolchain-format fuzzers hold pack's readers to, one entry per format;
// each aborts with a message when one is broken. Any bytes: the reader reads nothing outside
// them, its pieces lie inside what it kept, a text reader's refusal names its line, and a file
// it takes whole is recognised as its format by content. What it takes is then laid out into
// an image (a small one, so that far addresses are refused as in the tool): an image never
// outgrows its bound, holds every byte of every piece at its place, and counts each of its
// bytes once, as data or as fill.
void CheckIntelHexInput(const std::uint8_t* data, std::size_t size);
void CheckSRecordInput(const std::uint8_t* data, std::size_t size);
void CheckElfInput(const std::uint8_t* data, std::size_t size);
