/*
 * Reads a run directory's credentials file and options.ini into a RunConfiguration or a
 * ConfigurationError, and turns errors and warnings into GBK texts. load_run_configuration checks
 * the credentials first and returns before options.ini is read when there is no usable pair. It
 * then reads options.ini once and derives the settings, endpoints, picture connections,
 * one_processor and duplicates from that document. Endpoints pass through trusted_endpoints, which
 * records a warning when the ca_file cannot be trusted. load_list_settings goes through the same
 * step, with no credentials needed.
 */
#include "collect/setup/run_configuration.h"

#include "marketplace/credential_source.h"
#include "settings/allow_duplicates.h"
#include "settings/one_processor.h"
#include "settings/picture_connections.h"
#include "settings/profile_file.h"
#include "settings/run_directory.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

std::string gbk_path(const std::filesystem::path& path) { return utf8_to_gbk(path.string()); }

TrustedEndpoints trusted_endpoints(MarketplaceEndpoints endpoints) {
    TrustedEndpoints trusted{std::move(endpoints), {}};
    // When the ca_file cannot be trusted, the endpoints are still returned and usable; only a
    // warning naming the file is added.
    if (!trust_endpoints_authority(trusted.endpoints)) {
        trusted.warnings.push_back(
            {ConfigurationWarning::Kind::authority_unreadable, trusted.endpoints.ca_file});
    }
    return trusted;
}

Duplicates duplicates_of(const IniDocument& options) {
    // allow_duplicates set keeps duplicates; unset or false skips them.
    return load_allow_duplicates(options) ? Duplicates::kept : Duplicates::skipped;
}

}  // namespace

ListSettings load_list_settings(const std::filesystem::path& run_dir) {
    const std::filesystem::path file = settings_file(run_dir);
    const IniDocument options = read_profile(file);
    return {trusted_endpoints(load_endpoints(options, file.parent_path())), duplicates_of(options)};
}

// set_page and set_applied each take the lock on their own. A snapshot taken between the two calls
// can therefore see the new page values with the old applied settings.
void RunConfiguration::apply_to(LiveOptions& options) const {
    options.set_page(page);
    options.set_applied(applied);
}

RunConfigurationLoad load_run_configuration(const std::filesystem::path& run_dir) {
    CredentialLoad credentials = load_credentials(credentials_file(run_dir));
    // A missing or unreadable file returns at once, so none of the other settings are read.
    switch (credentials.state) {
        case CredentialLoad::State::missing:
            return ConfigurationError::credentials_missing;
        case CredentialLoad::State::unreadable:
            return ConfigurationError::credentials_unreadable;
        case CredentialLoad::State::read:
            break;
    }
    // A file that reads but yields no pair is its own error, distinct from a missing or unreadable
    // one.
    if (credentials.pool.empty()) {
        return ConfigurationError::no_credential_pairs;
    }
    RunConfiguration configuration;
    configuration.credentials = std::move(credentials.pool);
    // Credentials others can read still load; the seller is only warned, and this warning comes
    // before any endpoint warning.
    if (credentials.readable_by_others) {
        configuration.warnings.push_back(
            {ConfigurationWarning::Kind::credentials_readable_by_others,
             credentials_file(run_dir)});
    }
    // Every key below comes from this one read of options.ini.
    const std::filesystem::path settings = settings_file(run_dir);
    const IniDocument options = read_profile(settings);
    load_settings(options, configuration.page, configuration.applied);
    TrustedEndpoints trusted = trusted_endpoints(load_endpoints(options, settings.parent_path()));
    configuration.endpoints = std::move(trusted.endpoints);
    configuration.warnings.insert(configuration.warnings.end(), trusted.warnings.begin(),
                                  trusted.warnings.end());
    configuration.picture_connections = load_picture_connections(options);
    configuration.one_processor = load_one_processor(options);
    configuration.duplicates = duplicates_of(options);
    return configuration;
}

// One text for every ConfigurationError; credentials_help_text carries the detail.
std::string configuration_error_text() { return gbk("预定信息 加载失败，请重新启动--"); }

std::string credentials_help_text(ConfigurationError error, const std::filesystem::path& run_dir) {
    std::string text;
    switch (error) {
        case ConfigurationError::credentials_missing:
            text = gbk("找不到凭据文件：");
            break;
        case ConfigurationError::credentials_unreadable:
            text = gbk("无法读取凭据文件：");
            break;
        case ConfigurationError::no_credential_pairs:
            text = gbk("凭据文件中没有凭据：");
            break;
    }
    // Reason, then the file's path on the same line, then after "\n" how each line of the file is
    // laid out.
    return text + gbk_path(credentials_file(run_dir)) + "\n" +
           gbk("每行一对凭据：app_key 与 app_secret，以空格或制表符分隔；"
               "以 # 开头的行为注释。请只让自己可以读取这个文件。");
}

std::string configuration_warning_text(const ConfigurationWarning& warning) {
    switch (warning.kind) {
        case ConfigurationWarning::Kind::credentials_readable_by_others:
            return gbk("其他用户也可以读取凭据文件：") + gbk_path(warning.file) +
                   gbk("，请只让自己可以读取这个文件。");
        case ConfigurationWarning::Kind::authority_unreadable:
            return gbk("ca_file 中没有可以读取的证书：") + gbk_path(warning.file) +
                   gbk("，只信任系统的证书颁发机构。");
    }
    // Reached only for a Kind value outside the two listed, and then the text is empty.
    return {};
}

}  // namespace quorvane
