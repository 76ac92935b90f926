// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "engine/UpdateImage.h"

// What identifies an update for a record of what went where: the file as it is stored (what
// `sha256sum FILE` prints) and the bytes the device receives, which two files written
// differently (spaces, letter case, a byte-order mark) share.

// The SHA-256 of the file's bytes; empty when it cannot be read.
std::string FileSha256(const std::string& utf8Path);

// The SHA-256 of the image's bytes, up to its size.
std::string ImageSha256(const UpdateImage& image);
