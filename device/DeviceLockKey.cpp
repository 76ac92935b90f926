// SPDX-License-Identifier: GPL-3.0-or-later
// The lock's name for a device path, the same on every platform.

#include <cstdint>
#include <cstdio>

#include "device/DeviceLock.h"

namespace {

constexpr char kPrefix[] = "travenquoridex-";
// Room for the escaped path: a file name may have 255 bytes, a Windows object name 260
// characters with its "Global\" prefix and the holder's suffix; both stay well inside.
constexpr std::size_t kMaxEscaped = 160;
constexpr std::size_t kHashDigits = 16;

bool Plain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// FNV-1a, 64 bits: the same on every platform and build, unlike std::hash.
std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

std::string DeviceLockKey(std::string_view path) {
    std::string folded(path);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string escaped;
    for (unsigned char c : folded) {
        if (Plain(c)) {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
    }
    if (escaped.size() > kMaxEscaped) {
        // Cut before an escape that would be split, then the hash tells long paths apart.
        std::size_t keep = kMaxEscaped - kHashDigits - 1;
        for (std::size_t back = 1; back <= 2; ++back) {
            if (escaped[keep - back] == '%') keep -= back;
        }
        char hash[kHashDigits + 1];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(folded)));
        escaped = escaped.substr(0, keep) + '~' + hash;
    }
    return kPrefix + escaped;
}
