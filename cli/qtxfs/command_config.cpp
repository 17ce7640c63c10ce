// qtxfs config path | list | get KEY | set KEY [VALUE]: the settings the desktop program uses.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "cli/common/command_registry.h"
#include "cli/common/output.h"
#include "cli/qtxfs/command_syntax.h"
#include "config/config_path.h"
#include "config/configuration_lock.h"
#include "config/settings.h"
#include "delivery/ftp_security.h"
#include "platform/file.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

int RunConfig(const GlobalOptions& options, const ParsedArguments& parsed);

const Command kConfig{&kConfigSyntax, RunConfig};
const CommandRegistrar kRegistrar(kConfig);

std::filesystem::path ConfigurationPath(const GlobalOptions& options) {
    return options.configPath ? std::filesystem::path(*options.configPath) : DefaultConfigurationPath();
}

// Loads the file when there is one; a missing file means the defaults.
bool LoadExisting(Settings& settings, const std::filesystem::path& path) {
    if (!PathExists(path)) {
        settings.BindPasswordKeyFile(PasswordKeyPathFor(path));
        return true;
    }
    return settings.LoadConfiguration(path);
}

int Fail(const Settings& settings) {
    PrintError("qtxfs config: " + ToUtf8(settings.LastErrorText()));
    return kExitFailure;
}

const SettingKeyInfo* KeyOrReport(const std::string& name) {
    const SettingKeyInfo* info = FindSettingKey(FromUtf8(name));
    if (info == nullptr) PrintError("qtxfs config: unknown key '" + name + "' (qtxfs config list shows the keys)");
    return info;
}

void PrintValue(const Settings& settings, const SettingKeyInfo& info, bool withKey) {
    const std::string value = ToUtf8(settings.ValueText(info.key));
    if (withKey) std::fprintf(stdout, "%s=", ToUtf8(info.name).c_str());
    std::fwrite(value.data(), 1, value.size(), stdout);
    std::fputc('\n', stdout);
}

// Tells when what was stored differs from what was given (a number out of range, a text cut).
void ReportAdjustment(const Settings& settings, const SettingKeyInfo& info, const std::u16string& given) {
    const std::u16string stored = settings.ValueText(info.key);
    if (stored == given) return;
    const std::string name = ToUtf8(info.name);
    if (info.kind == SettingKind::Text) {
        PrintError("qtxfs config: " + name + " cut to " + std::to_string(stored.size()) + " characters");
    } else {
        PrintError("qtxfs config: " + name + " stored as " + ToUtf8(stored));
    }
}

bool ReadValueFromStdin(std::string& value) {
    if (!std::getline(std::cin, value)) return false;
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return true;
}

// The trust settings are refused in a form the FTP channel could not use, so a script learns of
// a typo now rather than at the next upload. An empty value clears them.
std::string TrustValueProblem(SettingKey key, const std::string& value) {
    if (value.empty()) return {};
    if (key == SettingKey::FtpSshHostKey && !IsSshHostKeyFingerprint(value))
        return "FTP_SSH_HOST_KEY takes the host key's fingerprint as ssh-keygen -l prints it (SHA256:...)";
    if (key == SettingKey::FtpTlsPinnedKey && !IsPinnedPublicKey(value))
        return "FTP_TLS_PINNED_KEY takes the server's public key as sha256//<Base64 of its SHA-256>";
    return {};
}

int RunSet(Settings& settings, const std::filesystem::path& path, const std::vector<std::string>& args) {
    const SettingKeyInfo* info = KeyOrReport(args[1]);
    if (info == nullptr) return kExitUsage;
    std::string raw;
    if (args.size() == 3) {
        raw = args[2];
    } else if (!ReadValueFromStdin(raw)) {
        return UsageError(kConfig, "no value given and none on standard input");
    }
    if (!IsUtf8(raw)) return UsageError(kConfig, "the value is not UTF-8 text");
    if (const std::string problem = TrustValueProblem(info->key, raw); !problem.empty())
        return UsageError(kConfig, problem);
    std::u16string value = FromUtf8(raw);
    if (info->kind == SettingKind::Password) {
        const std::size_t kept = Settings::KeptFtpPasswordLength(value);
        const bool smtp = info->key == SettingKey::SmtpLoginPassword;
        const bool ok = smtp ? settings.SetSmtpPassword(value, false) : settings.SetFtpPassword(value, false);
        std::fill(value.begin(), value.end(), u'\0');
        std::fill(raw.begin(), raw.end(), '\0');
        if (!ok) return Fail(settings);
        if (kept < value.size())
            PrintError("qtxfs config: " + ToUtf8(info->name) + " cut to " + std::to_string(kept) +
                       " characters (at most " + std::to_string(Settings::kFtpPasswordMaxLength) +
                       ", none beyond U+00FF)");
    } else {
        settings.ApplyValueText(info->key, value);
        ReportAdjustment(settings, *info, value);
    }
    if (!settings.SaveConfiguration(path)) return Fail(settings);
    return kExitOk;
}

// The action and its words; the options before it (--quiet) change nothing here.
int RunConfig(const GlobalOptions& options, const ParsedArguments& parsed) {
    const std::vector<std::string>& args = parsed.operands;
    if (args.empty()) return UsageError(kConfig, "no action given");
    const std::string& action = args[0];
    const std::filesystem::path path = ConfigurationPath(options);

    if (action == "path") {
        if (args.size() != 1) return UsageError(kConfig, "path takes no arguments");
        std::fprintf(stdout, "%s\n", path.c_str());
        return kExitOk;
    }
    if (action != "list" && action != "get" && action != "set") return UsageError(kConfig, "unknown action " + action);
    if (action == "list" && args.size() != 1) return UsageError(kConfig, "list takes no arguments");
    if (action == "get" && args.size() != 2) return UsageError(kConfig, "get takes one KEY");
    if (action == "set" && (args.size() < 2 || args.size() > 3)) return UsageError(kConfig, "set takes KEY [VALUE]");

    // Load, change and save under one lock, or two writers at once lose each other's change.
    std::optional<ConfigurationLock> lock;
    if (action == "set") {
        lock.emplace(path);
        if (!lock->Held()) {
            PrintError("qtxfs config: " + ToUtf8(lock->ErrorText()));
            return kExitFailure;
        }
    }
    Settings settings;
    if (!LoadExisting(settings, path)) return Fail(settings);

    if (action == "list") {
        for (const auto& info : SettingKeys()) PrintValue(settings, info, true);
        return kExitOk;
    }
    if (action == "get") {
        const SettingKeyInfo* info = KeyOrReport(args[1]);
        if (info == nullptr) return kExitUsage;
        PrintValue(settings, *info, false);
        return kExitOk;
    }
    return RunSet(settings, path, args);
}

}  // namespace
}  // namespace qtxfs::cli
