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
#ifdef QTXFS_WITH_DIALOGS
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/job_dialogs.h"
#include "ui/dialogs/job_kind.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/dialogs/splash.h"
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
    MainWindowHooks hooks;
#ifdef QTXFS_WITH_DIALOGS
    Parts& p = *parts_;
    hooks.showAbout = [](QWidget* owner) { AboutDialog(owner).exec(); };
    hooks.showStatistics = [&p](QWidget* owner) { ShowPerformanceStatistics(p.splitJob, p.mergeJob, owner); };
    hooks.showSplitHashList = [&p](QWidget* owner) {
        SetHashListSource(HashListSource::Split);
        ShowDigestList(p.splitJob, p.mergeJob, owner);
    };
    hooks.showMergeHashList = [&p](QWidget* owner) {
        SetHashListSource(HashListSource::Merge);
        ShowDigestList(p.splitJob, p.mergeJob, owner);
    };
    hooks.showEmail = [&p](QWidget* owner) { EditMailSettings(p.settings, owner); };
    hooks.showFtp = [&p](QWidget* owner) { EditFtpSettings(p.settings, owner); };
    hooks.splitRunStarting = [] { SetJobKind(JobKind::Split); };
    hooks.mergeRunStarting = [] { SetJobKind(JobKind::Merge); };
    hooks.createOptionsPage = [&p](QWidget* parent) -> QWidget* { return new SettingsOptionsPage(p.settings, parent); };
    hooks.fillOptionsPage = [](QWidget* page) { static_cast<OptionsPage*>(page)->FillOptionsPage(); };
    hooks.readOptionsPage = [](QWidget* page) { static_cast<OptionsPage*>(page)->StoreOptionsPage(); };
#endif
    return hooks;
}

void ProgramBinding::ShowSplash() {
#ifdef QTXFS_WITH_DIALOGS
    ShowSplashScreen(888);
#endif
}

}  // namespace qtxfs::ui
