#pragma once
// What became of one sub-file on one delivery channel. The delivery layer fills these in; the
// split keeps them in its outcome, and only the front ends turn them into text.
#include <cstdint>
#include <string>
#include <string_view>

namespace qtxfs {

enum class DeliveryChannel { Archive, Email, Ftp };

// The channel as both front ends name it in their messages.
constexpr std::u16string_view DeliveryChannelName(DeliveryChannel channel) {
    switch (channel) {
        case DeliveryChannel::Archive: return u"archive";
        case DeliveryChannel::Email: return u"e-mail";
        case DeliveryChannel::Ftp: return u"FTP";
    }
    return u"";
}

enum class DeliveryState {
    Delivered,
    Failed,
    // Not tried: a cancel came first, an earlier step of the same sub-file failed so there was
    // nothing to send, or the channel's settings were missing.
    Skipped,
};

struct DeliveryResult {
    std::uint64_t number = 0;  // the sub-file's number, from 1
    std::u16string subFile;    // the sub-file's name
    DeliveryChannel channel = DeliveryChannel::Archive;
    DeliveryState state = DeliveryState::Skipped;
    // For a failure: the channel's own error text (archiver, mail library, libcurl).
    std::u16string reason;
    // For an upload: the remote name the file went (or should have gone) to.
    std::u16string destination;

    friend bool operator==(const DeliveryResult&, const DeliveryResult&) = default;
};

}  // namespace qtxfs
