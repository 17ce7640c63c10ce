#pragma once
// The split's delivery hook: packs, e-mails and uploads each written sub-file through the
// channels the run chose, with the e-mail, SMTP and FTP settings read when the run starts.
#include <optional>
#include <string>
#include <vector>

#include "delivery/sub_file_deliverer.h"
#include "engine/split/sub_file_delivery.h"

namespace qtxfs {

class Settings;

class SplitDelivery : public SubFileDelivery {
public:
    // The settings the channels read; the clear FTP password is fetched from them only when an
    // upload starts, so they are the program's own, not a copy.
    explicit SplitDelivery(Settings& settings) : settings_(settings) {}

    // A channel whose settings hold a value the configuration file could not give (see
    // Settings::InvalidKeys) is not run: every sub-file fails on it, naming the key.
    void BeginRun(const DeliveryChoices& choices) override;
    std::vector<DeliveryResult> DeliverSubFile(const FinishedSubFile& subFile, const SplitRunContext& context) override;

private:
    struct Refusal {
        DeliveryChannel channel;
        std::u16string reason;
    };
    const Refusal* RefusalOf(DeliveryChannel channel) const;

    Settings& settings_;
    DeliverySettings runSettings_;
    DeliveryChoices choices_;
    std::vector<Refusal> refusals_;
    SubFileDeliverer deliverer_;
};

}  // namespace qtxfs
