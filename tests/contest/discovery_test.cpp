// Finding the entries of a contest folder: what counts as an entry and what is ignored.
#include "contest/discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

TEST(ContestDiscovery, FoldersWithEntryOrBuildAreEntriesAllElseIgnored) {
    const fixture::TempDir dir;
    const fs::path root = dir.path();
    // A line end, a terminal escape, shell syntax and the byte FF, which a Linux file name may
    // hold but which never occurs in UTF-8.
    const std::string odd = "odd \n\x1b[31m;$(rm -rf x)\xff";
    // Created out of order, so the sorted result does not simply repeat the order of creation. The
    // call to c_str() gives the list one element type; pointers mixed with a std::string would not
    // compile here.
    for (const std::string name : {"c", "a", "b", "empty", ".hidden", odd.c_str(), "linked"}) {
        fs::create_directory(root / name);
    }
    dir.write_script("a/entry", "#!/bin/sh\n");
    dir.write_script("b/build", "#!/bin/sh\n");
    dir.write_script("c/entry", "#!/bin/sh\n");
    dir.write_script("c/build", "#!/bin/sh\n");
    // A complete entry but for its name: the leading dot alone makes it ignored.
    dir.write_script(".hidden/entry", "#!/bin/sh\n");
    dir.write_script(odd + "/entry", "#!/bin/sh\n");
    dir.write("linked/notes.txt", "no entry here\n");
    // Following this link would list the same folder twice, as a and as link-to-a.
    fs::create_directory_symlink(root / "a", root / "link-to-a");
    dir.write("README", "a file\n");
    // An entry that is a link still names an entry: the sandbox follows it inside.
    fs::create_directory(root / "d");
    fs::create_symlink("/bin/true", root / "d/entry");

    const quvo::contest::Discovery found = quvo::contest::find_entries(root);
    ASSERT_TRUE(found.readable) << found.error;
    struct Expected {
        std::string name;
        bool has_build;
    };
    const std::vector<Expected> expected = {
        {"a", false}, {"b", true}, {"c", true}, {"d", false}, {odd, false}};
    ASSERT_EQ(found.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(found.entries[i].name, expected[i].name);
        EXPECT_EQ(found.entries[i].path, root / expected[i].name);
        EXPECT_EQ(found.entries[i].has_build, expected[i].has_build);
    }
    // Sorted by byte value: the dot comes before capitals, capitals before small letters, and
    // link-to-a before linked because the hyphen is below e. The parentheses keep the commas in
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(found.ignored,
              (std::vector<std::string>{".hidden", "README", "empty", "link-to-a", "linked"}));
}

TEST(ContestDiscovery, AFolderThatCannotBeReadSaysWhy) {
    const fixture::TempDir dir;
    struct Case {
        fs::path path;
        std::string error;
    };
    dir.write("file", "x");
    const std::vector<Case> cases = {
        {dir.path() / "missing", "cannot read the contest folder " +
                                     (dir.path() / "missing").string() +
                                     ": No such file or directory"},
        {dir.path() / "file",
         "cannot read the contest folder " + (dir.path() / "file").string() + ": Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The fault comes back in the result, not as an exception; the command line prints the
        // same text after its own name.
        const quvo::contest::Discovery found = quvo::contest::find_entries(c.path);
        EXPECT_FALSE(found.readable);
        EXPECT_EQ(found.error, c.error);
        EXPECT_TRUE(found.entries.empty());
    }
}

}  // namespace
