// Output files written whole or not at all: a temporary file beside the target, renamed
// into place once every byte is on disk.
#pragma once

#include <string>

namespace quvo::contest {

// Writes `text` to `path` through a temporary file in the same folder and renames it into
// place. On failure: false, `error` says why in one line, and nothing is left behind. A
// symbolic link at `path` is replaced by the file, not followed.
bool write_file_whole(const std::string& path, const std::string& text, std::string& error);

// Removes the temporary files of writes still under way; safe from a signal handler.
void remove_unfinished_files() noexcept;

}  // namespace quvo::contest
