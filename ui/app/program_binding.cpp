#include "ui/app/program_binding.h"

#include <QStandardPaths>

#include "ui/app/unbound_ports.h"

#ifdef QTXFS_WITH_SPLIT_JOB
#include "engine/split_job.h"
#include "ui/app/split_job_port.h"
#endif
#ifdef QTXFS_WITH_MERGE_JOB
#include "engine/merge_job.h"
#include "ui/app/merge_job_port.h"
#endif
#ifdef QTXFS_WITH_SETTINGS
#include "config/config_path.h"
#include "config/settings.h"
#include "ui/app/settings_store_port.h"
#endif

namespace qtxfs {
class Settings;
}

namespace qtxfs::ui {

struct ProgramBinding::Parts {
#ifdef QTXFS_WITH_SETTINGS
    qtxfs::Settings settings;
    SettingsStorePort settingsPort{settings};
    const qtxfs::Settings* SettingsForJobs() const { return &settings; }
#else
    UnboundSettings settingsPort;
    const qtxfs::Settings* SettingsForJobs() const { return nullptr; }
#endif
#ifdef QTXFS_WITH_SPLIT_JOB
    SplitJob splitJob;
    SplitJobPort splitPort{splitJob, SettingsForJobs()};
#else
    UnboundSplitPort splitPort;
#endif
#ifdef QTXFS_WITH_MERGE_JOB
    MergeJob mergeJob;
    MergeJobPort mergePort{mergeJob};
#else
    UnboundMergePort mergePort;
#endif
};

ProgramBinding::ProgramBinding() : parts_(std::make_unique<Parts>()) {}
ProgramBinding::~ProgramBinding() = default;

SplitPort& ProgramBinding::Split() { return parts_->splitPort; }
MergePort& ProgramBinding::Merge() { return parts_->mergePort; }
SettingsPort& ProgramBinding::Settings() { return parts_->settingsPort; }

QString ProgramBinding::ConfigurationPath() const {
#ifdef QTXFS_WITH_SETTINGS
    return QString::fromStdString(DefaultConfigurationPath().string());
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/qtxfilesplitter/qtxfilesplitter.cfg");
#endif
}

MainWindowHooks ProgramBinding::Hooks() {
    // The About box, statistics, digest list, e-mail and FTP dialogs and the Options page are
    // wired here once their module is in the build.
    return MainWindowHooks{};
}

void ProgramBinding::ShowSplash() {}

}  // namespace qtxfs::ui
