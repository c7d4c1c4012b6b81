#pragma once

#include <cstddef>
#include <filesystem>

#include "collect/run/collection_run.h"
#include "sandbox/sandbox.h"
#include "text/gbk_conversion.h"

// A run of every item of the sandbox's catalogue into DIR/package.csv,
// with the settings the benchmarks share: keep failed pictures, retry
// then delete, the 5.X layout.
namespace quorvane::bench {

// What a run reads, made before the run that refers to it.
struct CollectionInputs {
    explicit CollectionInputs(const sandbox::Sandbox& server) {
        for (const auto& item : server.catalogue().items) {
            list.append_row({item.title, item.price, "", item.num_iid});
        }
        options.set_applied(AppliedSettings{1, 3, 5});
    }

    ItemList list;
    RunLog log;
    LiveOptions options;
};

struct SandboxCollection : CollectionInputs {
    SandboxCollection(const sandbox::Sandbox& server, const std::filesystem::path& dir,
                      int connections, size_t prefetch_cap = default_prefetch_cap_bytes)
        : CollectionInputs(server),
          run(RunSetup{list,
                       log,
                       options,
                       server.config().credentials,
                       server.endpoints(),
                       split_output_path(utf8_to_gbk((dir / "package.csv").string())),
                       {},
                       &system_clock(),
                       {},
                       connections,
                       prefetch_cap}) {}

    CollectionRun run;
};

}  // namespace quorvane::bench
