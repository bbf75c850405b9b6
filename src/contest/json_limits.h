// The bounds the results reader holds a JSON file to: figures past them are refused as
// absurd rather than drawn, and a file past the size bounds is refused before it fills
// the memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quvo::contest {

inline constexpr std::size_t kMaxFileBytes = 256U << 20;    // the whole file; parsed, it takes more
inline constexpr std::size_t kMaxEntries = 100'000;         // entries in one contest
inline constexpr std::uint32_t kMaxRuns = 100'000;          // --runs and --warmup
inline constexpr double kMaxSeconds = 1e6;                  // any time (11.6 days)
inline constexpr double kMaxRecordedSeconds = 1e9;          // recorded time, either sign
inline constexpr std::uint64_t kMaxBytes = 1ULL << 50;      // peak memory (1 PiB)
inline constexpr std::uint64_t kMaxMebibytes = 1ULL << 30;  // limits in MiB (1 PiB)
inline constexpr std::uint64_t kMaxKibibytes = 1ULL << 40;  // limits in KiB (1 PiB)
inline constexpr std::uint32_t kMaxCores = 1U << 20;
inline constexpr double kMaxLoad = 1e6;
inline constexpr double kMaxRelative = 1e9;
inline constexpr std::size_t kMaxNameBytes = 255;       // a folder name on Linux
inline constexpr std::size_t kMaxTextBytes = 1U << 20;  // detail, board, output, warnings
inline constexpr std::size_t kMaxListItems = 100'000;   // ignored names, warnings, flags

}  // namespace quvo::contest
