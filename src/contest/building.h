// Building an entry: its folder copied into the scratch folder, its `build` run there in a
// build sandbox, outside every timing. A failed build, or one that leaves no `entry`, is CE.
#pragma once

#include <filesystem>
#include <string>

#include "contest/discovery.h"
#include "contest/results.h"
#include "contest/sandbox.h"

namespace quvo::contest {

struct BuildOutcome {
    bool ready = false;             // the entry can run from `folder`
    bool interrupted = false;       // the judge was asked to stop during the build
    std::filesystem::path folder;   // the folder its runs use: the copy, or the entry's own
    Verdict verdict = Verdict::CE;  // !ready: CE, or JE when the sandbox failed
    std::string detail;             // !ready: one line
    std::string output_tail;        // !ready: the end of the build's output
};

// An entry without `build` runs from its own folder, untouched. One with `build` is copied
// to `copy_to` (links copied as links, never followed), built there, and runs from there.
BuildOutcome build_entry(const SandboxConfig& config, const EntryFolder& entry,
                         const std::filesystem::path& copy_to);

}  // namespace quvo::contest
