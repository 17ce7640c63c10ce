#pragma once
// The split job's delivery steps: plugged into a SplitJob with SetDelivery, it packs, e-mails
// and uploads each written sub-file as the job's options say. E-mail and FTP run only while
// the job holds a Settings reference.
#include "delivery/sub_file_deliverer.h"
#include "engine/sub_file_delivery.h"

namespace qtxfs {

class Settings;

class SplitDelivery : public SubFileDelivery {
public:
    // The settings the channels read; the clear FTP password is fetched from them, so they are
    // the program's own, not a copy.
    explicit SplitDelivery(Settings& settings) : settings_(settings) {}

    void DeliverSubFile(SplitJob& job, std::u16string_view path, std::u16string_view name, std::uint64_t number,
                        RunControl* control, Notifier* notifier) override;

private:
    Settings& settings_;
    SubFileDeliverer deliverer_;
};

}  // namespace qtxfs
