// The plot of the timed runs: an SVG drawn here, byte for byte the same for the same
// results, with one row per accepted entry and a shared time axis.
#pragma once

#include <string>
#include <vector>

#include "contest/results.h"

namespace quvo::contest {

struct Tick {
    double seconds = 0;
    std::string label;  // in the axis unit, e.g. "2.5"
};

// A time axis over [low, high] seconds: "nice" ticks (1, 2 or 5 times a power of ten),
// in ms when the axis ends below a second and in s otherwise; logarithmic when the times
// span more than a factor of 20. Inverted or non-positive ranges give a small axis
// around what is there.
struct TimeAxis {
    double low = 0;
    double high = 0;
    bool logarithmic = false;
    std::string unit;  // "ms" or "s"
    std::vector<Tick> ticks;
};
TimeAxis time_axis(double low, double high);

// The SVG element (no XML prolog) for the AC entries of `entries`, in their order: each
// run a dot, the median a bar, the 95 % interval a band. Each entry's row is a
// <g class="row">. Empty text when no entry is AC.
std::string runs_plot_svg(const std::vector<EntryResult>& entries);

}  // namespace quvo::contest
