#pragma once
// qtxfs split's delivery options: --compress [--format zip|7z] [--level N] [--workdir DIR],
// --email and --ftp. The e-mail, SMTP, FTP and compression settings come from the
// configuration file; the options override compression only. Channel failures come back in the
// split's outcome; qtxfs split prints them as warnings and leaves its exit code alone.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/common/command_registry.h"
#include "cli/common/option_table.h"
#include "engine/split/split_options.h"
#include "platform/archive_format.h"

namespace qtxfs {
class SplitJob;
}

namespace qtxfs::cli {

struct DeliveryOptions {
    bool compress = false;
    std::optional<ArchiveFormat> format;
    std::optional<int> level;  // 0..10
    std::optional<std::string> workingDirectory;
    bool email = false;
    bool ftp = false;

    // True when the option is a delivery option; sets problem on a bad value.
    bool Take(const ParsedOption& option, std::string& problem);
    bool Any() const { return compress || email || ftp; }
    // A problem with the combination, or empty.
    std::string Check() const;
};

// Loads the settings and plugs the delivery steps into a job for one run.
class SplitDeliverySetup {
public:
    SplitDeliverySetup();
    ~SplitDeliverySetup();
    SplitDeliverySetup(const SplitDeliverySetup&) = delete;
    SplitDeliverySetup& operator=(const SplitDeliverySetup&) = delete;

    // Fills the run's channel choices and plugs the delivery steps into the job. False with a
    // message printed when the configuration cannot be read or lacks what a chosen channel needs.
    bool Prepare(const GlobalOptions& global, const DeliveryOptions& options, DeliveryChoices& choices, SplitJob& job);
    // The exit status after a failed Prepare: a value the file holds outside its key's table is
    // the user's to fix, as a wrong option is.
    int FailureStatus() const { return failureStatus_; }

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    int failureStatus_ = kExitFailure;
};

}  // namespace qtxfs::cli
