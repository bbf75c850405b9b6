/*
 * Turns the times of accepted entries into SVG text. runs_plot_svg picks the rows, finds the span
 * of their values, lets time_axis choose a linear or logarithmic scale with labelled ticks, and
 * then appends the axes and one group per row. A Frame carries the axis and the vertical limits to
 * the drawing helpers, and x_of is the one mapping from seconds to pixels, so grid lines, dots and
 * bands line up. SVG paints in document order, so the order of the appends decides what covers
 * what.
 */
#include "contest/plot.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>

#include "contest/markup.h"

namespace quvo::contest {
namespace {

// A nice value: mantissa (1, 2 or 5) times ten to the exponent. Kept apart so that
// labels get their decimals from the exponent, not from a logarithm that may round.
struct Nice {
    int mantissa = 1;
    int exponent = 0;
    [[nodiscard]] double value() const { return mantissa * std::pow(10.0, exponent); }
};

constexpr std::array<int, 3> kMantissas{1, 2, 5};
constexpr double kLogarithmicRatio = 20;  // wider spans than this get a logarithmic axis
constexpr int kLinearTicks = 5;           // about this many steps along a linear axis

// The smallest nice step at least `raw`.
Nice nice_step(double raw) {
    // `raw` must be above zero. The search begins one decade low and ends one high, because log10
    // may round across a power of ten. For 0.003 the exponent is -3, and the first candidate that
    // is large enough is 0.005.
    const int exponent = static_cast<int>(std::floor(std::log10(raw)));
    for (int e = exponent - 1; e <= exponent + 1; ++e) {
        for (const int mantissa : kMantissas) {
            if (Nice{mantissa, e}.value() >= raw) {
                return {mantissa, e};
            }
        }
    }
    return {1, exponent + 2};
}

// ms below a second: the unit's exponent shift and name.
struct Unit {
    // Added to a power of ten to go from seconds to the unit: 5e-3 s with shift 3 is 5e0 ms.
    int shift = 0;
    const char* name = "s";
};
// The end of the axis decides for all ticks, so one axis never mixes units.
Unit unit_for(double axis_high) {
    return axis_high < 1.0 ? Unit{3, "ms"} : Unit{0, "s"};
}

std::string tick_label(double units, int exponent_in_unit) {
    // A step of 0.5 ms has exponent -1 in its unit and gets one decimal, as in "1.0"; exponents
    // from 0 up get none.
    const int decimals = std::max(0, -exponent_in_unit);
    return fmt::format("{:.{}f}", units, decimals);
}

TimeAxis linear_axis(double low, double high) {
    // Nearly equal times are padded by a tenth, since a zero span would reach log10 in nice_step
    // and the divisor in x_of. Two runs of 0.2 s give 0.18 to 0.22 s.
    if (high - low < std::max(high, 1e-6) * 1e-3) {
        const double pad = std::max(high * 0.1, 1e-6);
        low = std::max(0.0, low - pad);
        high += pad;
    }
    // For 0.12 to 0.31 s the raw step 0.038 becomes 0.05; `first` is 2 and `last` is 7, so the
    // axis runs from 0.10 to 0.35 s with ticks from 100 to 350 ms.
    const Nice step = nice_step((high - low) / kLinearTicks);
    const double size = step.value();
    // 0.0049 / 0.0001 is 48.99999...: a whole multiple must not fall to the one below.
    constexpr double kSlack = 1e-9;
    const auto first = static_cast<long long>(std::floor(low / size + kSlack));
    const auto last = static_cast<long long>(std::ceil(high / size - kSlack));
    TimeAxis axis;
    axis.low = static_cast<double>(first) * size;
    axis.high = static_cast<double>(last) * size;
    const Unit unit = unit_for(axis.high);
    axis.unit = unit.name;
    for (long long k = first; k <= last; ++k) {
        // Each tick comes from its whole multiple, not from adding the step again and again, so
        // rounding errors do not build up along the axis.
        const double multiple = static_cast<double>(k * step.mantissa);
        axis.ticks.push_back({multiple * std::pow(10.0, step.exponent),
                              tick_label(multiple * std::pow(10.0, step.exponent + unit.shift),
                                         step.exponent + unit.shift)});
    }
    return axis;
}

// `low` must be above zero, which time_axis checks before it calls this.
TimeAxis logarithmic_axis(double low, double high) {
    const int first_decade = static_cast<int>(std::floor(std::log10(low))) - 1;
    const int last_decade = static_cast<int>(std::ceil(std::log10(high))) + 1;
    std::vector<Nice> candidates;
    for (int e = first_decade; e <= last_decade; ++e) {
        std::transform(kMantissas.begin(), kMantissas.end(), std::back_inserter(candidates),
                       [e](int mantissa) {
                           return Nice{mantissa, e};
                       });
    }
    // The axis runs from the nice value at or below the lowest time to the one at or
    // above the highest; the candidates go up, and span a decade more on either side.
    const auto below = std::find_if(candidates.rbegin(), candidates.rend(), [&](const Nice& nice) {
        // The tolerance lets a time that is itself a nice value, such as 0.002, end the axis there
        // even if the computed value is off in its last bits.
        return nice.value() <= low * (1 + 1e-12);
    });
    const auto above = std::find_if(candidates.begin(), candidates.end(), [&](const Nice& nice) {
        return nice.value() >= high * (1 - 1e-12);
    });
    const Nice from = below != candidates.rend() ? *below : candidates.front();
    const Nice to = above != candidates.end() ? *above : candidates.back();
    TimeAxis axis;
    axis.logarithmic = true;
    axis.low = from.value();
    axis.high = to.value();
    const Unit unit = unit_for(axis.high);
    axis.unit = unit.name;
    // Over many decades 2 and 5 would crowd the powers of ten.
    const bool powers_only = to.exponent - from.exponent > 3;
    for (const Nice& nice : candidates) {
        const double value = nice.value();
        if (value < axis.low * (1 - 1e-12) || value > axis.high * (1 + 1e-12)) {
            continue;
        }
        // Exact comparison works because the ends were computed from these same candidates. The
        // ends keep their ticks even when only powers of ten are drawn: 0.003 to 40 s gives 0.002,
        // 0.01, 0.1, 1, 10 and 50.
        const bool end = value == axis.low || value == axis.high;
        if (powers_only && nice.mantissa != 1 && !end) {
            continue;
        }
        // Here each tick takes its decimals from its own exponent, unlike on the linear axis,
        // where the step sets them for all.
        const int exponent_in_unit = nice.exponent + unit.shift;
        axis.ticks.push_back({value, tick_label(nice.mantissa * std::pow(10.0, exponent_in_unit),
                                                exponent_in_unit)});
    }
    return axis;
}

// The page's plot geometry, in CSS pixels. The text size is fixed: more entries make a
// taller plot, never smaller text.
constexpr double kWidth = 960;
constexpr double kLabelX = 8;
constexpr double kPlotLeft = 260;
constexpr double kPlotRight = 940;
constexpr double kRowHeight = 22;
constexpr double kAxisBand = 48;    // axis title and tick labels above the rows, long plots
constexpr double kBottomBand = 48;  // tick labels and the axis title below the rows
constexpr std::size_t kLabelPoints = 30;
constexpr std::size_t kTopAxisRows = 15;  // from this many rows on, ticks also at the top

// Small vertical offsets so that runs of equal time stay apart, the same every time.
constexpr std::array<double, 5> kJitter{0, -3, 3, -1.5, 1.5};

struct Frame {
    TimeAxis axis;
    double top = 0;     // y of the first row's top edge
    double bottom = 0;  // y of the last row's bottom edge
};

// Needs an axis with high above low. On a logarithmic axis from 0.001 to 0.1 s, a time of 0.01 has
// share 0.5 and lands at x = 600.
double x_of(const TimeAxis& axis, double seconds) {
    double share = 0;
    if (axis.logarithmic) {
        // Raising the time to the low end keeps zero and negative values out of the logarithm;
        // they land on the left edge.
        share = (std::log(std::max(seconds, axis.low)) - std::log(axis.low)) /
                (std::log(axis.high) - std::log(axis.low));
    } else {
        share = (seconds - axis.low) / (axis.high - axis.low);
    }
    // A value outside the axis is pinned to the nearer edge, so it cannot be drawn over the
    // labels.
    share = std::clamp(share, 0.0, 1.0);
    return kPlotLeft + share * (kPlotRight - kPlotLeft);
}

std::string px(double value) {
    return fmt::format("{:.1f}", value);
}

// Gives "=2 " for a tied second place and "2 " for a sole one; the trailing space separates it
// from the name.
std::string rank_text(const EntryResult& entry) {
    if (!entry.rank) {
        return "";
    }
    return fmt::format("{}{} ", entry.tied ? "=" : "", *entry.rank);
}

// Interval ends and medians count as well as the runs, so that the bands fit on the axis. Negative
// and non-finite values are skipped.
void range_of(const std::vector<const EntryResult*>& rows, double& low, double& high) {
    low = std::numeric_limits<double>::infinity();
    // Starting at plus and minus infinity leaves low above high exactly when no value was taken,
    // which the check at the end relies on.
    high = -low;
    const auto take = [&](double value) {
        if (std::isfinite(value) && value >= 0) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
    };
    for (const EntryResult* entry : rows) {
        for (const double time : entry->times_seconds) {
            take(time);
        }
        if (entry->stats) {
            take(entry->stats->ci_low);
            take(entry->stats->ci_high);
            take(entry->stats->median);
        }
    }
    if (low > high) {
        low = 0;
        high = 1e-3;
    }
}

void draw_ticks(const Frame& frame, double y, std::string& out) {
    for (const Tick& tick : frame.axis.ticks) {
        out +=
            fmt::format("<text class=\"tick\" x=\"{}\" y=\"{}\" text-anchor=\"middle\">{}</text>\n",
                        px(x_of(frame.axis, tick.seconds)), px(y), tick.label);
    }
}

std::string axis_title(const Frame& frame, double y) {
    return fmt::format(
        "<text class=\"axis-title\" x=\"{}\" y=\"{}\" text-anchor=\"middle\">time per run "
        "({}{})</text>\n",
        px((kPlotLeft + kPlotRight) / 2), px(y), frame.axis.unit,
        frame.axis.logarithmic ? ", logarithmic" : "");
}

void draw_axes(const Frame& frame, bool top_ticks, std::string& out) {
    for (const Tick& tick : frame.axis.ticks) {
        const std::string x = px(x_of(frame.axis, tick.seconds));
        out += fmt::format("<line class=\"grid\" x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\"/>\n",
                           x, px(frame.top), px(frame.bottom));
    }
    out += fmt::format("<line class=\"axis\" x1=\"{0}\" y1=\"{1}\" x2=\"{2}\" y2=\"{1}\"/>\n",
                       px(kPlotLeft), px(frame.bottom), px(kPlotRight));
    // With the frame's top at 48 the title's baseline is at 16 and the tick labels' at 38. A top
    // of 8 has no room for them, so runs_plot_svg derives both the top and this flag from the row
    // count.
    if (top_ticks) {
        out += axis_title(frame, frame.top - 32);
        draw_ticks(frame, frame.top - 10, out);
    }
    draw_ticks(frame, frame.bottom + 18, out);
    out += axis_title(frame, frame.bottom + 40);
}

void draw_row(const Frame& frame, const EntryResult& entry, std::size_t index, std::string& out) {
    // With a frame top of 8, the row at index 2 starts at y = 52 and has its middle at 63.
    const double top = frame.top + static_cast<double>(index) * kRowHeight;
    const double middle = top + kRowHeight / 2;
    out += "<g class=\"row\">";
    // Viewers show a group's title as its tooltip, so the full name stays readable where the label
    // is shortened.
    out += "<title>" + escape_html(entry.name);
    if (entry.stats) {
        out += escape_html(fmt::format(
            ": median {}, 95 % interval {} to {}", format_duration(entry.stats->median),
            format_duration(entry.stats->ci_low), format_duration(entry.stats->ci_high)));
    }
    out += "</title>\n";
    // The stripe comes before the row's label, band and dots, or it would cover them.
    if (index % 2 == 1) {
        out += fmt::format("<rect class=\"stripe\" x=\"0\" y=\"{}\" width=\"{}\" height=\"{}\"/>\n",
                           px(top), px(kWidth), px(kRowHeight));
    }
    // The name is shortened first and escaped afterwards; the other way round, a cut could fall
    // inside an entity such as &amp;.
    out += fmt::format("<text class=\"label\" x=\"{}\" y=\"{}\">{}</text>\n", px(kLabelX),
                       px(middle + 4.5),
                       escape_html(rank_text(entry) + shorten(entry.name, kLabelPoints)));
    if (entry.stats) {
        const double low = x_of(frame.axis, entry.stats->ci_low);
        const double high = x_of(frame.axis, entry.stats->ci_high);
        // At least one pixel wide, so that an interval whose ends coincide still shows.
        out += fmt::format("<rect class=\"ci\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"10\"/>\n",
                           px(low), px(middle - 5), px(std::max(high - low, 1.0)));
    }
    for (std::size_t run = 0; run < entry.times_seconds.size(); ++run) {
        // The offset depends only on the run's index and repeats after five runs: run 5 sits at
        // the same height as run 0.
        out += fmt::format("<circle class=\"dot\" cx=\"{}\" cy=\"{}\" r=\"3.5\"/>\n",
                           px(x_of(frame.axis, entry.times_seconds[run])),
                           px(middle + kJitter[run % kJitter.size()]));
    }
    // Drawn last, so that the dots do not hide the median.
    if (entry.stats) {
        const std::string x = px(x_of(frame.axis, entry.stats->median));
        out += fmt::format("<line class=\"median\" x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\"/>\n",
                           x, px(middle - 8), px(middle + 8));
    }
    out += "</g>\n";
}

}  // namespace

TimeAxis time_axis(double low, double high) {
    if (!(std::isfinite(low) && std::isfinite(high))) {
        return linear_axis(0, 1e-3);
    }
    // The ends are put in order before the ratio is taken, since an inverted range would give one
    // below 1.
    if (high < low) {
        std::swap(low, high);
    }
    if (high <= 0) {
        return linear_axis(0, 1e-3);
    }
    low = std::max(low, 0.0);
    // A low end of zero stays linear, as it has no logarithm. 0.01 to 0.15 s is a ratio of 15 and
    // linear; 0.01 to 0.3 s is 30 and logarithmic.
    if (low > 0 && high / low > kLogarithmicRatio) {
        return logarithmic_axis(low, high);
    }
    return linear_axis(low, high);
}

std::string runs_plot_svg(const std::vector<EntryResult>& entries) {
    std::vector<const EntryResult*> rows;
    for (const EntryResult& entry : entries) {
        // Only the verdict decides here. An accepted entry without stats still gets a row, with
        // its dots but no band or median.
        if (entry.verdict == Verdict::AC) {
            rows.push_back(&entry);
        }
    }
    if (rows.empty()) {
        return "";
    }
    double low = 0;
    double high = 0;
    range_of(rows, low, high);
    const bool top_ticks = rows.size() >= kTopAxisRows;
    Frame frame;
    frame.axis = time_axis(low, high);
    // Three rows give a bottom of 74 and a height of 122; fifteen rows start at 48 and give 378
    // and 426.
    frame.top = top_ticks ? kAxisBand : 8;
    frame.bottom = frame.top + static_cast<double>(rows.size()) * kRowHeight;
    const double height = frame.bottom + kBottomBand;

    std::string out = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot\" width=\"{0}\" height=\"{1}\" "
        "viewBox=\"0 0 {0} {1}\" role=\"img\" aria-labelledby=\"plot-title\">\n"
        "<title id=\"plot-title\">Timed runs of {2} accepted {3}</title>\n",
        px(kWidth), px(height), rows.size(), rows.size() == 1 ? "entry" : "entries");
    // The axes go first, so that the rows are painted over the grid lines.
    draw_axes(frame, top_ticks, out);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        draw_row(frame, *rows[i], i, out);
    }
    out += "</svg>\n";
    return out;
}

}  // namespace quvo::contest
