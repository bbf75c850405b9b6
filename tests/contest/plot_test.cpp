/*
 * Pins down how the run plot picks its time axis and what its SVG holds. The axis is asked for
 * directly and its tick labels compared as one joined string; the plot is drawn from hand-made
 * entries and searched as plain text, by counting tags and finding substrings. So the class names,
 * the rank before the name and the order of the rows are a contract here: changed markup fails
 * these tests even if the picture looks the same.
 */
#include "contest/plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quvo::contest {
namespace {

std::string labels(const TimeAxis& axis) {
    std::string text;
    for (const Tick& tick : axis.ticks) {
        text += (text.empty() ? "" : " ") + tick.label;
    }
    return text;
}

TEST(Plot, TimeAxisHasNiceTicksInMsOrS) {
    const struct {
        // Both ends are in seconds whatever the unit; the labels are in the unit, so 0.0049 shows
        // as 4.9 ms.
        double low;
        double high;
        const char* unit;
        bool logarithmic;
        const char* ticks;
    } cases[] = {
        {0.005087, 0.03523, "ms", false, "0 10 20 30 40"},
        {0.0049, 0.0053, "ms", false, "4.9 5.0 5.1 5.2 5.3"},
        {0.00031, 0.00044, "ms", false, "0.30 0.35 0.40 0.45"},
        {0.9, 1.3, "s", false, "0.9 1.0 1.1 1.2 1.3"},
        {1.2, 3.7, "s", false, "1.0 1.5 2.0 2.5 3.0 3.5 4.0"},
        // Wider than a factor of 20: logarithmic, 1-2-5 in each decade.
        {0.0012, 0.09, "ms", true, "1 2 5 10 20 50 100"},
        {0.001, 2.0, "s", true, "0.001 0.002 0.005 0.01 0.02 0.05 0.1 0.2 0.5 1 2"},
        // Over more than three decades only the powers of ten.
        {1e-4, 1e3, "s", true, "0.0001 0.001 0.01 0.1 1 10 100 1000"},
        // One time, no time, the ends swapped, nonsense.
        {0.005, 0.005, "ms", false, "4.4 4.6 4.8 5.0 5.2 5.4 5.6"},
        {0, 0, "ms", false, "0.0 0.2 0.4 0.6 0.8 1.0"},
        {3, 1, "s", false, "1.0 1.5 2.0 2.5 3.0"},
        {std::nan(""), 1, "ms", false, "0.0 0.2 0.4 0.6 0.8 1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
        const TimeAxis axis = time_axis(c.low, c.high);
        EXPECT_EQ(axis.unit, c.unit);
        EXPECT_EQ(axis.logarithmic, c.logarithmic);
        EXPECT_EQ(labels(axis), c.ticks);
        // Skipped for the NaN row: an ordered comparison with NaN is false, so neither bound could
        // hold.
        if (!std::isnan(c.low)) {
            // min and max serve the row with swapped ends, where 3 and 1 must still give an axis
            // that covers 1 to 3.
            EXPECT_LE(axis.low, std::min(c.low, c.high));
            EXPECT_GE(axis.high, std::max(c.low, c.high));
        }
    }
}

EntryResult accepted(std::string name, std::uint32_t rank, std::vector<double> times) {
    EntryResult entry;
    entry.name = std::move(name);
    entry.verdict = Verdict::AC;
    entry.rank = rank;
    Stats stats;
    // The first time stands for all the figures, so times must not be empty, and it has to be read
    // before the move below.
    stats.median = stats.ci_low = stats.ci_high = stats.min = stats.max = times.front();
    entry.stats = stats;
    entry.times_seconds = std::move(times);
    return entry;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

std::string height_of(const std::string& svg) {
    // 8 is the length of the searched text, quote included. The first such attribute is taken, so
    // the height of the whole plot has to come before that of any element in it.
    const std::size_t at = svg.find("height=\"") + 8;
    return svg.substr(at, svg.find('"', at) - at);
}

TEST(Plot, OneRowPerAcceptedEntryAndADotPerRun) {
    std::vector<EntryResult> entries{accepted("a", 1, {0.005, 0.0051, 0.0052}),
                                     accepted("b", 2, {0.007, 0.0071, 0.0072})};
    EntryResult failed;
    failed.name = "c";
    failed.verdict = Verdict::WA;
    // A time of its own shows that the verdict, not a lack of times, keeps this entry out of the
    // plot.
    failed.times_seconds = {0.004};
    entries.push_back(failed);
    const std::string svg = runs_plot_svg(entries);
    EXPECT_EQ(count(svg, "<g class=\"row\">"), 2U);
    EXPECT_EQ(count(svg, "<circle class=\"dot\""), 6U);
    EXPECT_EQ(count(svg, "<line class=\"median\""), 2U);
    EXPECT_LT(svg.find(">1 a<"), svg.find(">2 b<"));
    EXPECT_EQ(svg.find(">c<"), std::string::npos);
    // With no accepted entry the result is an empty string, not an empty frame.
    EXPECT_EQ(runs_plot_svg({failed}), "");
}

// Rows keep their height and the text its size: 500 entries make a taller plot.
TEST(Plot, GrowsInHeightWithTheEntries) {
    std::vector<EntryResult> one{accepted("only", 1, {0.01})};
    std::vector<EntryResult> many;
    for (std::uint32_t i = 0; i < 500; ++i) {
        many.push_back(accepted("e" + std::to_string(i), i + 1, {0.01 + i * 1e-5}));
    }
    const std::string small = runs_plot_svg(one);
    const std::string tall = runs_plot_svg(many);
    // One row of 22 leaves 56 for the rest, against 96 in the tall plot, which carries a second
    // axis title.
    EXPECT_EQ(height_of(small), "78.0");
    EXPECT_EQ(height_of(tall), "11096.0");  // 48 above, 500 rows of 22, 48 below
    EXPECT_EQ(count(tall, "<g class=\"row\">"), 500U);
    EXPECT_EQ(small.find("font-size"), std::string::npos);
    EXPECT_EQ(tall.find("font-size"), std::string::npos);
    // Long plots repeat the ticks above the rows.
    EXPECT_EQ(count(small, "class=\"axis-title\""), 1U);
    EXPECT_EQ(count(tall, "class=\"axis-title\""), 2U);
}

TEST(Plot, NamesStayTextAndLongOnesAreShortened) {
    const std::string svg = runs_plot_svg(
        {accepted("<b>&\"x\"", 1, {0.01}), accepted(std::string(40, 'n'), 2, {0.02})});
    EXPECT_NE(svg.find(">1 &lt;b&gt;&amp;&quot;x&quot;<"), std::string::npos);
    EXPECT_EQ(svg.find("<b>"), std::string::npos);
    // Cut to 29 characters plus an ellipsis, which is three bytes in UTF-8; the title checked
    // below keeps all 40.
    EXPECT_NE(svg.find(">2 " + std::string(29, 'n') + "\xE2\x80\xA6<"), std::string::npos);
    EXPECT_NE(svg.find("<title>" + std::string(40, 'n') + ":"), std::string::npos);
}

}  // namespace
}  // namespace quvo::contest
