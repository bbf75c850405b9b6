// The command line of quvo-contest: settings read, and every fault one line with status 1.
#include "contest/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quvo::contest::Options;
using quvo::contest::ParseOutcome;

// Handed to parse_options as the number of cores, so the default of --jobs is the same on every
// machine that runs the tests.
constexpr std::uint32_t kCores = 4;

// Puts the program name in front, as main would receive it, and calls the parser. The pointers in
// argv refer to the strings in args, so args must not change once the loop has begun; the
// insertion therefore comes first.
ParseOutcome parse(std::vector<std::string> args, Options& options) {
    args.insert(args.begin(), "quvo-contest");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    return quvo::contest::parse_options(static_cast<int>(argv.size()), argv.data(), kCores,
                                        options);
}

// Pins the value of each setting when its option is left out. A changed default has to be changed
// here too, and it also shows in the outputs that print the settings.
TEST(ContestOptions, DefaultsWithOnlyTheFolder) {
    Options options;
    // ASSERT rather than EXPECT: after a refused command line the fields below would say nothing
    // about the defaults.
    ASSERT_TRUE(parse({"contest"}, options).proceed);
    const quvo::contest::Settings& s = options.settings;
    EXPECT_EQ(s.dir, "contest");
    EXPECT_EQ(s.time_limit_seconds, 10);
    EXPECT_EQ(s.memory_limit_mib, 512U);
    EXPECT_EQ(s.process_limit, 64U);
    EXPECT_EQ(s.file_size_limit_mib, 64U);
    EXPECT_EQ(s.output_limit_kib, 64U);
    EXPECT_EQ(s.warmup, 1U);
    EXPECT_EQ(s.runs, 20U);
    EXPECT_EQ(s.seed, quvo::contest::kDefaultSeed);
    // The only default here that comes from the caller instead of a constant.
    EXPECT_EQ(s.jobs, kCores);
    EXPECT_EQ(s.sandbox, "bubblewrap");
    EXPECT_EQ(s.cpus, "");
    EXPECT_TRUE(options.cpu_list.empty());
    EXPECT_EQ(options.json_file, "");
}

// Each value given differs from its default, so an option that was accepted but not stored would
// be noticed. The folder comes last, after all the options, and must still be taken as the
// positional argument.
TEST(ContestOptions, ReadsEveryOption) {
    Options options;
    ASSERT_TRUE(parse({"--time-limit",
                       "2.5",
                       "--memory-limit",
                       "256",
                       "--process-limit",
                       "8",
                       "--file-size-limit",
                       "1",
                       "--output-limit",
                       "4",
                       "--warmup",
                       "0",
                       "--runs",
                       "5",
                       "--seed",
                       "18446744073709551615",
                       "--cpu",
                       "0",
                       "--jobs",
                       "2",
                       "--sandbox",
                       "none",
                       "--json",
                       "r.json",
                       "--csv",
                       "r.csv",
                       "--markdown",
                       "r.md",
                       "--html",
                       "r.html",
                       "dir"},
                      options)
                    .proceed);
    const quvo::contest::Settings& s = options.settings;
    EXPECT_EQ(s.time_limit_seconds, 2.5);
    EXPECT_EQ(s.memory_limit_mib, 256U);
    EXPECT_EQ(s.process_limit, 8U);
    EXPECT_EQ(s.file_size_limit_mib, 1U);
    EXPECT_EQ(s.output_limit_kib, 4U);
    // Zero is allowed for --warmup, while --runs starts at 1 and refuses 0.
    EXPECT_EQ(s.warmup, 0U);
    EXPECT_EQ(s.runs, 5U);
    // The largest seed that fits 64 bits. One more, 18446744073709551616, is refused in the table
    // of faults instead of wrapping to 0.
    EXPECT_EQ(s.seed, UINT64_MAX);
    // The text of --cpu is kept as typed in the settings, and the cores read from it go to
    // options.cpu_list. Both have to be filled.
    EXPECT_EQ(s.cpus, "0");
    EXPECT_EQ(options.cpu_list, std::vector<int>{0});
    EXPECT_EQ(s.jobs, 2U);
    EXPECT_EQ(s.sandbox, "none");
    EXPECT_EQ(options.json_file, "r.json");
    EXPECT_EQ(options.csv_file, "r.csv");
    EXPECT_EQ(options.markdown_file, "r.md");
    EXPECT_EQ(options.html_file, "r.html");
    EXPECT_EQ(s.dir, "dir");
}

// Rendering works from an earlier JSON file, so a command line without DIR is complete here and
// dir stays empty. Giving both is one of the faults tested next.
TEST(ContestOptions, RenderTakesNoFolder) {
    Options options;
    ASSERT_TRUE(parse({"--render", "old.json", "--html", "page.html"}, options).proceed);
    EXPECT_EQ(options.render_file, "old.json");
    EXPECT_EQ(options.settings.dir, "");
}

// Each row must stop the program with status 1 and its message on stderr. The rows hold the
// message without the "quvo-contest: " prefix and the final line feed, which the loop adds.
TEST(ContestOptions, EachFaultIsOneLineWithStatusOne) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Numbers must be plain digits: "+1", " 5" and "-5" are refused, although strtoull would take
    // all three. "1e3" is refused as seconds although 1000 lies in the range. "-1" must be read as
    // the value of --time-limit and not as an unknown option. For --cpu, 1024 breaks the range 0
    // to 1023, while 1000 is well formed and fails only because that core is not available.
    const std::vector<Case> cases = {
        {{}, "expected the contest folder DIR (or --render JSON)"},
        {{"--render", "a.json", "dir"}, "--render re-renders a JSON file and takes no DIR"},
        {{"a", "b"}, "The following argument was not expected: b"},
        {{"--frobnicate", "dir"}, "The following argument was not expected: --frobnicate"},
        {{"dir", "--runs"}, "--runs: 1 required N missing"},
        {{"--time-limit", "0", "d"},
         "--time-limit: expected seconds above 0, at most 86400, not '0'"},
        {{"--time-limit", "-1", "d"},
         "--time-limit: expected seconds above 0, at most 86400, not '-1'"},
        {{"--time-limit", "nan", "d"},
         "--time-limit: expected seconds above 0, at most 86400, not 'nan'"},
        {{"--time-limit", "inf", "d"},
         "--time-limit: expected seconds above 0, at most 86400, not 'inf'"},
        {{"--time-limit", "1e3", "d"},
         "--time-limit: expected seconds above 0, at most 86400, not '1e3'"},
        {{"--time-limit", "1.2.3", "d"},
         "--time-limit: expected seconds above 0, at most 86400, not '1.2.3'"},
        {{"--time-limit", "86400.5", "d"},
         "--time-limit: expected seconds above 0, at most 86400, not '86400.5'"},
        {{"--memory-limit", "0", "d"},
         "--memory-limit: expected a whole number from 1 to 1048576, not '0'"},
        {{"--memory-limit", "-5", "d"},
         "--memory-limit: expected a whole number from 1 to 1048576, not '-5'"},
        {{"--process-limit", "65537", "d"},
         "--process-limit: expected a whole number from 1 to 65536, not '65537'"},
        {{"--file-size-limit", "1.5", "d"},
         "--file-size-limit: expected a whole number from 1 to 1048576, not '1.5'"},
        {{"--output-limit", "", "d"},
         "--output-limit: expected a whole number from 1 to 1048576, not ''"},
        {{"--warmup", "+1", "d"}, "--warmup: expected a whole number from 0 to 1000000, not '+1'"},
        {{"--runs", "0", "d"}, "--runs: expected a whole number from 1 to 1000000, not '0'"},
        {{"--runs", " 5", "d"}, "--runs: expected a whole number from 1 to 1000000, not ' 5'"},
        {{"--seed", "18446744073709551616", "d"},
         "--seed: expected a whole number from 0 to 18446744073709551615, not "
         "'18446744073709551616'"},
        {{"--seed", "0x10", "d"},
         "--seed: expected a whole number from 0 to 18446744073709551615, not '0x10'"},
        {{"--jobs", "0", "d"}, "--jobs: expected a whole number from 1 to 4096, not '0'"},
        {{"--cpu", "2-1", "d"},
         "--cpu: expected cores from 0 to 1023 as a list such as 2,3 or 2-5, not '2-1'"},
        {{"--cpu", "1,,2", "d"},
         "--cpu: expected cores from 0 to 1023 as a list such as 2,3 or 2-5, not '1,,2'"},
        {{"--cpu", "1024", "d"},
         "--cpu: expected cores from 0 to 1023 as a list such as 2,3 or 2-5, not '1024'"},
        {{"--cpu", "1000", "d"}, "--cpu: core 1000 is not available to quvo-contest"},
        {{"--sandbox", "docker", "d"}, "--sandbox: expected bubblewrap or none, not 'docker'"},
    };
    for (const Case& c : cases) {
        // Brackets keep empty arguments and leading spaces visible in a failure message:
        // {"--output-limit", "", "d"} shows as [--output-limit][][d].
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += "[" + arg + "]";
        }
        SCOPED_TRACE(shown);
        // A new object for each row, so that nothing stored by an earlier command line can affect
        // the next.
        Options options;
        const ParseOutcome outcome = parse(c.args, options);
        EXPECT_FALSE(outcome.proceed);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.to_stderr);
        // Comparing the whole text, not a part of it, also proves that no usage text or second
        // line follows the message.
        EXPECT_EQ(outcome.text, "quvo-contest: " + c.message + "\n");
    }
}

// Both requests end the program like a fault does, with proceed false, but they count as success:
// status 0 and text for stdout. Neither needs a folder.
TEST(ContestOptions, HelpAndVersionGoToStdoutWithStatusZero) {
    Options options;
    const ParseOutcome version = parse({"--version"}, options);
    EXPECT_FALSE(version.proceed);
    EXPECT_EQ(version.status, 0);
    EXPECT_FALSE(version.to_stderr);
    // QUVO_VERSION is a string literal joined to its neighbours by the preprocessor's output rules
    // for adjacent literals, so the test follows the version of the build.
    EXPECT_EQ(version.text, "quvo-contest " QUVO_VERSION "\n");

    const ParseOutcome help = parse({"--help"}, options);
    EXPECT_FALSE(help.proceed);
    EXPECT_EQ(help.status, 0);
    EXPECT_FALSE(help.to_stderr);
    // Checks that each name appears somewhere in the help, not how it is described. A new option
    // must be added to this list by hand, or its absence from the help goes unnoticed.
    for (const char* option :
         {"DIR", "--time-limit", "--memory-limit", "--process-limit", "--file-size-limit",
          "--output-limit", "--warmup", "--runs", "--seed", "--cpu", "--jobs", "--sandbox",
          "--json", "--csv", "--markdown", "--html", "--render", "--version"}) {
        EXPECT_NE(help.text.find(option), std::string::npos) << option;
    }
}

// Calls the list parser directly, so the result does not depend on which cores this machine has.
// Ranges include both ends, and the cores come out sorted without duplicates: "5,1,5" gives 1 and
// 5.
TEST(ContestOptions, CpuListsGiveEachCoreOnceInOrder) {
    struct Case {
        const char* text;
        bool valid;
        std::vector<int> cores;
    };
    // In the invalid rows a part is empty or is not plain digits: "1," lacks the core after the
    // comma, "1 ,2" has a space and "1-2-3" has a second dash. The empty text is invalid as well,
    // though an unset option leaves cpus empty.
    const std::vector<Case> cases = {
        {"2", true, {2}},
        {"2,3", true, {2, 3}},
        {"2-5", true, {2, 3, 4, 5}},
        {"0,4-6", true, {0, 4, 5, 6}},
        {"5,1,5", true, {1, 5}},
        {"3-3", true, {3}},
        {"1023", true, {1023}},
        {"", false, {}},
        {"-1", false, {}},
        {"1-", false, {}},
        {"a", false, {}},
        {"1,", false, {}},
        {"1 ,2", false, {}},
        {"1-2-3", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int> cores;
        EXPECT_EQ(quvo::contest::parse_cpu_list(c.text, cores), c.valid);
        // The cores are compared only for valid texts; what a refused text leaves in the vector is
        // not part of the contract tested here.
        if (c.valid) {
            EXPECT_EQ(cores, c.cores);
        }
    }
}

}  // namespace
