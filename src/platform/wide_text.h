// Windows names are UTF-16; quvo keeps every text as UTF-8. These two conversions are
// exact inverses for every name Windows allows, even one holding a lone surrogate, which
// is written as its own three-byte sequence (WTF-8) instead of being replaced.
#pragma once

#include <string>

namespace quvo::platform {

// UTF-16 code units to UTF-8, lone surrogates kept as three-byte sequences.
std::string narrow(const std::u16string& wide);

// UTF-8 (or the WTF-8 of `narrow`) to UTF-16. A byte that starts no valid sequence stands
// for itself, as the code point of the same value.
std::u16string widen(const std::string& text);

}  // namespace quvo::platform
