/*
 * Opens the program's dialogs over the settings and jobs it holds by reference, and makes the
 * options page and passes on its fill and store calls. The about box is run here; the other
 * dialogs are left to helper functions that get the same references.
 */
#include "ui/dialogs/program_dialogs.h"

#include <QWidget>

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/job_dialogs.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/dialogs/splash.h"

namespace qtxfs::ui {

void ProgramDialogs::ShowSplash() { ShowSplashScreen(888); }

void ProgramDialogs::ShowAbout(QWidget* owner) {
    AboutDialog dialog(owner);
    dialog.exec();
}

void ProgramDialogs::ShowStatistics(JobKind job, QWidget* owner) {
    ShowPerformanceStatistics(split_, merge_, job, owner);
}

void ProgramDialogs::ShowDigests(JobKind job, QWidget* owner) { ShowDigestList(split_, merge_, job, owner); }

void ProgramDialogs::ShowEmail(QWidget* owner) { EditMailSettings(settings_, owner); }
void ProgramDialogs::ShowFtp(QWidget* owner) { EditFtpSettings(settings_, owner); }

QWidget* ProgramDialogs::CreateOptionsPage(QWidget* parent) { return new SettingsOptionsPage(settings_, parent); }

// A null page, or a widget that is no OptionsPage, makes the cast null and the call does nothing.
void ProgramDialogs::FillOptionsPage(QWidget* page) {
    if (auto* options = dynamic_cast<OptionsPage*>(page)) options->FillOptionsPage();
}

void ProgramDialogs::StoreOptionsPage(QWidget* page) {
    if (auto* options = dynamic_cast<OptionsPage*>(page)) options->StoreOptionsPage();
}

}  // namespace qtxfs::ui
