/*
 * Checks what read_results_json accepts and the exact message it gives for what it refuses.
 * Accepted text comes from the stored JSON files or from json_text, whose output must read back.
 * Refused text is made by editing a parsed copy of the fixture and dumping it again, or is built
 * by hand where the JSON itself is broken or too large. Messages are compared whole, so the
 * wording, the path to the field and the order in which the reader makes its checks are all fixed
 * here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "contest/outputs.h"

namespace quvo::contest {
namespace {

using nlohmann::ordered_json;

// Returned as text, not parsed, so that a test can feed it straight to the reader, cut it short or
// parse it for editing. The tests below rely on its contents, such as five runs, six entries and
// three of them AC.
std::string fixture_text() {
    std::ifstream in(std::string(GOLDEN_DIR) + "/page-small.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ResultsReader, ReadsTheFixture) {
    ContestResults results;
    std::string error;
    // ASSERT stops the test here on a failed read, before the lines below index into results that
    // were not filled.
    ASSERT_TRUE(read_results_json(fixture_text(), results, error)) << error;
    EXPECT_EQ(results.settings.dir, "contests/</script>spring & \"final\"");
    EXPECT_EQ(results.settings.runs, 5U);
    EXPECT_EQ(results.settings.cpus, "2,3");
    EXPECT_EQ(results.machine.cores, 15U);
    EXPECT_DOUBLE_EQ(results.machine.load[2], 0.33);
    EXPECT_TRUE(results.confined);
    EXPECT_EQ(results.ignored, (std::vector<std::string>{"README.txt", ".git"}));
    // The lines below index up to entries[5], so a wrong size must end the test.
    ASSERT_EQ(results.entries.size(), 6U);
    const EntryResult& python = results.entries[1];
    EXPECT_EQ(python.name, "python-tour");
    EXPECT_EQ(python.rank, 2U);
    EXPECT_TRUE(python.tied);
    // Checked with ASSERT because the next lines dereference it.
    ASSERT_TRUE(python.stats);
    EXPECT_DOUBLE_EQ(python.stats->ci_high, 0.03523);
    EXPECT_EQ(python.stats->outliers, 1U);
    // One time for each of the 5 runs in the settings; the outlier counted above is still among
    // them.
    EXPECT_EQ(python.times_seconds.size(), 5U);
    // 9 MiB: 9 * 1048576 bytes.
    EXPECT_EQ(python.peak_memory_bytes, 9437184U);
    const EntryResult& wrong = results.entries[3];
    EXPECT_EQ(wrong.verdict, Verdict::WA);
    // For an entry that is not AC these are unset, not zero, so nothing can take them for a first
    // place or a run of no length.
    EXPECT_FALSE(wrong.rank);
    EXPECT_FALSE(wrong.stats);
    EXPECT_FALSE(wrong.relative);
    // The first 29 characters are the leading newline, the 27 characters of the row of column
    // numbers with its trailing space, and the newline that ends it.
    EXPECT_EQ(wrong.board.substr(0, 29), "\n    0  1  2  3  4  5  6  7 \n");
    EXPECT_EQ(results.entries[5].output_tail,
              "knights_tour.c:3:1: error: expected ';' before '}' token\n");
}

// What json_text writes reads back as the same results: written again, the same bytes.
TEST(ResultsReader, ReadsBackWhatTheWriterWrote) {
    for (const char* golden : {"/page-small.json", "/small.json"}) {
        SCOPED_TRACE(golden);
        std::ifstream in(std::string(GOLDEN_DIR) + golden, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        ContestResults first;
        std::string error;
        ASSERT_TRUE(read_results_json(text.str(), first, error)) << error;
        const std::string written = json_text(first);
        ContestResults second;
        ASSERT_TRUE(read_results_json(written, second, error)) << error;
        // The two writings are compared with each other and not with the golden text, so the
        // layout of the stored file does not matter here.
        EXPECT_EQ(json_text(second), written);
        // Entries lost in the first writing would be missing from both texts, which would then
        // still be equal; the count catches that.
        EXPECT_EQ(second.entries.size(), first.entries.size());
    }
}

// A folder may be named with any bytes; what the writer makes of such names reads back.
TEST(ResultsReader, ReadsBackFolderNamesWithControlCharacters) {
    ContestResults written;
    std::string error;
    ASSERT_TRUE(read_results_json(fixture_text(), written, error)) << error;
    // The reader refuses control characters in these fields, so the writer has to replace them or
    // its own file could not be read back. Each one becomes U+FFFD, the bytes EF BF BD. Here only
    // the escape character goes and the "[2J" after it stays.
    written.settings.dir = "contest\x1b[2J";
    written.entries[0].name = "bell\x07";
    // C2 85 is one character, U+0085, in two bytes, so it turns into a single replacement and not
    // two.
    written.entries[1].name = "c1\xC2\x85-and-del\x7F";
    written.ignored = {"line\nbreak"};
    ContestResults back;
    ASSERT_TRUE(read_results_json(json_text(written), back, error)) << error;
    EXPECT_EQ(back.settings.dir, "contest\xEF\xBF\xBD[2J");
    EXPECT_EQ(back.entries[0].name, "bell\xEF\xBF\xBD");
    EXPECT_EQ(back.entries[1].name, "c1\xEF\xBF\xBD-and-del\xEF\xBF\xBD");
    // The literal is split because a hex escape takes in every hex digit that follows: the "b" of
    // "break" would become part of \xBD.
    EXPECT_EQ(back.ignored, std::vector<std::string>{"line\xEF\xBF\xBD"
                                                     "break"});
}

// What an entry printed may hold anything; the page shows it escaped.
TEST(ResultsReader, KeepsAnyCharacterInAnEntrysOutput) {
    ordered_json doc = ordered_json::parse(fixture_text());
    doc["entries"][4]["output_tail"] = "\x1b[31mred\x07\n";
    ContestResults results;
    std::string error;
    ASSERT_TRUE(read_results_json(doc.dump(), results, error)) << error;
    EXPECT_EQ(results.entries[4].output_tail, "\x1b[31mred\x07\n");
}

// One broken file: the label names the row when it fails, the edit changes a copy of the fixture
// in place, and the error is the full message expected.
struct Fault {
    const char* label;
    std::function<void(ordered_json&)> edit;
    const char* error;
};

// Each row changes one thing in the fixture; the reader names the place, in one line.
TEST(ResultsReader, RefusesEditedFilesNamingThePlace) {
    // The return type is spelled out because a deduced one would be a copy, and the edits would
    // then never reach the document.
    const auto entry = [](ordered_json& doc, int i) -> ordered_json& {
        return doc["entries"][static_cast<std::size_t>(i)];
    };
    // Paths count from zero, so entries[3] is the fourth entry. Numbers are refused in two ways:
    // -1 and 2.5 are not whole numbers from 0 up and get "expected a whole number", while 1000000
    // is one and gets "out of range". 1e20 is held as a floating-point number, so it falls under
    // the first kind. The seed stands in the file twice, at the top and in the settings, and the
    // two must agree.
    const Fault faults[] = {
        {"no schema", [](ordered_json& d) { d.erase("schema"); }, "schema: missing"},
        {"schema 2", [](ordered_json& d) { d["schema"] = 2; },
         "schema: 2, but this quvo-contest reads schema 1"},
        {"schema as text", [](ordered_json& d) { d["schema"] = "1"; },
         "schema: \"1\", but this quvo-contest reads schema 1"},
        {"no settings", [](ordered_json& d) { d.erase("settings"); }, "settings: missing"},
        {"settings an array", [](ordered_json& d) { d["settings"] = ordered_json::array(); },
         "settings: expected an object, got an array"},
        {"a setting missing", [](ordered_json& d) { d["settings"].erase("jobs"); },
         "settings.jobs: missing"},
        {"runs as text", [](ordered_json& d) { d["settings"]["runs"] = "20"; },
         "settings.runs: expected a whole number, got a string"},
        {"negative runs", [](ordered_json& d) { d["settings"]["runs"] = -1; },
         "settings.runs: expected a whole number from 0 to 100000, got -1"},
        {"a million runs", [](ordered_json& d) { d["settings"]["runs"] = 1000000; },
         "settings.runs: 1000000 is out of range (0 to 100000)"},
        {"fractional runs", [](ordered_json& d) { d["settings"]["runs"] = 2.5; },
         "settings.runs: expected a whole number from 0 to 100000, got 2.5"},
        {"negative time limit", [](ordered_json& d) { d["settings"]["time_limit_seconds"] = -1; },
         "settings.time_limit_seconds: -1 is out of range (0 to 1000000)"},
        {"seeds differ", [](ordered_json& d) { d["seed"] = 7; },
         "seed: 7, but settings.seed is 20261224"},
        {"seed past 64 bits", [](ordered_json& d) { d["seed"] = 1e20; },
         "seed: expected a whole number from 0 to 18446744073709551615, got 1e+20"},
        {"two load averages",
         [](ordered_json& d) {
             // A braced list of plain values becomes a JSON array, here one item short of the
             // three load averages.
             d["machine"]["load"] = {1, 2};
         },
         "machine.load: expected 3 numbers, got 2 items"},
        {"load as text", [](ordered_json& d) { d["machine"]["load"][1] = "high"; },
         "machine.load[1]: expected a number, got a string"},
        {"confined as text", [](ordered_json& d) { d["confined"] = "yes"; },
         "confined: expected true or false, got a string"},
        {"a newline in the date", [](ordered_json& d) { d["date"] = "2026-12-24\n"; },
         "date: control character U+000A"},
        {"a C1 control in a warning", [](ordered_json& d) { d["warnings"] = {"noisy\u0085"}; },
         "warnings[0]: control character U+0085"},
        {"an ignored name not text", [](ordered_json& d) { d["ignored"][1] = nullptr; },
         "ignored[1]: expected a string, got null"},
        {"entries an object", [](ordered_json& d) { d["entries"] = ordered_json::object(); },
         "entries: expected an array, got an object"},
        {"an entry a number", [=](ordered_json& d) { entry(d, 2) = 5; },
         "entries[2]: expected an object, got a number"},
        {"a bell in a name", [=](ordered_json& d) { entry(d, 3)["name"] = "bell\u0007"; },
         "entries[3].name: control character U+0007"},
        {"a tab in a name", [=](ordered_json& d) { entry(d, 3)["name"] = "a\tb"; },
         "entries[3].name: control character U+0009"},
        {"a slash in a name", [=](ordered_json& d) { entry(d, 3)["name"] = "a/b"; },
         "entries[3].name: \"a/b\" cannot name a folder"},
        {"an empty name", [=](ordered_json& d) { entry(d, 3)["name"] = ""; },
         "entries[3].name: \"\" cannot name a folder"},
        {"a name past 255 bytes",
         [=](ordered_json& d) { entry(d, 3)["name"] = std::string(256, 'n'); },
         "entries[3].name: 256 bytes, more than 255"},
        {"a name twice", [=](ordered_json& d) { entry(d, 4)["name"] = "knights-c"; },
         "entries[4].name: \"knights-c\" twice"},
        {"an unknown verdict", [=](ordered_json& d) { entry(d, 0)["verdict"] = "OK"; },
         "entries[0].verdict: unknown verdict \"OK\""},
        {"a verdict number", [=](ordered_json& d) { entry(d, 0)["verdict"] = 1; },
         "entries[0].verdict: expected a string, got a number"},
        {"an escape in a detail", [=](ordered_json& d) { entry(d, 4)["detail"] = "\x1b[2J"; },
         "entries[4].detail: control character U+001B"},
        {"a negative median", [=](ordered_json& d) { entry(d, 0)["median_seconds"] = -0.5; },
         "entries[0].median_seconds: -0.5 is out of range (0 to 1000000)"},
        {"a run of 1e308 s", [=](ordered_json& d) { entry(d, 0)["times_seconds"][2] = 1e308; },
         "entries[0].times_seconds[2]: 1e+308 is out of range (0 to 1000000)"},
        {"a run as text", [=](ordered_json& d) { entry(d, 0)["times_seconds"][0] = "fast"; },
         "entries[0].times_seconds[0]: expected a number, got a string"},
        {"more runs than settings.runs",
         [=](ordered_json& d) { entry(d, 0)["times_seconds"].push_back(0.005); },
         "entries[0].times_seconds: 6 items, more than 5"},
        {"a mean missing", [=](ordered_json& d) { entry(d, 1).erase("mean_seconds"); },
         "entries[1].mean_seconds: missing"},
        {"a mean null beside a median",
         [=](ordered_json& d) { entry(d, 1)["mean_seconds"] = nullptr; },
         "entries[1].mean_seconds: null beside a median"},
        {"a median for a WA", [=](ordered_json& d) { entry(d, 3)["median_seconds"] = 0.1; },
         "entries[3].mean_seconds: null beside a median"},
        {"an interval upside down",
         [=](ordered_json& d) {
             // Both ends are within the allowed range, so only their order can be at fault. A few
             // rows further on, an edit to one entry shows up in the next: rank 3 is allowed for
             // entries[0], as there are 3 AC entries, but entries[1] then has rank 2 after 3.
             entry(d, 0)["ci95_seconds"] = {0.006, 0.005};
         },
         "entries[0].ci95_seconds: low end above the high end"},
        {"an interval of one number",
         [=](ordered_json& d) { entry(d, 0)["ci95_seconds"] = {0.005}; },
         "entries[0].ci95_seconds: expected [low, high], got 1 item"},
        {"min above max", [=](ordered_json& d) { entry(d, 0)["min_seconds"] = 0.9; },
         "entries[0].min_seconds: above max_seconds"},
        {"more outliers than runs", [=](ordered_json& d) { entry(d, 0)["outliers"] = 9; },
         "entries[0].outliers: 9 of 5 runs"},
        {"a rank past the AC entries", [=](ordered_json& d) { entry(d, 2)["rank"] = 9; },
         "entries[2].rank: 9 with 3 AC entries"},
        {"a rank of 0", [=](ordered_json& d) { entry(d, 0)["rank"] = 0; },
         "entries[0].rank: 0; ranks start at 1"},
        {"ranks out of order", [=](ordered_json& d) { entry(d, 0)["rank"] = 3; },
         "entries[1].rank: 2 after 3: entries go in rank order"},
        {"a rank for a WA", [=](ordered_json& d) { entry(d, 3)["rank"] = 1; },
         "entries[3].rank: only AC entries have a rank"},
        {"an AC without a rank", [=](ordered_json& d) { entry(d, 0)["rank"] = nullptr; },
         "entries[0].rank: null for an AC entry"},
        {"an AC without figures",
         [=](ordered_json& d) {
             // All six figures go at once because a partial set meets another rule first: a null
             // mean alone gives "null beside a median", as in a row above. With all of them null,
             // what is wrong is that the verdict is still AC.
             for (const char* key : {"median_seconds", "ci95_seconds", "mean_seconds",
                                     "stddev_seconds", "min_seconds", "max_seconds"}) {
                 // Setting null keeps the key in place; erasing it would give "missing" instead.
                 entry(d, 0)[key] = nullptr;
             }
         },
         "entries[0].median_seconds: null for an AC entry"},
        {"a fractional byte count",
         [=](ordered_json& d) { entry(d, 0)["peak_memory_bytes"] = 1.5; },
         "entries[0].peak_memory_bytes: expected a whole number from 0 to 1125899906842624, got "
         "1.5"},
        {"tied as text", [=](ordered_json& d) { entry(d, 0)["tied"] = "no"; },
         "entries[0].tied: expected true or false, got a string"},
        {"a flag not text",
         [=](ordered_json& d) {
             // The first flag is sound, so the index in the message shows that the check goes on
             // past it.
             entry(d, 0)["flags"] = {"ok", 3};
         },
         "entries[0].flags[1]: expected a string, got a number"},
        {"a board not text", [=](ordered_json& d) { entry(d, 3)["board"] = 64; },
         "entries[3].board: expected a string, got a number"},
    };
    // Parsed once and copied for each row, so that no edit carries over into the next.
    const ordered_json base = ordered_json::parse(fixture_text());
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.label);
        ordered_json doc = base;
        fault.edit(doc);
        ContestResults results;
        // A marker to show that a refused file changes nothing: the reader may fill the caller's
        // results only once the whole file has passed, even when the fault is in the last entry.
        results.settings.dir = "untouched";
        std::string error;
        EXPECT_FALSE(read_results_json(doc.dump(2), results, error));
        EXPECT_EQ(error, fault.error);
        EXPECT_EQ(results.settings.dir, "untouched");
    }
}

// Text that is not JSON at all, or JSON that the parser refuses.
TEST(ResultsReader, RefusesBrokenJsonNamingTheLineAndColumn) {
    const std::string whole = fixture_text();
    // After the position, the wording is that of the JSON library. Columns count from 1: in "cut
    // short" the fifth line has 4 spaces and 8 characters of an open string, so the end is met at
    // column 13. 1e400 is well-formed but too large for a double, and its message has no position.
    // The last row is sound JSON whose top level is not an object.
    const struct {
        const char* label;
        std::string text;
        const char* error;
    } cases[] = {
        {"empty", "",
         "line 1, column 1: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal"},
        {"cut short",
         "{\n  \"schema\": 1,\n  \"settings\": {\n    \"dir\": \"contests\",\n    \"time_li",
         "line 5, column 13: syntax error while parsing object key - invalid string: missing "
         "closing quote; last read: '\"time_li'; expected string literal"},
        {"cut after a value", whole.substr(0, whole.find("\"memory_limit_mib\"")),
         "line 6, column 5: syntax error while parsing object key - unexpected end of input; "
         "expected string literal"},
        {"NaN", "{\"schema\": NaN}",
         "line 1, column 12: syntax error while parsing value - invalid literal; last read: "
         "'\"schema\": N'"},
        {"Infinity", "{\"schema\": Infinity}",
         "line 1, column 12: syntax error while parsing value - invalid literal; last read: "
         "'\"schema\": I'"},
        {"1e400", "{\"schema\": 1e400}", "number overflow parsing '1e400'"},
        {"a trailing comma", "{\"schema\": 1,}",
         "line 1, column 14: syntax error while parsing object key - unexpected '}'; expected "
         "string literal"},
        {"not UTF-8", "{\"schema\": 1, \"date\": \"\xff\"}",
         "line 1, column 24: syntax error while parsing value - invalid string: ill-formed "
         "UTF-8 byte; last read: '\"<0xFF>'"},
        {"an array", "[1, 2]", "the top level: expected an object, got an array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ContestResults results;
        std::string error;
        EXPECT_FALSE(read_results_json(c.text, results, error));
        EXPECT_EQ(error, c.error);
    }
}

// Builds the shortest text with that many entries; a count of 2 gives [{},{}]. At 3 bytes or less
// for each entry, a million take about 3 MB, far below the size cap, so only the number of entries
// can be too high. The settings are left out on purpose, which shows how far the reader got.
std::string with_empty_entries(std::size_t count) {
    std::string text = R"({"schema": 1, "entries": [)";
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? "{}" : ",{}";
    }
    return text + "]}";
}

TEST(ResultsReader, RefusesAFileLargerThanTheCap) {
    // The padding alone is 256 MiB, 268435456 bytes. The 22 characters before it and the 2 after
    // it make the 268435480 of the message. The text is well-formed, so its size is what gets it
    // refused.
    const std::string text = "{\"schema\": 1, \"pad\": \"" + std::string(256U << 20, 'x') + "\"}";
    ContestResults results;
    std::string error;
    EXPECT_FALSE(read_results_json(text, results, error));
    EXPECT_EQ(error, "268435480 bytes, more than the 256 MiB a results file may have");
}

// The cap is counted before anything is built: a million entries take no memory.
TEST(ResultsReader, RefusesMoreEntriesThanTheCap) {
    // Both sides of the limit: 100001 entries are too many, while exactly 100000 pass the count
    // and fail at the next thing wrong, the absent settings. The first two rows lack settings as
    // well, so the count must be checked first.
    const struct {
        std::size_t count;
        const char* error;
    } cases[] = {
        {1000000, "entries: more than the 100000 a results file may hold"},
        {100001, "entries: more than the 100000 a results file may hold"},
        {100000, "settings: missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ContestResults results;
        std::string error;
        EXPECT_FALSE(read_results_json(with_empty_entries(c.count), results, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace quvo::contest
