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
#ifdef QTXFS_WITH_PROGRAM_DIALOGS
#include "ui/dialogs/job_kind.h"
#include "ui/dialogs/program_dialogs.h"
#endif
#ifdef QTXFS_WITH_DELIVERY
#include "delivery/split_delivery.h"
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
#ifdef QTXFS_WITH_DELIVERY
    SplitDelivery delivery{settings};  // packs, mails and uploads each sub-file a split writes
#endif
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
#ifdef QTXFS_WITH_PROGRAM_DIALOGS
    ProgramDialogs dialogs{settings, splitJob, mergeJob};
#endif
};

ProgramBinding::ProgramBinding() : parts_(std::make_unique<Parts>()) {
#if defined(QTXFS_WITH_DELIVERY) && defined(QTXFS_WITH_SPLIT_JOB)
    parts_->splitJob.SetDelivery(&parts_->delivery);
#endif
}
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
#ifdef QTXFS_WITH_PROGRAM_DIALOGS
    ProgramDialogs& d = parts_->dialogs;
    hooks.showAbout = &ProgramDialogs::ShowAbout;
    hooks.showStatistics = [&d](QWidget* owner) { d.ShowStatistics(owner); };
    // The digest list picks the merge job's rows when asked from within the merge page.
    hooks.showSplitHashList = [&d](QWidget* owner) { d.ShowHashList(owner); };
    hooks.showMergeHashList = [&d](QWidget* owner) { d.ShowHashList(owner); };
    hooks.showEmail = [&d](QWidget* owner) { d.ShowEmail(owner); };
    hooks.showFtp = [&d](QWidget* owner) { d.ShowFtp(owner); };
    hooks.splitRunStarting = [] { SetJobKind(JobKind::Split); };
    hooks.mergeRunStarting = [] { SetJobKind(JobKind::Merge); };
    hooks.createOptionsPage = [&d](QWidget* parent) { return d.CreateOptionsPage(parent); };
    hooks.fillOptionsPage = &ProgramDialogs::FillOptionsPage;
    hooks.readOptionsPage = &ProgramDialogs::StoreOptionsPage;
#endif
    return hooks;
}

void ProgramBinding::ShowSplash() {
#ifdef QTXFS_WITH_PROGRAM_DIALOGS
    ProgramDialogs::ShowSplash();
#endif
}

}  // namespace qtxfs::ui
