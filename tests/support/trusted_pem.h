#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "net/trusted_authorities.h"

namespace quorvane::testing {

// Writes the authority's PEM into `folder` and has the process's https
// transfers trust it besides the system's store.
inline void trust_pem(const std::string& pem, const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "authority.pem";
    std::ofstream(file, std::ios::binary) << pem;
    ASSERT_TRUE(trust_private_authority(file));
}

}  // namespace quorvane::testing
