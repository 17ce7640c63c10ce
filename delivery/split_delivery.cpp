#include "delivery/split_delivery.h"

#include <algorithm>

#include "config/settings.h"
#include "delivery/settings_delivery.h"

namespace qtxfs {
namespace {

// The channel whose settings a key belongs to, by the key's name; none for the others.
std::optional<DeliveryChannel> ChannelOf(std::u16string_view keyName) {
    const auto starts = [keyName](std::u16string_view prefix) { return keyName.substr(0, prefix.size()) == prefix; };
    if (starts(u"COMPRESSION_")) return DeliveryChannel::Archive;
    if (starts(u"EMAIL_") || starts(u"SMTP_")) return DeliveryChannel::Email;
    if (starts(u"FTP_")) return DeliveryChannel::Ftp;
    return std::nullopt;
}

bool Chosen(const DeliveryChoices& choices, DeliveryChannel channel) {
    switch (channel) {
        case DeliveryChannel::Archive: return choices.compress;
        case DeliveryChannel::Email: return choices.email;
        case DeliveryChannel::Ftp: return choices.ftp;
    }
    return false;
}

void Drop(DeliveryChoices& choices, DeliveryChannel channel) {
    switch (channel) {
        case DeliveryChannel::Archive: choices.compress = false; break;
        case DeliveryChannel::Email: choices.email = false; break;
        case DeliveryChannel::Ftp: choices.ftp = false; break;
    }
}

std::u16string_view KeyName(SettingKey key) {
    for (const SettingKeyInfo& info : SettingKeys())
        if (info.key == key) return info.name;
    return {};
}

}  // namespace

void SplitDelivery::BeginRun(const DeliveryChoices& choices) {
    runSettings_ = DeliverySettingsFrom(settings_);
    choices_ = choices;
    refusals_.clear();
    // The default standing in for a refused value is not what the user chose, and for the
    // security settings it is the weakest choice: the channel does not run on it.
    DeliveryChoices usable = choices;
    for (const SettingKey key : settings_.InvalidKeys()) {
        const std::u16string_view name = KeyName(key);
        const std::optional<DeliveryChannel> channel = ChannelOf(name);
        if (!channel || !Chosen(choices, *channel) || RefusalOf(*channel)) continue;
        refusals_.push_back({*channel, u"The configuration file holds a value of " + std::u16string(name) +
                                           u" that is not one the program takes; correct it and save the "
                                           u"configuration. Nothing was sent."});
        Drop(usable, *channel);
    }
    deliverer_.Configure(usable, &runSettings_);
}

const SplitDelivery::Refusal* SplitDelivery::RefusalOf(DeliveryChannel channel) const {
    for (const Refusal& refusal : refusals_)
        if (refusal.channel == channel) return &refusal;
    return nullptr;
}

std::vector<DeliveryResult> SplitDelivery::DeliverSubFile(const FinishedSubFile& subFile,
                                                          const SplitRunContext& context) {
    const auto result = [&subFile](DeliveryChannel channel, DeliveryState state, std::u16string reason) {
        DeliveryResult r;
        r.number = subFile.number;
        r.subFile = std::u16string(subFile.name);
        r.channel = channel;
        r.state = state;
        r.reason = std::move(reason);
        return r;
    };
    std::vector<DeliveryResult> results;
    if (const Refusal* archive = RefusalOf(DeliveryChannel::Archive)) {
        // Without its archive there is nothing to mail or upload for this sub-file.
        results.push_back(result(DeliveryChannel::Archive, DeliveryState::Failed, archive->reason));
        for (const DeliveryChannel later : {DeliveryChannel::Email, DeliveryChannel::Ftp})
            if (Chosen(choices_, later)) results.push_back(result(later, DeliveryState::Skipped, {}));
        return results;
    }
    results = deliverer_.Deliver(subFile, context);
    for (const Refusal& refusal : refusals_)
        results.push_back(result(refusal.channel, DeliveryState::Failed, refusal.reason));
    std::stable_sort(results.begin(), results.end(),
                     [](const DeliveryResult& a, const DeliveryResult& b) { return a.channel < b.channel; });
    return results;
}

}  // namespace qtxfs
