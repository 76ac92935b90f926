// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/UpdateImage.h"

// An update file read and verified as the update procedure will read it, with what is wrong
// in words: `check` prints it, and `update` stops on it before it waits for any device. Texts
// are UTF-8.
struct UpdateFileExamination {
    LoadOutcome loaded = LoadOutcome::CannotOpen;
    std::unique_ptr<UpdateImage> image;  // never null
    VerifyResult verified;               // the records walked when the file was loaded
    std::string problem;                 // empty: the file may go to the device
    std::string fileSha256;              // of the file as stored; empty when it cannot be read
    std::string imageSha256;  // of the bytes the device receives; empty when none were decoded
};

UpdateFileExamination ExamineUpdateFile(const std::string& path);

// The fingerprints and counts for a machine reader: "file_sha256", "image_sha256" (null when
// unknown), "bytes", "records".
nlohmann::json FingerprintFields(const UpdateFileExamination& file);

// The same for a person: two lines, each ending in a line end.
std::string FingerprintLines(const UpdateFileExamination& file);

// Where the reading of a file stopped, as a user finds it in an editor: "line 2, column 1
// (byte offset 12), at ';'".
std::string StopPlace(const ReadStop& stop);

// The last component of a UTF-8 path.
std::string FileName(const std::string& path);
