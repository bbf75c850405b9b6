// The results page: one self-contained HTML file with its style, script and plot inside,
// allowed by its own Content-Security-Policy through the hashes of the two.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "contest/markup.h"
#include "contest/outputs.h"
#include "contest/plot.h"
#include "contest/sha256.h"

namespace quvo::contest {
namespace {

// The hash in the page's policy is taken over exactly these bytes, including the line break right
// after the opening parenthesis, so html_text must put them between the style tags with nothing
// added. The v- classes pair with the codes that verdict_badge writes, and the dark scheme only
// replaces the custom properties, so a new colour needs a value in both blocks.
constexpr std::string_view kStyle = R"css(
:root{color-scheme:light dark;--bg:#fff;--fg:#1b1f24;--muted:#57606a;--line:#d0d7de;
--head:#f6f8fa;--stripe:rgba(127,127,127,.09);--dot:#0b5cad;--ci:rgba(11,92,173,.2);
--median:#b3261e;--ac:#116329;--wa:#a40e26;--no:#8a5a00;--limit:#6639ba;--rte:#bc4c00;
--ce:#57606a;--je:#7d4e00;--warn-bg:#fff8c5;--warn-fg:#4d2d00;--alert-bg:#ffebe9;
--alert-fg:#82071e}
@media (prefers-color-scheme:dark){:root{--bg:#0d1117;--fg:#e6edf3;--muted:#9198a1;
--line:#3d444d;--head:#161b22;--stripe:rgba(200,200,200,.06);--dot:#6cb6ff;
--ci:rgba(108,182,255,.25);--median:#ff7b72;--ac:#56d364;--wa:#ff7b72;--no:#e3b341;
--limit:#bc8cff;--rte:#ffa657;--ce:#9198a1;--je:#d29922;--warn-bg:#3b2e00;
--warn-fg:#f8e3a1;--alert-bg:#490202;--alert-fg:#ffdcd7}}
body{margin:0 auto;max-width:100rem;padding:1rem 1.5rem 3rem;background:var(--bg);
color:var(--fg);font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
h1{font-size:1.7rem;margin:.5rem 0}h2{font-size:1.3rem;margin:2rem 0 .6rem}
h3{font-size:1.05rem;margin:1.2rem 0 .4rem}
a{color:var(--dot)}code,pre{font-family:ui-monospace,"DejaVu Sans Mono",monospace}
.lede{color:var(--muted)}
.unconfined{background:var(--alert-bg);color:var(--alert-fg);border:2px solid currentColor;
border-radius:6px;padding:.7rem 1rem;font-size:1.1rem}
.warnings{background:var(--warn-bg);color:var(--warn-fg);border-radius:6px;
padding:.6rem 1rem .6rem 2rem}
.scroll{overflow-x:auto}
table{border-collapse:collapse;font-variant-numeric:tabular-nums;font-size:14px}
caption{text-align:left;color:var(--muted);padding:.3rem 0}
th,td{padding:.3rem .4rem;border-bottom:1px solid var(--line);text-align:right;
white-space:nowrap}
thead th{background:var(--head);vertical-align:bottom}
th.text,td.text{text-align:left}
td.name{white-space:normal;overflow-wrap:anywhere;min-width:8rem}
td.flags{white-space:normal}
th button{font:inherit;color:inherit;background:none;border:0;padding:0;cursor:pointer;
text-align:inherit}
th button:focus-visible{outline:2px solid var(--dot);outline-offset:2px}
th[aria-sort=ascending] button::after{content:" \2191"}
th[aria-sort=descending] button::after{content:" \2193"}
tbody tr:nth-child(even){background:var(--stripe)}
.verdict{font-weight:700;border:1px solid currentColor;border-radius:3px;padding:0 .3em}
.v-AC{color:var(--ac)}.v-WA{color:var(--wa)}.v-NO{color:var(--no)}
.v-TLE,.v-MLE,.v-OLE{color:var(--limit)}.v-CE{color:var(--ce)}.v-JE{color:var(--je)}
.v-RTE{color:var(--rte)}
.none{color:var(--muted)}
pre{background:var(--head);border:1px solid var(--line);border-radius:4px;padding:.6rem;
overflow-x:auto;line-height:1.25}
article{border-top:1px solid var(--line)}
svg.plot{display:block;font:13px system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
.plot .label{fill:var(--fg)}.plot .tick,.plot .axis-title{fill:var(--muted)}
.plot .grid{stroke:var(--line)}.plot .axis{stroke:var(--muted)}
.plot .stripe{fill:var(--stripe)}.plot .ci{fill:var(--ci)}
.plot .dot{fill:var(--dot);fill-opacity:.7}
.plot .median{stroke:var(--median);stroke-width:2.5}
dl.settings{display:grid;grid-template-columns:max-content 1fr;gap:.25rem 1.2rem}
dl.settings dt{color:var(--muted)}dl.settings dd{margin:0}
footer{margin-top:3rem;color:var(--muted);font-size:.9rem}
)css";

// Sorting by any column: each heading becomes a button (so the keyboard reaches it);
// a cell's data-sort holds its key, empty keys go last either way, and equal keys keep
// the judge's order.
constexpr std::string_view kScript = R"js(
"use strict";
(() => {
  const table = document.getElementById("ranking-table");
  if (!table) return;
  const head = table.tHead.rows[0];
  const body = table.tBodies[0];
  const judged = Array.from(body.rows);
  const sortBy = (column) => {
    const th = head.cells[column];
    const ascending = th.getAttribute("aria-sort") !== "ascending";
    const numeric = th.dataset.type === "number";
    const key = (row) => row.cells[column].dataset.sort;
    const rows = judged.slice();
    rows.sort((a, b) => {
      const ka = key(a), kb = key(b);
      if (ka === "" || kb === "") return (ka === "") - (kb === "");
      const x = numeric ? Number(ka) : ka, y = numeric ? Number(kb) : kb;
      const order = x < y ? -1 : x > y ? 1 : 0;
      return ascending ? order : -order;
    });
    for (const row of rows) body.appendChild(row);
    for (const cell of head.cells) cell.removeAttribute("aria-sort");
    th.setAttribute("aria-sort", ascending ? "ascending" : "descending");
  };
  Array.from(head.cells).forEach((th, column) => {
    const button = document.createElement("button");
    button.type = "button";
    while (th.firstChild) button.appendChild(th.firstChild);
    button.addEventListener("click", () => sortBy(column));
    th.appendChild(button);
  });
  table.classList.add("sortable");
})();
)js";

// What each verdict means, in the order of the Verdict enumeration.
constexpr std::array<std::string_view, 9> kVerdictMeanings{
    "accepted: every run left a complete tour",
    "wrong answer: a faulty turn, or a route file that is not 128 bytes",
    "no route: the run left no route.dat",
    "time limit exceeded",
    "memory limit exceeded",
    "output limit exceeded: a file written past the size limit",
    "run-time error: ended by a signal or with a status other than 0",
    "build failed, or it left no entry",
    "judge error: the sandbox could not run it",
};

// The enumerator's number is the index, so a new verdict needs its text at the same position. A
// number past the end makes at() throw std::out_of_range rather than read outside the array.
std::string_view meaning(Verdict verdict) {
    return kVerdictMeanings.at(static_cast<std::size_t>(verdict));
}

// The code is used twice, as the text and as the end of the class name: WA gives class v-WA, which
// the style sheet colours.
std::string verdict_badge(Verdict verdict) {
    const std::string_view code = verdict_code(verdict);
    return fmt::format("<span class=\"verdict v-{0}\" title=\"{1}\">{0}</span>", code,
                       escape_html(meaning(verdict)));
}

// One column of the ranking table: its heading, whether it sorts by number, and how an
// entry fills it (the shown text and the sort key, empty when the figure is absent).
struct Cell {
    std::string text;  // markup, already escaped
    std::string key;   // plain text
};
using CellMaker = Cell (*)(const EntryResult&);

// `numeric` and `text` are independent: Verdict sets both, since its badge reads as text but sorts
// by a number. `heading` is markup and goes into the page unescaped. `make` also identifies the
// column, as table_row compares it to pick out the name and flags cells.
struct Column {
    std::string_view heading;
    bool numeric;
    bool text;  // left-aligned
    CellMaker make;
};

// The empty key is what makes the script put the row last in both directions; a key of 0 would
// rank a missing figure as the smallest.
Cell absent() {
    return {"<span class=\"none\">&#8211;</span>", ""};
}

// The key is made from the seconds and not from the shown text, because the script passes numeric
// keys to Number(), which cannot read a figure with a unit.
Cell time_cell(const std::optional<double>& seconds) {
    if (!seconds) {
        return absent();
    }
    return {escape_html(format_duration(*seconds)), format_exact(*seconds)};
}

// The member pointer picks the figure, so that median and minimum share one test for an entry
// without statistics and can go straight into time_cell.
std::optional<double> stat(const EntryResult& entry, double Stats::*field) {
    if (!entry.stats) {
        return std::nullopt;
    }
    return (*entry.stats).*field;
}

// Two figures in the unit of the larger one, so that the reader compares digits:
// "5.087–5.201 ms", "5.132 ± 0.044 ms". `between` is markup.
std::string pair_text(double first, std::string_view between, double second) {
    // One unit is chosen for both figures by the larger: 0.9 and 1.2 give 0.900 and 1.200 s, where
    // choosing separately would set 900.000 ms beside 1.200 s. At exactly 1.0 the unit is already
    // seconds.
    if (std::max(first, second) < 1.0) {
        return fmt::format("{:.3f}{}{:.3f} ms", first * 1e3, between, second * 1e3);
    }
    return fmt::format("{:.3f}{}{:.3f} s", first, between, second);
}

// A shared rank is shown as =2 but its key is plain 2, since Number("=2") is NaN and would compare
// as equal to every other rank.
Cell rank_cell(const EntryResult& entry) {
    if (!entry.rank) {
        return absent();
    }
    return {fmt::format("{}{}", entry.tied ? "=" : "", *entry.rank),
            fmt::format("{}", *entry.rank)};
}

// The key is the raw name because table_row escapes keys; escaping it here as well would turn &
// into &amp;amp; in the attribute.
Cell name_cell(const EntryResult& entry) {
    return {escape_html(entry.name), entry.name};
}

// The key is the enumerator's number, so sorting follows the order of the enumeration, with
// accepted entries first, and not the alphabet.
Cell verdict_cell(const EntryResult& entry) {
    return {verdict_badge(entry.verdict), fmt::format("{}", static_cast<unsigned>(entry.verdict))};
}

Cell median_cell(const EntryResult& entry) {
    return time_cell(stat(entry, &Stats::median));
}

// The column sorts by the width of the interval, not by either end, so ascending order puts the
// steadiest entries first: 5.087 to 5.201 ms has the key of 0.114 ms, written in seconds.
Cell interval_cell(const EntryResult& entry) {
    if (!entry.stats) {
        return absent();
    }
    return {pair_text(entry.stats->ci_low, "&#8211;", entry.stats->ci_high),
            format_exact(entry.stats->ci_high - entry.stats->ci_low)};
}

// Only the mean takes part in sorting; the deviation is shown but never breaks a tie.
Cell mean_cell(const EntryResult& entry) {
    if (!entry.stats) {
        return absent();
    }
    return {pair_text(entry.stats->mean, " &#177; ", entry.stats->stddev),
            format_exact(entry.stats->mean)};
}

Cell min_cell(const EntryResult& entry) {
    return time_cell(stat(entry, &Stats::min));
}

// The key keeps the digits that the shown text rounds away: 1.001 and 1.004 both read 1.00 yet
// still sort in the right order.
Cell relative_cell(const EntryResult& entry) {
    if (!entry.relative) {
        return absent();
    }
    return {fmt::format("{:.2f}", *entry.relative), format_exact(*entry.relative)};
}

Cell cpu_cell(const EntryResult& entry) {
    return time_cell(entry.cpu_seconds);
}

// The key is the count in bytes, so entries that show the same figure in MiB can still be told
// apart.
Cell memory_cell(const EntryResult& entry) {
    if (!entry.peak_memory_bytes) {
        return absent();
    }
    return {format_mebibytes(*entry.peak_memory_bytes),
            fmt::format("{}", *entry.peak_memory_bytes)};
}

Cell recorded_cell(const EntryResult& entry) {
    return time_cell(entry.recorded_seconds);
}

// The outlier count is joined to the flags as one more item: one flag and a single outlier give
// the flag, a comma and "1 outlier", while no flags and two outliers give "2 outliers". With
// neither, the cell stays blank instead of showing a dash, and its empty key sorts last.
Cell flags_cell(const EntryResult& entry) {
    std::string text;
    for (const std::string& flag : entry.flags) {
        text += (text.empty() ? "" : ", ") + flag;
    }
    if (entry.stats && entry.stats->outliers > 0) {
        text += fmt::format("{}{} outlier{}", text.empty() ? "" : ", ", entry.stats->outliers,
                            entry.stats->outliers == 1 ? "" : "s");
    }
    if (text.empty()) {
        return {"", ""};
    }
    return {escape_html(text), text};
}

// The heading row and the entry rows both walk this array, which keeps cells under their headings
// when columns are moved or added. The size must match the list: with too few items the remaining
// columns would have a null `make`, which table_row would call.
constexpr std::array<Column, 12> kColumns{{
    {"Rank", true, false, rank_cell},
    {"Entry", false, true, name_cell},
    {"Verdict", true, true, verdict_cell},
    {"Median", true, false, median_cell},
    {"95 % interval", true, false, interval_cell},
    {"Mean &#177; &#963;", true, false, mean_cell},
    {"Min", true, false, min_cell},
    {"&#215;fastest", true, false, relative_cell},
    {"CPU", true, false, cpu_cell},
    {"Peak memory", true, false, memory_cell},
    {"Recorded", true, false, recorded_cell},
    {"Flags", false, true, flags_cell},
}};

// Rank is marked as sorted from the start, so the first click on it turns the order to descending,
// while a first click on another column sorts ascending. The script also reads data-type from here
// to choose between comparing numbers and text.
void table_head(std::string& out) {
    out += "<thead><tr>";
    for (const Column& column : kColumns) {
        out +=
            fmt::format("<th scope=\"col\" data-type=\"{}\"{}{}>{}</th>",
                        column.numeric ? "number" : "text", column.text ? " class=\"text\"" : "",
                        column.heading == "Rank" ? " aria-sort=\"ascending\"" : "", column.heading);
    }
    out += "</tr></thead>\n";
}

// `index` is the entry's position in the whole result list, and detail_article has to be given the
// same number for the links to work.
void table_row(const EntryResult& entry, std::size_t index, std::string& out) {
    out += "<tr>";
    for (const Column& column : kColumns) {
        Cell cell = column.make(entry);
        // Only entries that were not accepted get an article, so a link on an accepted name would
        // lead nowhere. The cell's text is already escaped, so it can be wrapped in a tag as it
        // is.
        if (column.make == name_cell && entry.verdict != Verdict::AC) {
            cell.text = fmt::format("<a href=\"#entry-{}\">{}</a>", index, cell.text);
        }
        std::string classes = column.text ? "text" : "";
        if (column.make == name_cell) {
            classes += " name";
        }
        if (column.make == flags_cell) {
            classes += " flags";
        }
        // The key is escaped here, in one place for all columns, while the text goes in unchanged
        // because the cell makers deliver finished markup.
        out += fmt::format("<td{} data-sort=\"{}\">{}</td>",
                           classes.empty() ? "" : " class=\"" + classes + "\"",
                           escape_html(cell.key), cell.text);
    }
    out += "</tr>\n";
}

void ranking_section(const ContestResults& results, std::string& out) {
    out +=
        "<section id=\"ranking\">\n<h2>Ranking</h2>\n<div class=\"scroll\">\n"
        "<table id=\"ranking-table\">\n<caption>Accepted entries by median time per "
        "run; entries whose 95 % intervals overlap share a rank (shown as =2). Times are "
        "wall time from the entry's start to its end.</caption>\n";
    table_head(out);
    out += "<tbody>\n";
    // Rows are written in the order of the results, which the script remembers on loading and
    // falls back on for equal keys.
    for (std::size_t i = 0; i < results.entries.size(); ++i) {
        table_row(results.entries[i], i, out);
    }
    out += "</tbody>\n</table>\n</div>\n</section>\n";
}

void plot_section(const ContestResults& results, std::string& out) {
    out += "<section id=\"runs\">\n<h2>Timed runs</h2>\n";
    const std::string svg = runs_plot_svg(results.entries);
    // An empty plot means there is nothing to draw. The section is still written, because the
    // navigation links to #runs in every case.
    if (svg.empty()) {
        out += "<p>No entry was accepted, so there are no runs to show.</p>\n</section>\n";
        return;
    }
    out +=
        "<p>One row per accepted entry, in rank order: each dot is one timed run, the "
        "red bar the median, the band its 95 % interval.</p>\n<div class=\"scroll\">\n";
    out += svg;
    out += "</div>\n</section>\n";
}

// When no detail was recorded, the general meaning of the verdict takes its place, so the
// paragraph is never empty. The name, detail, board and output are all escaped, since text from an
// entry could otherwise add markup to the page.
void detail_article(const EntryResult& entry, std::size_t index, std::string& out) {
    out += fmt::format(
        "<article id=\"entry-{}\">\n<h3>{} {}</h3>\n<p>{}</p>\n", index, escape_html(entry.name),
        verdict_badge(entry.verdict),
        escape_html(entry.detail.empty() ? std::string(meaning(entry.verdict)) : entry.detail));
    if (!entry.board.empty()) {
        out += "<pre class=\"board\">" + escape_html(entry.board) + "</pre>\n";
    }
    if (!entry.output_tail.empty()) {
        out += "<details><summary>End of its output</summary>\n<pre>" +
               escape_html(entry.output_tail) + "</pre>\n</details>\n";
    }
    out += "</article>\n";
}

// The articles are collected first so that the heading can be left out when there are none. That
// matches page_header, which links to #details only when fewer entries were accepted than judged.
void details_section(const ContestResults& results, std::string& out) {
    std::string articles;
    // Positions are not renumbered after skipping accepted entries: verdicts AC, WA, AC, TLE
    // produce entry-1 and entry-3, the targets that table_row links to.
    for (std::size_t i = 0; i < results.entries.size(); ++i) {
        if (results.entries[i].verdict != Verdict::AC) {
            detail_article(results.entries[i], i, articles);
        }
    }
    if (articles.empty()) {
        return;
    }
    out += "<section id=\"details\">\n<h2>Other verdicts</h2>\n" + articles + "</section>\n";
}

// `value` is inserted as markup, which lets callers pass tags such as code or time; each caller
// must therefore escape plain text itself.
void setting(std::string_view term, const std::string& value, std::string& out) {
    out += fmt::format("<dt>{}</dt><dd>{}</dd>\n", term, value);
}

// Returns plain text; the caller escapes the joined list as a whole.
std::string list_text(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

void setup_section(const ContestResults& results, std::string& out) {
    const Settings& s = results.settings;
    const Machine& m = results.machine;
    out += "<section id=\"setup\">\n<h2>How it was judged</h2>\n<dl class=\"settings\">\n";
    setting("Contest folder", "<code>" + escape_html(s.dir) + "</code>", out);
    setting("Date", "<time>" + escape_html(results.date) + "</time>", out);
    // The two parts are escaped separately and then joined; the colon and the description appear
    // only when there is a description.
    setting(
        "Sandbox",
        escape_html(
            fmt::format("{} ({})", results.confined ? "confined" : "NOT confined", s.sandbox)) +
            (results.sandbox_description.empty() ? ""
                                                 : ": " + escape_html(results.sandbox_description)),
        out);
    setting("Time limit", escape_html(format_exact(s.time_limit_seconds)) + " s per run", out);
    setting("Memory limit", fmt::format("{} MiB", s.memory_limit_mib), out);
    setting("Process limit", fmt::format("{}", s.process_limit), out);
    setting("File size limit", fmt::format("{} MiB", s.file_size_limit_mib), out);
    setting("Output kept", fmt::format("{} KiB", s.output_limit_kib), out);
    setting("Runs", fmt::format("{} warm-up, then {} timed, in shuffled rounds", s.warmup, s.runs),
            out);
    setting("Seed", fmt::format("{}", s.seed), out);
    setting("Pinned to cores", s.cpus.empty() ? "not pinned" : escape_html(s.cpus), out);
    setting("Parallel jobs",
            fmt::format("{} (builds and judging runs; timed runs one at a time)", s.jobs), out);
    setting("Machine",
            escape_html(fmt::format("{} cores, kernel {}, load {:.2f} {:.2f} {:.2f} at the start",
                                    m.cores, m.kernel, m.load[0], m.load[1], m.load[2])),
            out);
    // Names of ignored items come straight from the folder and can hold markup characters, so they
    // are escaped like entry names.
    setting("Ignored in the folder",
            results.ignored.empty() ? "nothing" : escape_html(list_text(results.ignored)), out);
    out += "</dl>\n</section>\n";
}

// Writes nothing at all without warnings, so no empty coloured box appears.
void warnings_block(const ContestResults& results, std::string& out) {
    if (results.warnings.empty()) {
        return;
    }
    out += "<ul class=\"warnings\" aria-label=\"Warnings\">\n";
    for (const std::string& warning : results.warnings) {
        out += "<li>" + escape_html(warning) + "</li>\n";
    }
    out += "</ul>\n";
}

void page_header(const ContestResults& results, std::string& out) {
    // The count serves twice: in the sentence below and in deciding whether the navigation offers
    // the other verdicts.
    const auto accepted = static_cast<std::size_t>(
        std::count_if(results.entries.begin(), results.entries.end(),
                      [](const EntryResult& entry) { return entry.verdict == Verdict::AC; }));
    out += fmt::format(
        "<header>\n<h1>Contest results</h1>\n<p class=\"lede\">{} judged <time>{}</time>: {} "
        "{}, {} accepted.</p>\n",
        "<code>" + escape_html(results.settings.dir) + "</code>", escape_html(results.date),
        results.entries.size(), results.entries.size() == 1 ? "entry" : "entries", accepted);
    // The notice stands above the warnings and the navigation, so a reader meets it before any
    // figure.
    if (!results.confined) {
        out +=
            "<p class=\"unconfined\" role=\"alert\"><strong>Not confined.</strong> These "
            "entries ran without the sandbox (<code>--sandbox none</code>): nothing kept "
            "them from the network, the judge's files or each other's. The figures suit "
            "a contestant's own checks, not a published contest.</p>\n";
    }
    warnings_block(results, out);
    out += "<nav><a href=\"#ranking\">Ranking</a> &#183; <a href=\"#runs\">Timed runs</a>";
    if (accepted < results.entries.size()) {
        out += " &#183; <a href=\"#details\">Other verdicts</a>";
    }
    out += " &#183; <a href=\"#setup\">How it was judged</a></nav>\n</header>\n";
}

}  // namespace

// Builds the page in one string from top to bottom. The policy blocks everything except the one
// style and the one script whose hashes it names, so style attributes, event attributes and
// outside resources added by any section would have no effect. The hashes and the inserted text
// must come from the same constants. fmt does not parse inserted values again, so the braces in
// the style and script need no doubling.
std::string html_text(const ContestResults& results) {
    std::string out = fmt::format(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'sha256-{}'; script-src 'sha256-{}'; base-uri 'none'; form-action "
        "'none'\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"color-scheme\" content=\"light dark\">\n"
        "<meta name=\"generator\" content=\"quvo-contest\">\n"
        "<title>Contest results: {}</title>\n<style>{}</style>\n</head>\n<body>\n",
        sha256_base64(kStyle), sha256_base64(kScript), escape_html(results.settings.dir), kStyle);
    page_header(results, out);
    out += "<main>\n";
    ranking_section(results, out);
    plot_section(results, out);
    details_section(results, out);
    setup_section(results, out);
    out +=
        "</main>\n<footer>Made by quvo-contest. This page fetches nothing: it reads the "
        "same from a USB stick with no network.</footer>\n";
    // The script comes after the table because it looks the table up as soon as it runs and gives
    // up when it finds none; placed in the head, it would leave the headings without buttons. Even
    // a space added inside the tags would change the hash and make the browser refuse to run it.
    out += fmt::format("<script>{}</script>\n</body>\n</html>\n", kScript);
    return out;
}

}  // namespace quvo::contest
