#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "sandbox/sandbox.h"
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
        fs::create_directories(dir() / "options");
        ASSERT_TRUE(
            replace_file_bytes(dir() / "options" / "options.ini", sandbox_->endpoints_section())
                .written());
        ASSERT_TRUE(
            replace_file_bytes(dir() / "options" / "credentials.txt", sandbox_->credentials_text())
                .written());
        fs::permissions(dir() / "options" / "credentials.txt",
                        fs::perms::owner_read | fs::perms::owner_write);
    }

    const std::filesystem::path& dir() const { return temp_.path(); }

    TempDir temp_;
    std::unique_ptr<sandbox::Sandbox> sandbox_;
};

}  // namespace quorvane::testing
