#include "delivery/split_delivery.h"

#include "delivery/settings_delivery.h"
#include "engine/split_job.h"
#include "engine/sub_file_plan.h"

namespace qtxfs {

void SplitDelivery::DeliverSubFile(SplitJob& job, std::u16string_view path, std::u16string_view name,
                                   std::uint64_t number, RunControl* control, Notifier* notifier) {
    DeliveryChoices choices;
    choices.compress = job.GetCompress();
    choices.format = job.GetCompressionFormat() == 0 ? SubFileCompressor::kZip : SubFileCompressor::kSevenZip;
    choices.level = static_cast<int>(job.GetCompressionLevel());
    choices.workingDirectory = job.CompressionDirectory();
    choices.email = job.GetEmailSubFiles();
    choices.ftp = job.GetFtpSubFiles();
    // Read afresh for every sub-file; the settings do not change while a split runs.
    const DeliverySettings settings = DeliverySettingsFrom(settings_);
    deliverer_.Configure(choices, job.GetSettings() ? &settings : nullptr);
    deliverer_.SetNotifier(notifier);
    deliverer_.SetProgress(&job.Progress());
    deliverer_.SetRunControl(control);

    const std::u16string_view directory = path.substr(0, path.size() - std::min(path.size(), name.size() + 1));
    MessageText message(job.GetMessage());
    deliverer_.Deliver(directory, BaseName(job.InputPath()), static_cast<long long>(number), message);
    job.SetMessage(message.View());
}

}  // namespace qtxfs
