/*
 * Sorts the items of one folder into entries and ignored names, looking a single level down.
 * find_entries reads the listing and passes each name that is not hidden to is_real_folder and
 * then to read_entry, both of which work from the open folder's descriptor. The lists are sorted
 * and marked readable only after the listing has ended without an error.
 */
#include "contest/discovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace quvo::contest {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Whether `name` inside the open folder `folder` exists, link or not.
bool holds(int folder, const char* name) {
    struct stat info {};
    return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool is_real_folder(int parent, const char* name) {
    struct stat info {};
    return fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Looks inside DIR/name for `entry` and `build`; false when it holds neither.
bool read_entry(int parent, const std::string& name, EntryFolder& entry) {
    // O_NOFOLLOW makes the open fail if the name has become a link since is_real_folder looked at
    // it. A folder that cannot be opened counts as holding neither name and ends up ignored.
    const int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (folder < 0) {
        return false;
    }
    const bool has_entry = holds(folder, "entry");
    entry.has_build = holds(folder, "build");
    close(folder);
    return has_entry || entry.has_build;
}

}  // namespace

Discovery find_entries(const std::filesystem::path& dir) {
    Discovery found;
    const std::unique_ptr<DIR, DirCloser> listing(opendir(dir.c_str()));
    if (listing == nullptr) {
        found.error =
            "cannot read the contest folder " + dir.string() + ": " + std::strerror(errno);
        return found;
    }
    // The descriptor belongs to `listing`, which closes it, so it must not be closed separately.
    const int parent = dirfd(listing.get());
    errno = 0;
    while (const dirent* item = readdir(listing.get())) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        EntryFolder entry{name, dir / name, false};
        if (name[0] != '.' && is_real_folder(parent, name.c_str()) &&
            read_entry(parent, name, entry)) {
            found.entries.push_back(std::move(entry));
        } else {
            found.ignored.push_back(name);
        }
        // readdir returns null both at the end and on failure, and only errno tells the two apart.
        // The checks above can set it, as a missing `build` leaves ENOENT, so it is cleared before
        // the next read.
        errno = 0;
    }
    if (errno != 0) {
        found.error =
            "cannot read the contest folder " + dir.string() + ": " + std::strerror(errno);
        return found;
    }
    std::sort(found.entries.begin(), found.entries.end(),
              [](const EntryFolder& a, const EntryFolder& b) { return a.name < b.name; });
    std::sort(found.ignored.begin(), found.ignored.end());
    found.readable = true;
    return found;
}

}  // namespace quvo::contest
