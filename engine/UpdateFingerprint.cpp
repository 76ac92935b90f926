// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/UpdateFingerprint.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/FileOpen.h"
#include "engine/Sha256.h"

std::string FileSha256(const std::string& utf8Path) {
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, Close> file(OpenFileForReading(utf8Path));
    // Closing is left to the unique_ptr, which does not call its deleter on null.
    if (!file || IsDirectoryStream(file.get())) return {};
    Sha256 hash;
    // A file of any size: the image caps what is decoded, not what is stored.
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        hash.Update({buffer.data(), got});
        // A short read means end of file or an error; ferror below tells them apart, so a partly
        // read file yields no digest.
        if (got < buffer.size()) break;
    }
    if (std::ferror(file.get())) return {};
    return hash.FinishHex();
}

std::string ImageSha256(const UpdateImage& image) {
    // Bytes past `size` can be left over from an earlier load and must stay out.
    return Sha256Hex({image.bytes.data(), image.size});
}
