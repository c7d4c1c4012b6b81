/*
 * Fills a RunSetup from a configuration, leaving events, deadline and the members after
 * picture_connections at their defaults.
 */
#include "collect/run/run_setup.h"

namespace quorvane {

RunSetup run_setup_from(const RunConfiguration& configuration, ItemList& list, RunLog& log,
                        LiveOptions& options, const OutputPath& output) {
    RunSetup setup{list,
                   log,
                   options,
                   configuration.credentials,
                   configuration.endpoints,
                   output,
                   {},
                   &system_clock(),
                   {},
                   configuration.picture_connections};
    // duplicates comes after members the initializer leaves defaulted, so it is assigned
    // afterwards.
    setup.duplicates = configuration.duplicates;
    return setup;
}

}  // namespace quorvane
