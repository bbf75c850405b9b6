// The benchmark's answer: a decimal repetition count read from a stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace quvo {

// Skips white space (an empty line keeps waiting), takes an optional sign and the digits
// that follow, and leaves the first non-digit unread for the next answer. "-" takes the
// two's complement in 32 bits (-1 gives 4294967295); a magnitude above 4294967295 counts
// as 4294967295. Empty when no digit comes or the input has ended. A read that finds no
// data yet on a non-blocking input waits for it; any other read error leaves the stream's
// error indicator set and errno saying why.
std::optional<std::uint32_t> read_answer(std::FILE* in);

}  // namespace quvo
