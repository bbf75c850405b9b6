// Finding the entries: each subfolder of the contest folder that holds `entry` or `build`
// is one entry, named by its folder; everything else is listed as ignored.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quvo::contest {

struct EntryFolder {
    std::string name;            // the folder's name, its bytes as they are
    std::filesystem::path path;  // DIR/name
    bool has_build = false;      // holds a `build` to run first
};

struct Discovery {
    bool readable = false;
    std::string error;                 // !readable: why, one line
    std::vector<EntryFolder> entries;  // by name, bytewise
    std::vector<std::string> ignored;  // by name: files, hidden folders, links, other folders
};

// Lists `dir` without following any link: a link, even to a folder, is ignored, so no
// entry reaches outside the contest folder. Names of any bytes are kept as they are.
Discovery find_entries(const std::filesystem::path& dir);

}  // namespace quvo::contest
