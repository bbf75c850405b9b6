/*
 * Renders the contest results page from a small stored JSON file and checks the HTML as plain
 * text. The JSON goes through read_results_json into a ContestResults, which a test may change in
 * its own copy before html_text turns it into the page. The checks search that string for exact
 * fragments, count them or compare their positions, so a change to the markup needs the expected
 * text changed with it. The tests share no state in memory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "contest/outputs.h"
#include "contest/sha256.h"

namespace quvo::contest {
namespace {

// Binary mode keeps line ends as they are, which the byte-for-byte comparison needs. A file that
// cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ASSERT_TRUE needs a function that returns void, so a failed read is recorded here and the
// results are returned all the same.
ContestResults fixture() {
    ContestResults results;
    std::string error;
    EXPECT_TRUE(
        read_results_json(read_file(std::string(GOLDEN_DIR) + "/page-small.json"), results, error))
        << error;
    return results;
}

// Overlapping finds count too, as the search moves on by one character: "aa" is found twice in
// "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// The first line where two texts part, for a failure message that fits on a screen.
std::string first_difference(const std::string& actual, const std::string& expected) {
    std::istringstream a(actual);
    std::istringstream e(expected);
    std::string line_a;
    std::string line_e;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, line_a));
        const bool more_e = static_cast<bool>(std::getline(e, line_e));
        if (!more_a && !more_e) {
            return "";
        }
        // The flags matter where one text ends and the other has an empty line: for "a\n" and
        // "a\n\n" both strings are empty in round 2, but only one read succeeded.
        if (line_a != line_e || more_a != more_e) {
            return "line " + std::to_string(line) + ":\n  got      " + line_a + "\n  expected " +
                   line_e;
        }
    }
}

// The page of a small fixed contest, byte for byte. QUVO_UPDATE_GOLDEN=1 rewrites the
// golden file after a change meant to show.
TEST(ResultsPage, MatchesTheGoldenPage) {
    const std::string page = html_text(fixture());
    const std::string golden_path = std::string(GOLDEN_DIR) + "/page-small.html";
    if (std::getenv("QUVO_UPDATE_GOLDEN") != nullptr) {
        // The temporary stream is closed at the end of this statement, so the read below sees the
        // whole new file. The variable only has to be set; its value is not looked at.
        std::ofstream(golden_path, std::ios::binary) << page;
    }
    const std::string golden = read_file(golden_path);
    // Comparing with == inside EXPECT_TRUE keeps both whole pages out of the failure message.
    EXPECT_TRUE(page == golden) << first_difference(page, golden);
}

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos) {
        return "";
    }
    // The search starts past the opening mark because that mark may contain the closing one: the
    // policy's opening text is itself full of double quotes.
    const std::size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) {
        return "";
    }
    return text.substr(start + open.size(), end - start - open.size());
}

// The policy allows the page's own style and script by their hashes and nothing else:
// no inline handler, no style attribute, nothing fetched.
TEST(ResultsPage, PassesItsOwnContentSecurityPolicy) {
    const std::string page = html_text(fixture());
    const std::string policy =
        between(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
    const std::string style = between(page, "<style>", "</style>");
    const std::string script = between(page, "<script>", "</script>");
    // A missing tag and an empty one both come back as "", and the hash of nothing would prove
    // nothing.
    ASSERT_FALSE(style.empty());
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(policy, "default-src 'none'; style-src 'sha256-" + sha256_base64(style) +
                          "'; script-src 'sha256-" + sha256_base64(script) +
                          "'; base-uri 'none'; form-action 'none'");
    EXPECT_FALSE(std::regex_search(page, std::regex("<[^>]*\\son[a-z]+\\s*=")));
    EXPECT_FALSE(std::regex_search(page, std::regex("<[^>]*\\sstyle\\s*=")));
    // The lookahead lets through only links within the page: href="#x" passes, href="x" is a match
    // and fails.
    EXPECT_FALSE(std::regex_search(page, std::regex("(src|href)=\"(?!#)")));
    // Without the closing bracket the search also counts a script tag with attributes, which the
    // extraction above would miss.
    EXPECT_EQ(count(page, "<script"), 1U);
}

TEST(ResultsPage, ShowsMarkupInNamesAsText) {
    ContestResults results = fixture();
    const std::string name = "<script>alert(1)</script> & \"q\" 'a'";
    const std::string escaped =
        "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot; &#39;a&#39;";
    results.entries[0].name = name;          // AC: table, plot and tooltip
    results.entries[3].name = name + " WA";  // the table and the details
    results.ignored = {name};
    const std::string page = html_text(results);
    EXPECT_EQ(count(page, "<script"), 1U);
    EXPECT_EQ(count(page, "</script>"), 1U);
    EXPECT_EQ(page.find("alert(1)</"), std::string::npos);
    EXPECT_NE(
        page.find("<td class=\"text name\" data-sort=\"" + escaped + "\">" + escaped + "</td>"),
        std::string::npos);
    // Shortened to 30 code points, the ellipsis one of them.
    EXPECT_NE(page.find("<text class=\"label\" x=\"8.0\" y=\"23.5\">1 &lt;script&gt;alert(1)"
                        "&lt;/script&gt; &amp; &quot;\xE2\x80\xA6</text>"),
              std::string::npos);
    // The " WA" is the suffix added to the name above, so this heading can only be that of
    // entries[3].
    EXPECT_NE(page.find("<h3>" + escaped + " WA <span"), std::string::npos);
    EXPECT_NE(page.find("<dd>" + escaped + "</dd>"), std::string::npos);
}

TEST(ResultsPage, SaysProminentlyWhenRunsWereNotConfined) {
    ContestResults results = fixture();
    EXPECT_EQ(html_text(results).find("class=\"unconfined\""), std::string::npos);
    results.confined = false;
    results.settings.sandbox = "none";
    const std::string page = html_text(results);
    EXPECT_NE(page.find("<p class=\"unconfined\" role=\"alert\"><strong>Not confined.</strong>"),
              std::string::npos);
    EXPECT_NE(page.find("<dd>NOT confined (none)"), std::string::npos);
    // If the notice were absent, find would give npos, which is less than nothing, so this fails
    // then too.
    EXPECT_LT(page.find("class=\"unconfined\""), page.find("<table"));
}

TEST(ResultsPage, SaysSoWhenNoEntryWasAccepted) {
    ContestResults results = fixture();
    // Entries stand in rank order with the three accepted ones first, so this leaves the three
    // that have no rank.
    results.entries.erase(results.entries.begin(), results.entries.begin() + 3);
    const std::string page = html_text(results);
    EXPECT_EQ(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("<p>No entry was accepted, so there are no runs to show.</p>"),
              std::string::npos);
    EXPECT_EQ(count(page, "<tbody>\n<tr>"), 1U);
    EXPECT_EQ(count(page, "<article id=\"entry-"), 3U);
}

TEST(ResultsPage, ShowsTheWrongAnswersBoardInAPre) {
    const ContestResults results = fixture();
    const std::string page = html_text(results);
    // HTML parsers drop a newline directly after a pre tag, so the row of column numbers is the
    // first line shown.
    EXPECT_NE(page.find("<pre class=\"board\">\n    0  1  2  3  4  5  6  7 \n"
                        "  +--+--+--+--+--+--+--+--+\n0 | 1|  |"),
              std::string::npos);
    EXPECT_EQ(count(page, "<pre class=\"board\">"), 1U);
}

}  // namespace
}  // namespace quvo::contest
