// SPDX-License-Identifier: GPL-3.0-or-later
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/FileOpen.h"

// Explains a failed open by asking for the kind of the path first and then trying the open again.
// A folder is answered at once; otherwise the result of the second open decides between Opened and
// a reason from errno.
FileNotOpened WhyFileNotOpened(const std::string& utf8Path) {
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::error_code ignored;
    const std::filesystem::file_type type =
        std::filesystem::status(
            std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end())), ignored)
            .type();
    if (type == std::filesystem::file_type::directory)
        return {FileNotOpened::Kind::Folder, "it is a folder"};
    // Cleared so that an older error is not taken for this one; if the open leaves it at 0, EIO
    // supplies the text.
    errno = 0;
    const std::unique_ptr<std::FILE, Close> file(OpenFileForReading(utf8Path));
    if (file) return {FileNotOpened::Kind::Opened, "it cannot be read"};
    // Windows' open of a name that is no UTF-8 fails without an errno.
    std::string reason = std::generic_category().message(errno != 0 ? errno : EIO);
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    // The kind found before the open separates a missing path from a refused one.
    return {type == std::filesystem::file_type::not_found ? FileNotOpened::Kind::Missing
                                                          : FileNotOpened::Kind::Refused,
            reason};
}
