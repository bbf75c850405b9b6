// The Windows build with names a user may give it: any script, look-alikes of other names,
// the command interpreter's own characters, and paths past 260 characters. Each name must
// reach exactly its own file; a decoy beside it, which a mapping to the code page or an
// expansion by cmd.exe would reach instead, must never be opened or run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "e2e/e2e.h"

namespace {

using e2e::runs_counted;
using e2e::windows_path;
using fixture::TempDir;

// Objects at namespace scope in one file are initialised from top to bottom, so the tour must stay
// above kRoute and kJudged, which are cut from it.
const std::vector<fixture::Sq> kTour = fixture::tour_from(0, 0);

bool skip_unless_windows() {
    return !fixture::testing_windows_build();
}

// Turns 1 to 5 and 1.0 seconds: the files under test. Decoys hold 3 turns and 10.0 s.
const std::string kRoute = fixture::route_bytes(fixture::first(kTour, 5));
// 18 ticks are judged as 1.0 seconds, while the decoys' 182 ticks give 10.0, so the printed time
// shows which file was read.
const std::string kTime = fixture::time_bytes(0, 18);
// Five turns of two bytes each make the size 10 named here. A decoy route would be 6 bytes long
// and leave only three turns on the board.
const std::string kJudged =
    fixture::board_text(fixture::first(kTour, 5)) + e2e::recorded("1.0") + e2e::size_message("10");

// Both decoys differ from the real files, so opening either one by mistake changes the output.
// They go into the run's current folder itself, which is where the cases that have decoys keep
// their real files.
void write_decoys(const TempDir& dir, const std::string& route, const std::string& time) {
    dir.write(route, fixture::route_bytes(fixture::first(kTour, 3)));
    dir.write(time, fixture::time_bytes(0, 182));
}

// Each case runs twice: once with names that exist, which must be judged, and once with a route
// name that does not, which must come back in the message byte for byte.
TEST(WindowsNames, RouteAndTimeNamesOpenExactlyTheirFiles) {
    if (skip_unless_windows()) {
        GTEST_SKIP() << "runs against the Windows build (QUVO_TEST_LAUNCHER, QUVO_TEST_BINARY)";
    }
    struct Case {
        const char* script;
        std::string folder;  // "" for the current folder
        std::string route;
        std::string time;
        std::string decoy_route;  // what the code page would map the names to, if anything
        std::string decoy_time;
    };
    // Names are UTF-8 bytes written as hex escapes. Such an escape takes in every hex digit after
    // it, so a letter from a to f directly behind one would need the literal split; here a dot, a
    // dash or the like ends it.
    const Case cases[] = {
        {"Latin, outside the code page", "", "\xC5\x82.dat", "\xC5\x82-t.dat", "l.dat", "l-t.dat"},
        {"Cyrillic", "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0",
         "\xD0\xBC\xD0\xB0\xD1\x80\xD1\x88.dat", "\xD0\xB2\xD1\x80.dat", "", ""},
        {"Greek", "", "\xCE\xB4\xCF\x81\xCF\x8C\xCE\xBC\xCE\xBF\xCF\x82.dat",
         "\xCF\x87\xCF\x81\xCF\x8C\xCE\xBD\xCE\xBF\xCF\x82.dat", "", ""},
        {"CJK", "\xE8\xB7\xAF", "\xE8\xB7\xAF\xE7\xB7\x9A.dat", "\xE6\x99\x82.dat", "", ""},
        {"emoji", "", "\xF0\x9F\x90\xB4.dat", "\xE2\x8F\xB1.dat", "", ""},
        {"fullwidth quotes and ampersands", "", "\xEF\xBC\x82&x&\xEF\xBC\x82.dat",
         "\xEF\xBC\x85OS\xEF\xBC\x85.dat", "\"&x&\".dat", "%OS%.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const TempDir dir;
        std::filesystem::path folder = dir.path();
        if (!c.folder.empty()) {
            folder /= c.folder;
            std::filesystem::create_directory(folder);
        }
        fixture::write_file(folder / c.route, kRoute);
        fixture::write_file(folder / c.time, kTime);
        // The tests run on a POSIX host, whose file system accepts decoy names with a double quote
        // in them, such as "&x&".dat, although Windows forbids that character.
        if (!c.decoy_route.empty()) {
            write_decoys(dir, c.decoy_route, c.decoy_time);
        }
        // The program gets a Windows separator, while the host side above joins paths with its
        // own. The current folder stays the parent, so these names are relative and contain the
        // folder's name too.
        const std::string prefix = c.folder.empty() ? "" : c.folder + "\\";
        const auto result = e2e::run_quvo({"entry.bat", prefix + c.route, prefix + c.time},
                                          fixture::in_dir(dir.path()));
        EXPECT_EQ(result.out, kJudged);
        EXPECT_EQ(result.exit_code, 0);

        // The time is passed without the prefix, so where the case has a folder neither name
        // exists. The message must still be the one about the route.
        const auto missing =
            e2e::run_quvo({"entry.bat", "\xD0\xBD\xD0\xB5\xD1\x82-" + c.route, c.time},
                          fixture::in_dir(dir.path()));
        EXPECT_EQ(missing.out, "Can't open file \xD0\xBD\xD0\xB5\xD1\x82-" + c.route + "\n");
        EXPECT_EQ(missing.exit_code, 1);
    }
}

// A batch entry that counts its runs in runs.txt, and one that must never run.
void write_entry(const TempDir& dir, const std::string& name) {
    // The redirection is relative, so the line lands in the current folder of the run and not
    // beside the entry. Each run appends one line.
    dir.write(name, "@echo off\r\necho run>>runs.txt\r\n");
}

void write_decoy(const TempDir& dir, const std::string& name) {
    // %~nx0 expands to the batch file's own name and extension, so decoys.txt tells which decoy
    // ran.
    dir.write(name, "@echo off\r\necho %~nx0>>decoys.txt\r\n");
}

// Sets an environment variable for the programs this test starts.
class Variable {
  public:
    // setenv copies the value, but name_ keeps only the pointer, so the name must outlive the
    // object. The string literals used here do.
    Variable(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    // Removes the variable for good: a value it had before the test is not put back.
    ~Variable() { unsetenv(name_); }
    // A copy's destructor would unset the variable while the first object still counts on it.
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

  private:
    const char* name_;
};

// Every entry is started by its full path and by its bare name, among decoys named after what a
// wrong expansion or mapping of it would yield.
TEST(WindowsNames, EntryNamesRunExactlyThatEntry) {
    if (skip_unless_windows()) {
        GTEST_SKIP() << "runs against the Windows build (QUVO_TEST_LAUNCHER, QUVO_TEST_BINARY)";
    }
    // Values that would run a decoy if cmd.exe expanded them inside the entry's name.
    const Variable quote("QUVO_QUOTE", "\"&decoy-q&\"");
    // Both variables must live until the loop ends, because the programs started there take them
    // from this process's environment.
    const Variable plain("QUVO_PLAIN", "decoy-p");
    struct Case {
        const char* what;
        std::string entry;
        std::vector<std::string> decoys;
    };
    // Examples of how a decoy is reached: a%QUVO_QUOTE%b.bat would expand to a"&decoy-q&"b.bat,
    // where the quote ends the quoted name and & starts decoy-q as a command. In a^b&decoy&c.bat
    // without quotes, the caret vanishes and leaves ab, and decoy becomes a command of its own.
    const Case cases[] = {
        {"Cyrillic", "\xD0\xB7\xD0\xB0\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA.bat", {}},
        {"CJK", "\xE5\x85\xA5\xE5\x8F\xA3.bat", {}},
        {"emoji", "\xF0\x9F\x90\xB4.bat", {}},
        {"best-fit look-alike", "\xC5\x82.bat", {"l.bat"}},
        {"fullwidth quotes",
         "\xEF\xBC\x82&decoy&\xEF\xBC\x82.bat",
         {"decoy.bat", "\"&decoy&\".bat"}},
        {"variable by name", "%OS%.bat", {"Windows_NT.bat"}},
        {"fullwidth percent signs",
         "\xEF\xBC\x85OS\xEF\xBC\x85.bat",
         {"Windows_NT.bat", "%OS%.bat"}},
        {"variable holding a quote", "a%QUVO_QUOTE%b.bat", {"decoy-q.bat", "a\"&decoy-q&\"b.bat"}},
        {"variable holding a name", "%QUVO_PLAIN%.bat", {"decoy-p.bat"}},
        {"delayed expansion", "!QUVO_PLAIN!.bat", {"decoy-p.bat"}},
        {"carets and ampersands", "a^b&decoy&c.bat", {"decoy.bat", "ab.bat"}},
        {"percent signs alone", "100%.bat", {"100.bat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        e2e::write_tour(dir);
        write_entry(dir, c.entry);
        for (const std::string& decoy : c.decoys) {
            write_decoy(dir, decoy);
        }
        for (const bool bare : {false, true}) {
            const auto result = e2e::run_quvo(
                {bare ? c.entry : windows_path(dir.path() / c.entry), "route.dat", "time.dat"},
                fixture::in_dir(dir.path(), "2\n"));
            EXPECT_EQ(e2e::mask_pass_times(result.out), e2e::tour_dialogue(1)) << "bare " << bare;
            EXPECT_EQ(result.exit_code, 0);
        }
        // Two ways of naming the entry times the 2 passes asked for on standard input make 4 runs.
        EXPECT_EQ(runs_counted(dir), 4U);
        // read_file gives an empty string for a file that does not exist, so this holds when no
        // decoy has created decoys.txt. Otherwise the failure prints the decoys' names.
        EXPECT_EQ(fixture::read_file(dir.path() / "decoys.txt"), "");
    }
}

// The files are judged as usual, but the entry must be refused before cmd.exe sees its name. The
// x.bat in the folder is a working entry, so a shortened name would show up as a run.
TEST(WindowsNames, EntryNamesNoPathCanHoldRunNothing) {
    if (skip_unless_windows()) {
        GTEST_SKIP() << "runs against the Windows build (QUVO_TEST_LAUNCHER, QUVO_TEST_BINARY)";
    }
    // Each name, were it handed on, would make cmd.exe run x.bat and then mkdir.
    struct Case {
        std::string entry;
        std::string reason;
    };
    const std::string no_path = ", which no Windows path can hold";
    const Case cases[] = {
        {"x\"&mkdir injected&\"y", "the name holds '\"'" + no_path},
        {"x.bat<nul&mkdir injected", "the name holds '<'" + no_path},
        {"x.bat>nul&mkdir injected", "the name holds '>'" + no_path},
        {"x.bat|mkdir injected", "the name holds '|'" + no_path},
        {"x*.bat", "the name holds '*'" + no_path},
        {"x?.bat", "the name holds '?'" + no_path},
        {"//?/x.bat", "the name holds '?'" + no_path},
        {"x.bat\nmkdir injected", "the name holds the control character 0x0A" + no_path},
        {"x.bat\tmkdir", "the name holds the control character 0x09" + no_path},
        {"x\x01.bat", "the name holds the control character 0x01" + no_path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const TempDir dir;
        e2e::write_tour(dir);
        write_entry(dir, "x.bat");
        const auto result =
            e2e::run_quvo({c.entry, "route.dat", "time.dat"}, fixture::in_dir(dir.path(), "2\n"));
        // Standard output ends with the verdict on the existing tour; the 2 passes asked for add
        // nothing to it.
        EXPECT_EQ(result.out,
                  fixture::board_text(kTour) + e2e::recorded("10.0") + e2e::kCongratulation);
        // The message repeats the entry's name unchanged, even with a line feed in it. Only the CR
        // of CR LF line ends is dropped before comparing.
        EXPECT_EQ(fixture::without_carriage_returns(result.err),
                  "quvo: cannot run " + c.entry + ": " + c.reason + "\n");
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(runs_counted(dir), 0U);
        // A mkdir that got through would create its folder in the current folder of the run, which
        // is this one.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "injected"));
    }
}

// A folder in `dir` whose path is `length` characters long, made of folders of at most
// 40 characters.
std::filesystem::path deep_folder(const TempDir& dir, std::size_t length) {
    std::filesystem::path folder = dir.path();
    // The length is measured on the Windows form of the path, and each round adds a separator and
    // a name. From 40 characters towards 300 it goes 81, 122 and so on to 286, then a name of 13
    // gives exactly 300. If a single character is left, it could hold only the separator, so the
    // path ends one short.
    while (windows_path(folder).size() + 1 < length) {
        const std::size_t left = length - windows_path(folder).size() - 1;
        folder /= std::string(std::min<std::size_t>(left, 40), 'd');
    }
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(WindowsNames, PathsPast260CharactersWork) {
    if (skip_unless_windows()) {
        GTEST_SKIP() << "runs against the Windows build (QUVO_TEST_LAUNCHER, QUVO_TEST_BINARY)";
    }
    const TempDir dir;
    const std::filesystem::path folder = deep_folder(dir, 300);
    fixture::write_file(folder / "route.dat", fixture::route_bytes(kTour));
    fixture::write_file(folder / "time.dat", fixture::time_bytes(1000, 1182));
    fixture::write_file(folder / "entry.bat", "@echo off\r\necho run>>runs.txt\r\n");
    const std::string in_folder = windows_path(folder) + "\\";
    // The folder alone must pass the limit, so that all three names built on it do, however short
    // the file name.
    ASSERT_GT(in_folder.size(), 260U);

    // The run starts in the short top folder, so the entry's relative runs.txt appears there and
    // not in the deep folder.
    const auto result =
        e2e::run_quvo({in_folder + "entry.bat", in_folder + "route.dat", in_folder + "time.dat"},
                      fixture::in_dir(dir.path(), "3\n"));
    EXPECT_EQ(e2e::mask_pass_times(result.out), e2e::tour_dialogue(1));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(runs_counted(dir), 3U);
}

// A name's length counts as that of its full path: Windows opens a relative name only
// while its full path is shorter than 260 characters, whatever its own length.
TEST(WindowsNames, NamesFromADeepFolderWorkAsTheirFullPaths) {
    if (skip_unless_windows()) {
        GTEST_SKIP() << "runs against the Windows build (QUVO_TEST_LAUNCHER, QUVO_TEST_BINARY)";
    }
    const TempDir dir;
    // The current folder: about 230 characters; its subfolder takes every name past 260.
    const std::filesystem::path here = deep_folder(dir, 230);
    const std::filesystem::path sub = here / std::string(40, 's');
    std::filesystem::create_directory(sub);
    // These two checks stop the test if the temporary folder's own path is so long that the
    // current folder no longer fits under the limit, or if the names in the subfolder fail to
    // exceed it.
    ASSERT_LT(windows_path(here).size(), 260U);
    ASSERT_GT(windows_path(sub / "route.dat").size(), 260U);
    // The same three files go into each folder: the top one for the short device paths, the
    // current one for plain names, and the subfolder for the long names.
    for (const std::filesystem::path& folder : {dir.path(), here, sub}) {
        fixture::write_file(folder / "route.dat", fixture::route_bytes(kTour));
        fixture::write_file(folder / "time.dat", fixture::time_bytes(1000, 1182));
        // Counts its runs in the current folder, whichever folder it lies in.
        fixture::write_file(folder / "entry.bat", "@echo off\r\necho run>>runs.txt\r\n");
    }
    const std::string s = std::string(40, 's') + "\\";
    // Goes up from the current folder and down again by its own last name, so it ends in the same
    // subfolder as s.
    const std::string up = "..\\" + here.filename().string() + "\\" + s;
    const std::string top = windows_path(dir.path()) + "\\";
    const std::string deep = windows_path(sub) + "\\";
    struct Case {
        const char* what;
        std::string folder;  // the entry's, the route's and the time's
    };
    const Case cases[] = {
        {"in the current folder", ""},
        {"in its subfolder, past 260 in full", s},
        {"through .. and back, past 260 in full", up},
        {"through . and a folder left again", ".\\" + s + "..\\" + s},
        {"a short device path", "\\\\.\\" + top},
        {"a long device path", "\\\\.\\" + deep},
        {"a short \\\\?\\ path", "\\\\?\\" + top},
        {"a long \\\\?\\ path", "\\\\?\\" + deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share this folder, so without the removal the second case would count 4 lines
        // instead of 2. Before the first run there is nothing to remove, which is no error.
        std::filesystem::remove(here / "runs.txt");
        const auto result =
            e2e::run_quvo({c.folder + "entry.bat", c.folder + "route.dat", c.folder + "time.dat"},
                          fixture::in_dir(here, "2\n"));
        EXPECT_EQ(e2e::mask_pass_times(result.out), e2e::tour_dialogue(1));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exit_code, 0);
        // The runs are counted here by hand because the current folder is the deep one, not the
        // top of the TempDir.
        const std::string runs = fixture::read_file(here / "runs.txt");
        EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 2);
    }
}

}  // namespace
