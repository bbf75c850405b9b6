/*
 * Builds contest results by hand, without running any entry, and checks what the table, CSV,
 * Markdown and JSON writers make of them. small_contest assembles fixed entries and has them
 * ranked; expect_golden then compares each format with a stored file and, on a difference, shows a
 * diff and keeps the actual text. The remaining tests look for particular pieces: the notice for
 * unconfined runs and the escaping of awkward names.
 */
#include "contest/outputs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contest/ranking.h"
#include "contest/statistics.h"
#include "support/process.h"

namespace quvo::contest {
namespace {

EntryResult accepted(const std::string& name, std::vector<double> times, double cpu,
                     std::uint64_t memory, double recorded) {
    EntryResult entry;
    entry.name = name;
    entry.verdict = Verdict::AC;
    // The statistics are computed before the times are moved into the entry; in the other order
    // compute_stats would see an emptied vector.
    entry.stats = compute_stats(times);
    entry.times_seconds = std::move(times);
    entry.cpu_seconds = cpu;
    entry.peak_memory_bytes = memory;
    entry.recorded_seconds = recorded;
    return entry;
}

// Times and statistics keep their defaults, as an entry that failed has no timing to report.
// Callers add a board or memory use afterwards where a case needs it.
EntryResult failed(const std::string& name, Verdict verdict, const std::string& detail,
                   const std::string& tail = "") {
    EntryResult entry;
    entry.name = name;
    entry.verdict = verdict;
    entry.detail = detail;
    entry.output_tail = tail;
    return entry;
}

// A board as quvo prints it for a route of two turns.
std::string two_turn_board() {
    std::string board = "\n    0  1  2  3  4  5  6  7 \n";
    const std::string rule = "  +--+--+--+--+--+--+--+--+\n";
    for (int row = 0; row < 8; ++row) {
        // Turn 1 stands in row 0, column 0 and turn 2 in row 2, column 1, which fits the "(1, 2)"
        // of the WA message when read as column, then row.
        board += rule + std::to_string(row) +
                 (row == 0   ? " | 1|  |  |  |  |  |  |  |\n"
                  : row == 2 ? " |  | 2|  |  |  |  |  |  |\n"
                             : " |  |  |  |  |  |  |  |  |\n");
    }
    return board + rule;
}

// One small contest: three AC (two of them tied), one of each failing verdict, a name
// with | , and ", names beyond ASCII, an ignored file, and the warning the ranking gives.
ContestResults small_contest() {
    // Settings not assigned here keep their defaults, such as 20 runs and 512 MiB, and are
    // printed. A changed default therefore changes the golden files as well.
    ContestResults results;
    results.settings.dir = "contest";
    results.settings.cpus = "2,3";
    results.settings.jobs = 4;
    results.machine.cores = 15;
    results.machine.kernel = "6.1.0-18-amd64";
    results.machine.load = {0.52, 0.4, 0.31};
    results.sandbox_description = "bubblewrap 0.12.0, cgroup v1 memory and pids";
    results.date = "2026-12-24T14:00:00Z";
    // These times run from 5.933 to 6.642 ms and those of "steady" from 5.785 to 6.476 ms, so the
    // two overlap widely. The slowest run of "swift", 5.166 ms, lies below both.
    EntryResult odd =
        accepted("odd|name,\"quoted\"",
                 {0.006245, 0.006129, 0.006502, 0.00643,  0.006087, 0.006336, 0.006299,
                  0.006563, 0.006453, 0.00612,  0.006642, 0.005992, 0.006218, 0.006474,
                  0.006018, 0.006272, 0.005933, 0.006407, 0.006479, 0.006335},
                 0.0061, 2359296, 0.9);
    // The flag is set by hand beside the recorded 0.9 s; nothing in this builder derives it.
    odd.flags = {"recorded-time-impossible"};
    EntryResult wrong = failed("wrong", Verdict::WA,
                               "The 3rd turn (7, 7) is not a knight's move from (1, 2). (run 1)");
    wrong.board = two_turn_board();
    wrong.recorded_seconds = 0.1;
    wrong.peak_memory_bytes = 1048576;
    // The entries stand in no order of merit, so a writer cannot look right merely by keeping the
    // order of input. The tail of "crash" holds a terminal title sequence, and the one of "zoë"
    // several lines, to pin how captured output is shown.
    results.entries = {
        failed("crash", Verdict::RTE, "killed by signal 11 (SIGSEGV)",
               "searching...\n\x1B]0;owned\x07\n"),
        odd,
        wrong,
        accepted("swift", {0.005102, 0.005084, 0.005135, 0.005076, 0.005124, 0.005106, 0.005075,
                           0.005121, 0.005073, 0.005113, 0.005076, 0.005078, 0.005112, 0.005153,
                           0.005081, 0.005092, 0.005133, 0.005166, 0.005128, 0.005109},
                 0.00497, 1572864, 0),
        failed("\xE7\x84\xA1\xE9\x99\x90", Verdict::TLE, "time limit 10 s"),
        failed("zo\xC3\xAB", Verdict::CE, "build exited with status 1",
               "knights_tour.c: In function 'main':\n"
               "knights_tour.c:3:5: error: expected ';' before 'return'\n"),
        accepted("steady", {0.006177, 0.006317, 0.006247, 0.005785, 0.006115, 0.005868, 0.006312,
                            0.006063, 0.005842, 0.006476, 0.005967, 0.006292, 0.006399, 0.006142,
                            0.006178, 0.005935, 0.006269, 0.006339, 0.005976, 0.006089},
                 0.00601, 1835008, 0),
    };
    results.ignored = {"notes.txt"};
    // Has to follow the filling of entries, since the ranking works on that list and its warnings
    // belong to it.
    results.warnings = rank_entries(results.entries);
    return results;
}

// A missing golden file counts as empty, so a new format fails with its full text in the diff.
std::string read_or_empty(const std::filesystem::path& path) {
    return std::filesystem::exists(path) ? fixture::read_file(path) : std::string();
}

// `diff -u` of the golden file and what the output gave, for the failure message.
std::string unified_diff(const std::filesystem::path& golden, const std::string& actual) {
    const std::filesystem::path actual_file =
        std::filesystem::current_path() / (golden.filename().string() + ".actual");
    // The file stays in the working folder after the test, where it can be compared with the
    // golden file or copied over it. diff also needs it on disk as its second input.
    fixture::write_file(actual_file, actual);
    std::string diff = "(" + actual_file.string() + " holds the output)\n";
    const std::string command = "diff -u '" + golden.string() + "' '" + actual_file.string() + "'";
    // If diff cannot be started, the message still names the file with the output. diff exits with
    // 1 when the files differ, which is the normal case here, so its status is not looked at.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            diff.append(buffer, count);
        }
        ::pclose(pipe);
    }
    return diff;
}

// QUVO_UPDATE_GOLDEN=1 rewrites the golden files from today's outputs, on purpose only:
// never where CI is set.
void expect_golden(const std::string& name, const std::string& actual) {
    const std::filesystem::path golden = std::filesystem::path(GOLDEN_DIR) / name;
    const char* update = std::getenv("QUVO_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        // A failed ASSERT returns from this function, so under CI the file is not written even
        // when the update is requested.
        ASSERT_EQ(std::getenv("CI"), nullptr) << "golden files are not rewritten in CI";
        fixture::write_file(golden, actual);
    }
    // Read after a possible rewrite, so an update run also goes through the comparison and notices
    // a file that was not stored as given.
    const std::string expected = read_or_empty(golden);
    if (expected != actual) {
        ADD_FAILURE() << name << " differs from its golden file:\n" << unified_diff(golden, actual);
    }
}

TEST(ContestOutputs, SmallContestMatchesGoldenFiles) {
    const ContestResults results = small_contest();
    // The writers share one signature, so a plain function pointer is enough to run them all on
    // the same constant results.
    const struct {
        const char* file;
        std::string (*render)(const ContestResults&);
    } formats[] = {
        {"small.txt", table_text},
        {"small.csv", csv_text},
        {"small.md", markdown_text},
        {"small.json", json_text},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.file);
        expect_golden(format.file, format.render(results));
    }
}

TEST(ContestOutputs, UnconfinedResultsSaySoFirst) {
    ContestResults results = small_contest();
    // The flag and the sandbox name are separate fields, and both are set to describe an
    // unconfined run.
    results.confined = false;
    results.settings.sandbox = "none";
    const std::string notice =
        "UNCONFINED: run with --sandbox none; the entries had the judge's own rights and were "
        "not kept apart, so these results prove nothing about hostile entries";
    const std::string table = table_text(results);
    // Everything before the word "judged" is compared exactly, so nothing may come between the
    // line of settings and the notice. That line mixes values from small_contest, such as cpus
    // 2,3, with defaults such as the seed.
    EXPECT_EQ(table.substr(0, table.find("judged")),
              "20 timed runs after 1 warm-up, seed 20261224; limits 10 s, 512 MiB, 64 processes, "
              "files 64 MiB; cpus 2,3, jobs 4; sandbox: none\n" +
                  notice + "\n");
    const std::string markdown = markdown_text(results);
    // The blank lines on both sides make the notice a paragraph of its own instead of running into
    // the text around it.
    EXPECT_NE(markdown.find("\n\n**" + notice + "**\n\n"), std::string::npos) << markdown;
    EXPECT_EQ(nlohmann::json::parse(json_text(results))["confined"], false);
}

// Names are the folder names of strangers: bytes that are not UTF-8 must neither make the
// writer throw nor reach the file; formulas must not run in a spreadsheet.
TEST(ContestOutputs, HostileNamesStayInertText) {
    ContestResults results;
    results.entries = {failed("bad\xFF\xFEname", Verdict::NO, "no route.dat (run 1)"),
                       failed("=HYPERLINK(\"http://x\")", Verdict::NO, "no route.dat (run 1)"),
                       failed("a|b\\c\nd*e", Verdict::NO, "no route.dat (run 1)")};
    results.ignored = {"\xC0ignored"};
    std::string json;
    // By default nlohmann::json throws when it serialises a string that is not UTF-8, so json_text
    // has to replace bad bytes beforehand.
    ASSERT_NO_THROW(json = json_text(results));
    const auto parsed = nlohmann::json::parse(json);
    // One U+FFFD for each bad byte: FF FE becomes two.
    EXPECT_EQ(parsed["entries"][0]["name"], "bad\xEF\xBF\xBD\xEF\xBF\xBDname");
    // The line feed is replaced as well, although JSON could carry it escaped; the backslash and
    // the bar stay as they are.
    EXPECT_EQ(parsed["entries"][2]["name"],
              "a|b\\c\xEF\xBF\xBD"
              "d*e");
    EXPECT_EQ(parsed["ignored"][0], "\xEF\xBF\xBDignored");

    const std::string csv = csv_text(results);
    EXPECT_NE(csv.find("\r\nbad\xEF\xBF\xBD\xEF\xBF\xBDname,NO,"), std::string::npos) << csv;
    // The leading apostrophe makes a spreadsheet take the cell as text. The quotes in the name
    // force a quoted field, in which each of them is doubled.
    EXPECT_NE(csv.find("\r\n\"'=HYPERLINK(\"\"http://x\"\")\",NO,"), std::string::npos) << csv;
    // The line feed is kept inside the quotes, while the rows themselves end in CR LF, so a CSV
    // reader still sees one field.
    EXPECT_NE(csv.find("\r\n\"a|b\\c\nd*e\",NO,"), std::string::npos) << csv;

    const std::string markdown = markdown_text(results);
    // Escaping happens in two steps: the bad byte is first spelled out as \xFF, then its backslash
    // is doubled so that Markdown shows it literally.
    EXPECT_NE(markdown.find("| - | bad\\\\xFF\\\\xFEname | NO |"), std::string::npos) << markdown;
    // The same two steps turn one backslash of the name into two and then four. The bar is escaped
    // because it would otherwise end the table cell, and the star because it could start emphasis.
    EXPECT_NE(markdown.find("| - | a\\|b\\\\\\\\c\\\\nd\\*e | NO |"), std::string::npos)
        << markdown;

    const std::string table = table_text(results);
    // The plain table needs only the first step: a backslash is doubled and a line feed becomes
    // \n, which keeps the two apart and the entry on one line.
    EXPECT_NE(table.find("NO a|b\\\\c\\nd*e: no route.dat (run 1)\n"), std::string::npos) << table;
    EXPECT_NE(table.find("ignored: \\xC0ignored\n"), std::string::npos) << table;
}

}  // namespace
}  // namespace quvo::contest
