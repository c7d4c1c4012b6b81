#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "sandbox/sandbox.h"
#include "settings/run_directory.h"
#include "support/temp_dir.h"
#include "text/file_bytes.h"

namespace quorvane::testing {

// A run folder whose options and credentials point at a sandbox of its own,
// for the command line's commands.
class SandboxRunFolder : public ::testing::Test {
protected:
    void start_sandbox(const sandbox::SandboxConfig& config) {
        namespace fs = std::filesystem;
        sandbox_ = std::make_unique<sandbox::Sandbox>(config);
        ASSERT_TRUE(sandbox_->start());
        fs::create_directories(options_folder(dir()));
        ASSERT_TRUE(
            replace_file_bytes(settings_file(dir()), sandbox_->endpoints_section()).written());
        ASSERT_TRUE(
            replace_file_bytes(credentials_file(dir()), sandbox_->credentials_text()).written());
        fs::permissions(credentials_file(dir()), fs::perms::owner_read | fs::perms::owner_write);
    }

    const std::filesystem::path& dir() const { return run_dir_.empty() ? temp_.path() : run_dir_; }

    TempDir temp_;
    std::filesystem::path run_dir_;  // when set, the run folder inside temp_
    std::unique_ptr<sandbox::Sandbox> sandbox_;
};

}  // namespace quorvane::testing
