#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "collect/setup/live_options.h"
#include "itemlist/item_list.h"
#include "marketplace/api_credential.h"
#include "marketplace/marketplace_endpoints.h"
#include "settings/collect_settings.h"

// What a front end reads from its run directory before it can collect:
// the credential pool, the settings, the endpoints and the picture
// connections, read once and in one place for the window and the command
// line. Texts are GBK.
namespace quorvane {

// Worth telling the user, but the configuration is usable.
struct ConfigurationWarning {
    enum class Kind {
        credentials_readable_by_others,  // group or others may read the credentials file
        authority_unreadable,            // ca_file names no readable certificate
    };
    Kind kind;
    std::filesystem::path file;  // the one concerned
    bool operator==(const ConfigurationWarning&) const = default;
};

// The endpoints of the settings file, their ca_file already trusted by the
// process's https transfers (the system's store alone when it cannot be
// read: the items it would have served then fail with the reason).
struct TrustedEndpoints {
    MarketplaceEndpoints endpoints;
    std::vector<ConfigurationWarning> warnings;
};

struct RunConfiguration {
    std::vector<ApiCredential> credentials;  // at least one pair
    SettingsPage page;
    AppliedSettings applied;
    MarketplaceEndpoints endpoints;  // trusted as in ListSettings
    int picture_connections = 0;
    bool one_processor = true;
    Duplicates duplicates = Duplicates::skipped;
    std::vector<ConfigurationWarning> warnings;

    // The page and the applied values into what the workers read.
    void apply_to(LiveOptions& options) const;
};

// What adding to a list without collecting reads of the run directory's
// options.ini, in one reading: the trusted endpoints and allow_duplicates.
struct ListSettings {
    TrustedEndpoints trusted;
    Duplicates duplicates = Duplicates::skipped;
};
ListSettings load_list_settings(const std::filesystem::path& run_dir);

// Without a credential pair nothing can be collected.
enum class ConfigurationError {
    credentials_missing,     // no credentials file
    credentials_unreadable,  // a file that cannot be read, or a folder
    no_credential_pairs,     // a file without a "key secret" line
};

using RunConfigurationLoad = std::variant<RunConfiguration, ConfigurationError>;
RunConfigurationLoad load_run_configuration(const std::filesystem::path& run_dir);

// The refusal both front ends show for any error: "预定信息 加载失败，请重新启动--".
std::string configuration_error_text();
// What is wrong with the credentials file, where it is and what its lines
// hold, so the seller can mend it.
std::string credentials_help_text(ConfigurationError error, const std::filesystem::path& run_dir);
std::string configuration_warning_text(const ConfigurationWarning& warning);

}  // namespace quorvane
