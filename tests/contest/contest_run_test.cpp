// quvo-contest end to end: the example contest's verdicts through the real sandbox, the
// command line's faults and statuses, output that cannot be written, and --render.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "contest_support.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using contest_test::run_contest;
using fixture::RunOptions;
using fixture::RunResult;
using fixture::TempDir;

// The example contest, judged once for every test that reads its results.
class ExampleContest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch_ = new TempDir;
        contest_test::assemble_example_contest(scratch_->path() / "contest");
        result_ = new RunResult(
            run_contest({"--runs", "3", "--warmup", "1", "--time-limit", "2", "--jobs", "4",
                         "--json", (scratch_->path() / "results.json").string(), "contest"},
                        fixture::in_dir(scratch_->path())));
    }
    static void TearDownTestSuite() {
        delete result_;
        delete scratch_;
    }
    // GoogleTest builds a new fixture object for each test, so what the one judging run leaves
    // must be static. The tests share it and may only read it: a change made by one would reach
    // the next.
    static TempDir* scratch_;
    static RunResult* result_;
};
TempDir* ExampleContest::scratch_ = nullptr;
RunResult* ExampleContest::result_ = nullptr;

TEST_F(ExampleContest, EveryEntryGetsItsVerdictAndDetail) {
    // Failing entries do not change the status: five of the nine fail here and the run still ends
    // with 0. The check stops the test early, since without a finished run there may be no results
    // file to parse.
    ASSERT_EQ(result_->exit_code, 0) << result_->err;
    const nlohmann::json results = contest_test::read_json(scratch_->path() / "results.json");
    struct Expected {
        const char* name;
        const char* verdict;
        std::string detail;
        std::string in_output;  // a piece of the output's end shown with the verdict
    };
    // The wrong-move detail counts turns from 1, so turn 2 is the first move made: from (0, 0) to
    // (0, 3) changes the coordinates by 0 and 3, where a knight needs 1 and 2. The sleepy detail
    // repeats the 2 s given as --time-limit.
    const std::vector<Expected> expected = {
        {"broken-build", "CE", "build failed: exit status 1", "error"},
        {"c", "AC", "", ""},
        {"crash", "RTE", "exit status 3 (in run 1)", "no tour today"},
        {"python", "AC", "", ""},
        {"sample", "AC", "", ""},
        {"sh", "AC", "", ""},
        {"silent", "NO", "no route.dat (in run 1)", ""},
        {"sleepy", "TLE", "time limit 2 s (in run 1)", ""},
        {"wrong-move", "WA",
         "Error in 2 turn. Incorrect move for Knight. From (0, 0) to (0, 3). (in run 1)", ""},
    };
    ASSERT_EQ(results["entries"].size(), expected.size());
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const auto entry =
            std::find_if(results["entries"].begin(), results["entries"].end(),
                         [&](const nlohmann::json& item) { return item["name"] == e.name; });
        ASSERT_NE(entry, results["entries"].end());
        EXPECT_EQ((*entry)["verdict"], e.verdict);
        EXPECT_EQ((*entry)["detail"], e.detail);
        const std::string tail = (*entry)["output_tail"];
        EXPECT_NE(tail.find(e.in_output), std::string::npos) << tail;
        if (std::string(e.verdict) == "AC") {
            // Three times for --runs 3: the warm-up run asked for with --warmup 1 is not among
            // them.
            EXPECT_EQ((*entry)["times_seconds"].size(), 3U);
            EXPECT_FALSE((*entry)["rank"].is_null());
            EXPECT_GT((*entry)["median_seconds"].get<double>(), 0);
        } else {
            EXPECT_TRUE((*entry)["rank"].is_null());
        }
    }
    // Compared as a whole array, so the order counts too: README.md comes first because a capital
    // R sorts before a small a by byte value.
    EXPECT_EQ(results["ignored"], nlohmann::json::array({"README.md", "assemble.cmake"}));
    EXPECT_EQ(results["confined"], true);
    EXPECT_EQ(results["settings"]["runs"], 3);
    const nlohmann::json& warnings = results["warnings"];
    // No --cpu was given, so a warning about pinning is due, and one for the whole contest rather
    // than one per entry. Its position in the list is left open, and rfind with position 0 matches
    // at the start of the text only, which leaves the reason after the colon free.
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const nlohmann::json& warning) {
                                return warning.get<std::string>().rfind(
                                           "the timed runs were not pinned: ", 0) == 0;
                            }),
              1)
        << warnings;
}

// Without a terminal, standard error holds one line per entry that finishes a phase.
TEST_F(ExampleContest, ProgressIsOneLinePerFinishedEntry) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < result_->err.size()) {
        const std::size_t end = result_->err.find('\n', start);
        // A last line without a line end must stop the test here. With end at npos, end + 1 would
        // wrap to 0 and the loop would start over without end.
        ASSERT_NE(end, std::string::npos) << result_->err;
        lines.push_back(result_->err.substr(start, end - start));
        start = end + 1;
    }
    // Two builds, the judging runs of the eight entries built, then the four entries that
    // end the timing.
    ASSERT_EQ(lines.size(), 2U + 8U + 4U) << result_->err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // Indexes 0 and 1 are builds, 2 to 9 judging and 10 to 13 timing. This holds only if a
        // phase is over before the next one reports, even with four jobs at once.
        const char* phase = i < 2 ? "building " : i < 10 ? "judging " : "timing ";
        EXPECT_EQ(lines[i].rfind(phase, 0), 0U);
    }
    // Searched for anywhere in the text, since parallel jobs may finish in any order within a
    // phase. The colon before and the line end after hold the match to the whole name and verdict.
    EXPECT_NE(result_->err.find(": c built\n"), std::string::npos);
    EXPECT_NE(result_->err.find(": broken-build CE\n"), std::string::npos);
    EXPECT_NE(result_->err.find(": sleepy TLE\n"), std::string::npos);
    // Four accepted entries, each with 1 warm-up and 3 timed runs, give 4 * (1 + 3) = 16: progress
    // counts the warm-ups, unlike times_seconds.
    EXPECT_NE(result_->err.find("timing 16/16: "), std::string::npos);
}

TEST(ContestCommandLine, FaultsAndStatuses) {
    const TempDir dir;
    fs::create_directory(dir.path() / "empty");
    dir.write("file", "x");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // Both streams are compared in full, so a fault must print its one line and nothing else. The
    // value -3 checks that a leading dash is still read as the option's value, and nan that the
    // range check catches a number for which each ordering comparison is false.
    const std::vector<Case> cases = {
        {{}, 1, "", "quvo-contest: expected the contest folder DIR (or --render JSON)\n"},
        {{"--version"}, 0, "quvo-contest " QUVO_VERSION "\n", ""},
        {{"--runs", "-3", "empty"},
         1,
         "",
         "quvo-contest: --runs: expected a whole number from 1 to 1000000, not '-3'\n"},
        {{"--time-limit", "nan", "empty"},
         1,
         "",
         "quvo-contest: --time-limit: expected seconds above 0, at most 86400, not 'nan'\n"},
        {{"missing"},
         1,
         "",
         "quvo-contest: cannot read the contest folder missing: No such file or directory\n"},
        {{"file"}, 1, "", "quvo-contest: cannot read the contest folder file: Not a directory\n"},
        {{"empty"},
         1,
         "",
         "quvo-contest: no entry in empty: no subfolder holds an entry or a build\n"},
        {{"--render", "missing.json"},
         1,
         "",
         "quvo-contest: cannot read missing.json: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += "[" + arg + "]";
        }
        SCOPED_TRACE(shown);
        const RunResult result = run_contest(c.args, fixture::in_dir(dir.path()));
        EXPECT_EQ(result.exit_code, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(ContestCommandLine, HelpListsTheOptions) {
    const RunResult result = run_contest({"--help"}, RunOptions{});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("Usage: quvo-contest [OPTIONS] [DIR]"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("--time-limit"), std::string::npos);
}

// A report that cannot be written is status 2, whether the table or a file is lost.
TEST(ContestOutput, LostOutputIsStatusTwo) {
    const TempDir dir;
    const TempDir contest;
    // An entry that leaves no route is enough to fill a table. Its failed verdict does not touch
    // the status, so the 2 below comes from the lost output alone.
    contest_test::write_script_entry(contest, "silent", "exit 0\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        fixture::Stdout stdout_to;
        std::string err;
    };
    // A path in a folder that does not exist fails for root too, where a file made read-only would
    // not.
    const std::string missing = (dir.path() / "no-such-folder" / "r.json").string();
    const std::vector<Case> cases = {
        {"help to a full disk",
         {"--help"},
         fixture::Stdout::full,
         "quvo-contest: cannot write to standard output\n"},
        {"table to a full disk",
         {"--runs", "1", contest.path().string()},
         fixture::Stdout::full,
         "quvo-contest: cannot write to standard output\n"},
        {"table to a closed stream",
         {"--runs", "1", contest.path().string()},
         fixture::Stdout::closed,
         "quvo-contest: cannot write to standard output\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options = fixture::in_dir(dir.path());
        options.stdout_to = c.stdout_to;
        const RunResult result = run_contest(c.args, options);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }

    const RunResult lost_file =
        run_contest({"--runs", "1", "--json", missing, "--csv", (dir.path() / "r.csv").string(),
                     contest.path().string()},
                    fixture::in_dir(dir.path()));
    EXPECT_EQ(lost_file.exit_code, 2);
    EXPECT_NE(lost_file.out.find("silent"), std::string::npos) << "the table is still shown";
    EXPECT_NE(lost_file.err.find(missing), std::string::npos) << lost_file.err;
    EXPECT_TRUE(fs::exists(dir.path() / "r.csv")) << "the other files are still written";
    EXPECT_FALSE(fs::exists(dir.path() / "no-such-folder"));
}

// Without bubblewrap nothing runs, unless asked in so many words.
TEST(ContestSandbox, NoBubblewrapStopsBeforeAnythingRuns) {
    const TempDir contest;
    const fs::path ran = contest.path() / "ran";
    contest_test::write_script_entry(contest, "marks", "touch " + ran.string() + "\n");
    // The entry may run as another user, who needs write access to this folder to create the file.
    // Without it the file would be absent in both runs, and its absence would prove nothing.
    fs::permissions(contest.path(), fs::perms::others_all, fs::perm_options::add);
    // env replaces PATH for the program it starts, so a search for bwrap finds nothing even on a
    // machine that has it. env itself is named by its full path.
    const std::vector<std::string> no_path = {"/usr/bin/env", "PATH=/nonexistent"};

    std::vector<std::string> confined = no_path;
    for (const std::string& arg : contest_test::contest_command({contest.path().string()})) {
        confined.push_back(arg);
    }
    const RunResult refused = fixture::run_program(confined, RunOptions{});
    EXPECT_EQ(refused.exit_code, 3);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "quvo-contest: the sandbox cannot be used: bwrap is not installed; install "
              "bubblewrap (apt-get install bubblewrap)\n");
    EXPECT_FALSE(fs::exists(ran));

    // The same PATH again: it is --sandbox none that makes the difference between a refusal and a
    // run.
    std::vector<std::string> unconfined = no_path;
    for (const std::string& arg : contest_test::contest_command(
             {"--sandbox", "none", "--runs", "1", contest.path().string()})) {
        unconfined.push_back(arg);
    }
    const RunResult ran_anyway = fixture::run_program(unconfined, RunOptions{});
    EXPECT_EQ(ran_anyway.exit_code, 0) << ran_anyway.err;
    EXPECT_TRUE(fs::exists(ran));
    EXPECT_NE(ran_anyway.out.find("UNCONFINED"), std::string::npos) << ran_anyway.out;
}

// --render gives back what the judging run wrote, from its JSON alone.
TEST(ContestRender, RerendersAJsonFileWrittenEarlier) {
    const TempDir contest;
    const TempDir out;
    contest_test::write_tour_entry(contest, "tour");
    contest_test::write_script_entry(contest, "silent", "exit 0\n");
    const auto files = [&](const std::string& stem) {
        return std::vector<std::string>{"--json",     (out.path() / (stem + ".json")).string(),
                                        "--csv",      (out.path() / (stem + ".csv")).string(),
                                        "--markdown", (out.path() / (stem + ".md")).string()};
    };
    std::vector<std::string> judge_args = files("judged");
    judge_args.insert(judge_args.end(), {"--runs", "3", contest.path().string()});
    const RunResult judged = run_contest(judge_args, RunOptions{});
    ASSERT_EQ(judged.exit_code, 0) << judged.err;

    std::vector<std::string> render_args = files("rendered");
    // The judged JSON is the input and the outputs have another stem, so nothing overwrites the
    // files compared below.
    render_args.insert(render_args.begin(), {"--render", (out.path() / "judged.json").string()});
    const RunResult rendered = run_contest(render_args, RunOptions{});
    EXPECT_EQ(rendered.exit_code, 0) << rendered.err;
    EXPECT_EQ(rendered.err, "");
    EXPECT_EQ(rendered.out, judged.out);
    for (const char* suffix : {".json", ".csv", ".md"}) {
        SCOPED_TRACE(suffix);
        // Equal bytes in the JSON itself mean that reading it and writing it again loses nothing,
        // for instance no digits of the times.
        EXPECT_EQ(out.read(std::string("rendered") + suffix),
                  out.read(std::string("judged") + suffix));
    }
}

TEST(ContestRender, ABadFileIsOneLineAndWritesNothing) {
    const TempDir dir;
    // Two ways to be unusable: the first file parses but has schema 2, the second has schema 1 but
    // ends in the middle of a key.
    dir.write("bad.json", "{\"schema\": 2, \"entries\": []}\n");
    dir.write("cut.json", "{\"schema\": 1, \"entr");
    for (const char* name : {"bad.json", "cut.json"}) {
        SCOPED_TRACE(name);
        const RunResult result =
            run_contest({"--render", name, "--csv", "out.csv"}, fixture::in_dir(dir.path()));
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        // The start is fixed and the line ends are counted, while the reason stays free: whatever
        // is wrong with the JSON has to be told on one line.
        EXPECT_EQ(result.err.rfind(std::string("quvo-contest: ") + name + ": ", 0), 0U)
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(fs::exists(dir.path() / "out.csv"));
    }
}

// --cpu reaches every run: an entry that shows the cores it may use, then fails so that the
// end of its output is shown.
TEST(ContestRuns, CpuListPinsTheRuns) {
    const TempDir contest;
    // grep reads its own status file, and it inherits the allowed cores from the shell that
    // started it, so the line shows what the entry was given.
    contest_test::write_script_entry(contest, "shows-cores",
                                     "grep Cpus_allowed_list /proc/self/status\nexit 3\n");
    contest_test::write_tour_entry(contest, "tour-a");
    contest_test::write_tour_entry(contest, "tour-b");
    const fs::path json = contest.path() / "results.json";
    const RunResult result =
        run_contest({"--cpu", "0", "--json", json.string(), contest.path().string()}, RunOptions{});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const nlohmann::json results = contest_test::read_json(json);
    // Index 2 although the name sorts before tour-a: the two accepted entries come first.
    const nlohmann::json entry = results["entries"][2];
    EXPECT_EQ(entry["name"], "shows-cores");
    EXPECT_EQ(entry["verdict"], "RTE");
    EXPECT_EQ(entry["output_tail"], "Cpus_allowed_list:\t0\n");
    EXPECT_EQ(results["warnings"].dump().find("not pinned"), std::string::npos)
        << results["warnings"];
}

// Names of any bytes reach the sandbox and the results as they are, never through a shell.
TEST(ContestRuns, NamesOfAnyBytesAreJudgedAsTheyAre) {
    const TempDir contest;
    // Shell syntax, both kinds of quotes, a backslash, a line end and the two UTF-8 bytes of a
    // Greek lambda in one folder name.
    const std::string odd = "tour; $(touch pwned) `id` 'q\" \\ \n\xce\xbb";
    contest_test::write_tour_entry(contest, odd);
    const fs::path json = contest.path() / ".results.json";
    // Started in the contest folder, so that a shell expanding the name would create pwned where
    // the check below looks.
    const RunResult result =
        run_contest({"--runs", "2", "--json", json.string(), contest.path().string()},
                    fixture::in_dir(contest.path()));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // The bytes EF BF BD in the name expected below are U+FFFD, the replacement character, which
    // stands where the line end was; the other bytes are unchanged.
    const nlohmann::json entry = contest_test::read_json(json)["entries"][0];
    // The results file keeps the name but for its line end, which would not read back.
    EXPECT_EQ(entry["name"], "tour; $(touch pwned) `id` 'q\" \\ \xEF\xBF\xBD\xce\xbb");
    EXPECT_EQ(entry["verdict"], "AC");
    EXPECT_FALSE(fs::exists(contest.path() / "pwned"));
    // Progress shows the line end escaped: one line for the judging run, one for the timing.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    // The backslash is escaped as well, as \x5c, so a shown \x0a can only mean a line end and not
    // those four characters in a name.
    EXPECT_NE(result.err.find(" \\x5c \\x0a\xce\xbb AC\n"), std::string::npos) << result.err;
}

// A build runs in a copy of the entry's folder; what it leaves there is what runs.
TEST(ContestBuilds, BuildsRunInACopyAndFailAsCompileErrors) {
    const TempDir contest;
    const auto build = [&](const std::string& name, const std::string& script) {
        contest_test::write_program(contest, name + "/build", "#!/bin/sh\n" + script);
    };
    build("leaves-nothing", "exit 0\n");
    // Sleeps 30 s against a limit of 1 s: --time-limit bounds builds as well as runs.
    build("never-ends", "sleep 30\n");
    build("fails", "echo 'one'\necho 'two' >&2\nexit 2\n");
    // printf turns the \n of its text into line ends, which makes entry a script of two lines.
    // That script leaves no route, so this folder passes the build and fails the judging.
    build("makes-entry", "printf '#!/bin/sh\\nexit 0\\n' >entry\nchmod +x entry\n");
    // A named pipe in the folder cannot be copied: the entry's fault, not the judge's.
    build("holds-a-pipe", "exit 0\n");
    // Asserted, since without the pipe this folder would still fail, but for another reason: its
    // build leaves no entry either.
    ASSERT_EQ(mkfifo((contest.path() / "holds-a-pipe" / "sub-pipe").c_str(), 0644), 0);
    const fs::path json = contest.path() / ".results.json";
    const RunResult result = run_contest(
        {"--time-limit", "1", "--json", json.string(), contest.path().string()}, RunOptions{});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    struct Expected {
        const char* name;
        const char* verdict;
        const char* detail;
        const char* output_tail;
    };
    // The list is in name order, not grouped by verdict: makes-entry, whose build worked, stands
    // between failed builds. The output of fails holds standard output and standard error
    // together, in the order written.
    const std::vector<Expected> expected = {
        {"fails", "CE", "build failed: exit status 2", "one\ntwo\n"},
        {"holds-a-pipe", "CE", "the entry's folder holds a special file: sub-pipe", ""},
        {"leaves-nothing", "CE", "the build left no entry", ""},
        {"makes-entry", "NO", "no route.dat (in run 1)", ""},
        {"never-ends", "CE", "build failed: time limit 1 s", ""},
    };
    const nlohmann::json entries = contest_test::read_json(json)["entries"];
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i]["name"], expected[i].name);
        EXPECT_EQ(entries[i]["verdict"], expected[i].verdict);
        EXPECT_EQ(entries[i]["detail"], expected[i].detail);
        EXPECT_EQ(entries[i]["output_tail"], expected[i].output_tail);
    }
    EXPECT_FALSE(fs::exists(contest.path() / "makes-entry" / "entry"))
        << "the build wrote into the contest folder";
}

}  // namespace
