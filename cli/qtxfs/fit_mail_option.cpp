#include "cli/qtxfs/fit_mail_option.h"

#include <filesystem>
#include <system_error>

#include "cli/common/output.h"
#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/size_argument.h"
#include "cli/qtxfs/split_arguments.h"
#include "config/config_path.h"
#include "config/settings.h"
#include "delivery/mail_fit.h"
#include "delivery/settings_delivery.h"
#include "engine/split/sub_file_plan.h"
#include "platform/file.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {

bool FitMailOption::Take(const ParsedOption& option, std::string& problem) {
    if (IdOf(option) != OptionId::FitMail) return false;
    std::uint64_t bytes = 0;
    problem = ReadSizeOption("--fit-mail", option.value, bytes);
    if (problem.empty()) limit = bytes;
    return true;
}

std::string CutChoiceProblem(const CutOption& cut, const FitMailOption& fitMail) {
    const bool cutGiven = cut.mode != SplitMode::CountLines;
    if (!cutGiven && !fitMail.limit) return std::string("give one of ") + kCutOptionsText;
    if (cutGiven && fitMail.limit) return cut.given + " and --fit-mail: give only one of " + kCutOptionsText;
    return {};
}

std::optional<std::uint64_t> FitMailPartSize(const GlobalOptions& global, const std::string& commandName,
                                             const std::string& file, std::uint64_t limit) {
    const std::string prefix = "qtxfs " + commandName + ": ";
    const std::filesystem::path path =
        global.configPath ? std::filesystem::path(*global.configPath) : DefaultConfigurationPath();
    Settings settings;
    if (PathExists(path) && !settings.LoadConfiguration(path)) {
        PrintError(prefix + ToUtf8(settings.LastErrorText()));
        return std::nullopt;
    }
    // The addresses stand in every e-mail's header, so the size cannot be told without them.
    if (settings.EmailSender().empty() || settings.EmailRecipients().empty()) {
        PrintError(prefix + "--fit-mail measures the e-mails the configuration " + path.string() +
                   " makes, and it lacks EMAIL_SENDER or EMAIL_RECIPIENTS (set them with qtxfs config set KEY VALUE)");
        return std::nullopt;
    }
    std::error_code error;
    const std::uint64_t inputSize = std::filesystem::file_size(file, error);
    if (error) {
        PrintError(prefix + file + ": " + error.message());
        return std::nullopt;
    }
    const DeliverySettings delivery = DeliverySettingsFrom(settings);
    const MailFitResult result = FitSubFilesToMail(delivery.mail, BaseName(FromUtf8(file)), inputSize, limit);
    if (!result.fit) {
        PrintError(prefix + "--fit-mail " + std::to_string(limit) + ": " + ToUtf8(result.error));
        return std::nullopt;
    }
    PrintError(prefix + "--fit-mail " + std::to_string(limit) + ": sub-files of " +
               std::to_string(result.fit->partSize) + " bytes, e-mails of at most " +
               std::to_string(result.fit->messageSize) + " bytes");
    return result.fit->partSize;
}

}  // namespace qtxfs::cli
