#include "ui/app/unbound_ports.h"

#include <QFileInfo>

#include "engine/text_forms.h"

namespace qtxfs::ui {

namespace {
constexpr char16_t kNoSplitEngine[] = u"This build has no split engine.";
constexpr char16_t kNoMergeEngine[] = u"This build has no merge engine.";
}  // namespace

void UnboundSplitPort::SetInputFile(const QString& path) {
    input_ = path;
    const QFileInfo info(path);
    // A folder or a missing path counts as size 0 instead of an error.
    inputSize_ = info.isFile() ? static_cast<std::uint64_t>(info.size()) : 0;
}

void UnboundSplitPort::ClearJob() {
    input_.clear();
    output_.clear();
    message_.clear();
    inputSize_ = 0;
}

void UnboundSplitPort::RunWorker(WorkerLink& link) {
    link.StopElapsedTimer();
    link.Show(u"");
    // The mode set last chooses the first box's wording; the second box gives the same reason for
    // both modes.
    const bool counting = mode_ == SplitPortMode::CountLines;
    link.ShowBox(u"ERROR", counting ? u"Failed to estimate number of lines of the file." : u"Failed to split the file.",
                 BoxIcon::Error);
    link.ShowBox(u"ERROR MESSAGE", kNoSplitEngine, BoxIcon::Error);
}

void UnboundSplitPort::ResetAfterRun() {
    message_.clear();
    // Returns to the mode a new object starts with.
    mode_ = SplitPortMode::CountLines;
}

QString UnboundMergePort::EntrySizeText(std::size_t index) const {
    const QFileInfo info(EntryPath(index));
    return QString::fromStdU16String(SizeText(info.isFile() ? info.size() : 0));
}

void UnboundMergePort::AddFile(const QString& path) {
    // A path added twice keeps its first place. The comparison is textual, so "a.001" and
    // "./a.001" stay as two entries.
    if (!paths_.contains(path)) paths_.append(path);
}

void UnboundMergePort::RunWorker(WorkerLink& link) {
    link.StopElapsedTimer();
    link.ShowBox(u"ERROR", u"Failed to merge the files.", BoxIcon::Error);
    link.ShowBox(u"ERROR MESSAGE", kNoMergeEngine, BoxIcon::Error);
}

QString UnboundSettings::LastErrorText() const {
    return QStringLiteral("This build has no configuration store.");
}

}  // namespace qtxfs::ui
