#pragma once

#include <filesystem>

#include "collect/run/unfinished_run.h"

namespace quorvane::testing {

// The unfinished run of a run directory, looked for as a start does: with
// the directory's lock, which a found run goes on holding until it is
// dropped. Empty (no run, no lock) while a live run holds the directory.
inline UnfinishedRunFind unfinished_run_in(const std::filesystem::path& run_dir) {
    RunLock::Claim claim = RunLock::claim(run_dir);
    if (!claim.lock) {
        return {};
    }
    return find_unfinished_run(std::move(*claim.lock));
}

}  // namespace quorvane::testing
