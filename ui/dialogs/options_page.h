#pragma once
// The Options page of the main window's tab control: SMTP server, compression and line
// terminator. It holds no values of its own beyond its controls; they go to and come from the
// settings through an OptionsAccess.
#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QSlider;
class QSpinBox;

namespace qtxfs::ui {

struct OptionsValues {
    QString smtpServer;
    int smtpPort = 25;
    int compressionFormat = 0;  // 0 ZIP, 1 7-ZIP, -1 none selected
    int compressionRatio = 5;
    QString temporaryDirectory;
    int lineTerminator = 2;
};

class OptionsAccess {
public:
    virtual ~OptionsAccess() = default;
    virtual OptionsValues Load() const = 0;
    virtual void Store(const OptionsValues& values) = 0;
};

class OptionsPage : public QWidget {
public:
    // The access must outlive the page: the page stores into it when it is destroyed.
    OptionsPage(OptionsAccess& access, QWidget* parent = nullptr);
    ~OptionsPage() override;

    void FillOptionsPage();
    void StoreOptionsPage();

    // The folder browser of the Browse button.
    void BrowseForTemporaryDirectory();

protected:
    void showEvent(QShowEvent* event) override;

private:
    OptionsAccess& access_;
    QLineEdit* smtpServer_ = nullptr;
    QSpinBox* smtpPort_ = nullptr;
    QComboBox* format_ = nullptr;
    QSlider* ratio_ = nullptr;
    QLineEdit* temporaryDirectory_ = nullptr;
    QComboBox* lineTerminator_ = nullptr;
};

}  // namespace qtxfs::ui
