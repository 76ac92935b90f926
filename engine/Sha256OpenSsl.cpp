// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-256 on Linux: OpenSSL's EVP digest interface.

#include <openssl/evp.h>

#include "engine/Sha256.h"

struct Sha256::State {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    // Null when the allocation fails; the constructor tests for that before it starts the digest.
    std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};
    bool ok = false;
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    m_state->ok =
        m_state->context && EVP_DigestInit_ex(m_state->context.get(), EVP_sha256(), nullptr) == 1;
}

// Defined here because destroying the unique_ptr needs the complete State.
Sha256::~Sha256() = default;

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    // Once a step has failed, later pieces are ignored and FinishHex returns an empty string.
    if (!m_state->ok || bytes.empty()) return;
    m_state->ok = EVP_DigestUpdate(m_state->context.get(), bytes.data(), bytes.size()) == 1;
}

std::string Sha256::FinishHex() {
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_state->ok || EVP_DigestFinal_ex(m_state->context.get(), digest, &length) != 1) {
        m_state->ok = false;
        return {};
    }
    // A finished context takes no more data, so a second FinishHex returns an empty string.
    m_state->ok = false;
    return HexDigits({digest, length});
}
