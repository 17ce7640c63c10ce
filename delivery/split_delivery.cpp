#include "delivery/split_delivery.h"

#include "delivery/settings_delivery.h"

namespace qtxfs {

void SplitDelivery::BeginRun(const DeliveryChoices& choices) {
    runSettings_ = DeliverySettingsFrom(settings_);
    deliverer_.Configure(choices, &runSettings_);
}

std::vector<DeliveryResult> SplitDelivery::DeliverSubFile(const FinishedSubFile& subFile,
                                                          const SplitRunContext& context) {
    return deliverer_.Deliver(subFile, context);
}

}  // namespace qtxfs
