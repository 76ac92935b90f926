// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-256 on Windows: CNG (bcrypt.dll), the system's own implementation.

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include "engine/Sha256.h"

namespace {

bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

}  // namespace

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = false;
    ~State() {
        if (hash) BCryptDestroyHash(hash);
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    // The hash object's memory is CNG's own (null buffer): supported since Windows 7.
    s.ok =
        Succeeded(BCryptOpenAlgorithmProvider(&s.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
        Succeeded(BCryptCreateHash(s.algorithm, &s.hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() = default;

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    State& s = *m_state;
    // CNG takes at most 4 GiB a call.
    while (s.ok && !bytes.empty()) {
        const std::size_t piece = std::min<std::size_t>(bytes.size(), 0x40000000);
        s.ok = Succeeded(
            BCryptHashData(s.hash, const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(piece), 0));
        bytes = bytes.subspan(piece);
    }
}

std::string Sha256::FinishHex() {
    State& s = *m_state;
    std::uint8_t digest[32];
    if (!s.ok || !Succeeded(BCryptFinishHash(s.hash, digest, sizeof digest, 0))) {
        s.ok = false;
        return {};
    }
    s.ok = false;
    return HexDigits(digest);
}
