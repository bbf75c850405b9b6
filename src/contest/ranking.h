// Ranking: orders the entries and gives AC entries their rank, shared where the
// measurements cannot tell them apart.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "contest/results.h"

namespace quvo::contest {

// AC entries whose 95 % intervals overlap, even through a chain, share a rank (`tied`): 1 + the
// count of entries in faster groups. Different ranks always mean wholly separate intervals.
inline constexpr double kNoisyIntervalShare = 0.05;  // an interval wider than 5 % of its median
inline constexpr std::size_t kFewestRunsForInterval = 6;

// Sorts `entries` (AC by median, then by name; then the others by name, AC entries without
// stats among them), sets rank, tied and relative of each AC entry from its stats, and
// returns the warnings the ranking calls for, each one line with what to do: when more
// than half of the ranked entries have an interval wider than kNoisyIntervalShare of
// their median; when three or more fall into at most half as many groups (distinct ranks);
// and when an entry had fewer than kFewestRunsForInterval timed runs (min to max).
std::vector<std::string> rank_entries(std::vector<EntryResult>& entries);

}  // namespace quvo::contest
