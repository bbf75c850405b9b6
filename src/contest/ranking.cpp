/*
 * Sorts the entries, gives the ranked ones a rank, a tie flag and a ratio to the fastest, and
 * returns warnings about noisy results. The sort puts ranked entries in front, so the helpers take
 * just their count and read the stats of that prefix without checking. Ranks must be assigned
 * before noise_warnings runs, because it counts groups by comparing the ranks of neighbours.
 */
#include "contest/ranking.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <fmt/core.h>

namespace quvo::contest {
namespace {

bool is_ranked(const EntryResult& entry) {
    return entry.verdict == Verdict::AC && entry.stats.has_value();
}

bool ranks_before(const EntryResult& a, const EntryResult& b) {
    const bool a_ranked = is_ranked(a);
    const bool b_ranked = is_ranked(b);
    if (a_ranked != b_ranked) {
        // Exactly one of the two is ranked here, and it goes first.
        return a_ranked;
    }
    if (a_ranked && a.stats->median != b.stats->median) {
        return a.stats->median < b.stats->median;
    }
    // Equal medians and unranked entries fall back to the name.
    return a.name < b.name;
}

// Groups the first `count` entries (sorted by median) by chains of overlapping intervals:
// the usual sweep in order of the intervals' low ends. Every interval holds its own median,
// so each group is a run of neighbours in median order, and its rank is 1 + the position
// of its first member there.
void assign_ranks(std::vector<EntryResult>& entries, std::size_t count) {
    std::vector<std::size_t> by_low(count);
    for (std::size_t i = 0; i < count; ++i) {
        by_low[i] = i;
    }
    std::sort(by_low.begin(), by_low.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].stats->ci_low < entries[b].stats->ci_low;
    });
    std::vector<std::size_t> first(count);  // per entry: the lowest median position of its group
    std::vector<std::size_t> size(count);
    std::size_t start = 0;
    while (start < count) {
        // Intervals 1.0-1.2, 1.1-1.4, 1.3-1.5 and 1.6-1.8 give ranks 1, 1, 1 and 4: the first and
        // third do not overlap, but the second links them. Ends that only touch also count as
        // overlapping.
        double reach = entries[by_low[start]].stats->ci_high;
        std::size_t end = start + 1;
        while (end < count && entries[by_low[end]].stats->ci_low <= reach) {
            // A later interval may lie inside an earlier one, so the reach must not shrink to its
            // end.
            reach = std::max(reach, entries[by_low[end]].stats->ci_high);
            ++end;
        }
        // The entry with the lowest low end need not have the lowest median, so the group's first
        // position is searched for.
        const std::size_t lowest =
            *std::min_element(by_low.begin() + static_cast<std::ptrdiff_t>(start),
                              by_low.begin() + static_cast<std::ptrdiff_t>(end));
        for (std::size_t i = start; i < end; ++i) {
            first[by_low[i]] = lowest;
            size[by_low[i]] = end - start;
        }
        start = end;
    }
    for (std::size_t i = 0; i < count; ++i) {
        entries[i].rank = static_cast<std::uint32_t>(first[i] + 1);
        entries[i].tied = size[i] > 1;
    }
}

void assign_relative(std::vector<EntryResult>& entries, std::size_t count) {
    if (count == 0) {
        return;
    }
    // The sort by median puts the fastest entry in front, and its own ratio is 1. A median of zero
    // allows no ratio, so the field stays empty.
    const double fastest = entries.front().stats->median;
    for (std::size_t i = 0; i < count; ++i) {
        if (fastest > 0) {
            entries[i].relative = entries[i].stats->median / fastest;
        } else {
            entries[i].relative.reset();
        }
    }
}

// Four times the runs halve an interval's width.
std::string more_runs_advice(std::size_t runs) {
    return fmt::format(
        "try --runs {} (four times the runs halve the intervals) or --cpu with "
        "idle cores",
        std::max<std::size_t>(runs, kFewestRunsForInterval) * 4);
}

std::vector<std::string> noise_warnings(const std::vector<EntryResult>& entries,
                                        std::size_t count) {
    std::vector<std::string> warnings;
    std::size_t wide = 0;
    std::size_t groups = 0;
    std::size_t most_runs = 0;
    std::size_t fewest_runs = SIZE_MAX;
    for (std::size_t i = 0; i < count; ++i) {
        const Stats& stats = *entries[i].stats;
        if (stats.ci_high - stats.ci_low > kNoisyIntervalShare * stats.median) {
            ++wide;
        }
        // Members of a group are neighbours with the same rank, so each change of rank starts a
        // new group.
        if (i == 0 || entries[i].rank != entries[i - 1].rank) {
            ++groups;
        }
        most_runs = std::max(most_runs, entries[i].times_seconds.size());
        fewest_runs = std::min(fewest_runs, entries[i].times_seconds.size());
    }
    if (count > 0 && fewest_runs < kFewestRunsForInterval) {
        warnings.push_back(fmt::format(
            "only {} timed run{}: intervals are min to max and hold the median with less than "
            "95 %; use --runs {} or more",
            fewest_runs, fewest_runs == 1 ? "" : "s", kFewestRunsForInterval));
    }
    // More than half must be wide: 3 of 5 entries warn, 2 of 4 do not.
    if (2 * wide > count) {
        warnings.push_back(fmt::format(
            "too noisy to rank: {} of {} entries have a 95 % interval wider than {:.0f} % of "
            "their median; {}",
            wide, count, kNoisyIntervalShare * 100, more_runs_advice(most_runs)));
    }
    // Six entries in three groups warn, in four they do not. Two tied entries alone are too few
    // for this warning.
    if (count >= 3 && 2 * groups <= count) {
        warnings.push_back(fmt::format(
            "too noisy to rank: {} entries fall into only {} group{} that can be told apart; {}",
            count, groups, groups == 1 ? "" : "s", more_runs_advice(most_runs)));
    }
    return warnings;
}

}  // namespace

std::vector<std::string> rank_entries(std::vector<EntryResult>& entries) {
    std::stable_sort(entries.begin(), entries.end(), ranks_before);
    const auto count =
        static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), is_ranked));
    // The helpers write only to the ranked prefix, so values left from an earlier ranking are
    // cleared on all entries first.
    for (auto& entry : entries) {
        entry.rank.reset();
        entry.tied = false;
        entry.relative.reset();
    }
    assign_ranks(entries, count);
    assign_relative(entries, count);
    return noise_warnings(entries, count);
}

}  // namespace quvo::contest
