// SHA-256 (FIPS 180-4), for the hashes that let the page's own style and script pass its
// Content-Security-Policy.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quvo::contest {

// The digest of `data`.
std::array<std::uint8_t, 32> sha256(std::string_view data);

// The digest in base64 with padding, as a CSP source 'sha256-…' takes it.
std::string sha256_base64(std::string_view data);

}  // namespace quvo::contest
