// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// SHA-256 from the platform's own well-kept implementation: OpenSSL's libcrypto on Linux,
// CNG on Windows. A hand-written hash would be one more thing to get wrong in the one value a
// user compares with what `sha256sum` prints.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    // The digest as `sha256sum` prints it: 64 lower-case hexadecimal digits; empty when the
    // platform's implementation failed. The object is spent afterwards.
    std::string FinishHex();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The digest of `bytes` in one call.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// Lower-case hexadecimal digits of `bytes`, two for each.
std::string HexDigits(std::span<const std::uint8_t> bytes);
