// Ranking: orders the entries and gives AC entries their rank, shared where the
// measurements cannot tell them apart.
#pragma once

#include <string>
#include <vector>

#include "contest/results.h"

namespace quvo::contest {

// Sorts `entries` (AC by median, then the others by name), sets rank, tied and relative
// of each AC entry from its stats, and returns the warnings the ranking calls for (too
// noisy to rank, with what to do), each one line.
std::vector<std::string> rank_entries(std::vector<EntryResult>& entries);

}  // namespace quvo::contest
