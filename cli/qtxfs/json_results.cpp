#include "cli/qtxfs/json_results.h"

#include <sys/stat.h>

#include "cli/qtxfs/delivery_summary.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

std::string_view ChannelWord(DeliveryChannel channel) {
    switch (channel) {
        case DeliveryChannel::Archive: return "archive";
        case DeliveryChannel::Email: return "email";
        case DeliveryChannel::Ftp: return "ftp";
    }
    return "";
}

std::string_view KindWord(DeliveredFileKind kind) {
    switch (kind) {
        case DeliveredFileKind::SubFile: return "sub-file";
        case DeliveredFileKind::DigestFile: return "digest-file";
        case DeliveredFileKind::RecoveryFile: return "recovery-file";
    }
    return "";
}

std::string_view StateWord(DeliveryState state) {
    switch (state) {
        case DeliveryState::Delivered: return "delivered";
        case DeliveryState::Failed: return "failed";
        case DeliveryState::Skipped: return "skipped";
    }
    return "";
}

}  // namespace

std::string LowerHexText(std::u16string_view digest) {
    std::string text = ToUtf8(digest);
    for (char& c : text)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::optional<std::uint64_t> FileSizeOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

void AddFileMember(JsonWriter& json, std::string_view name, std::optional<std::uint64_t> size,
                   std::u16string_view sha1) {
    json.BeginObject().Member("name", name).Key("size");
    if (size)
        json.Number(*size);
    else
        json.Null();
    json.Key("sha1");
    if (sha1.empty())
        json.Null();
    else
        json.String(LowerHexText(sha1));
    json.EndObject();
}

void AddDeliveries(JsonWriter& json, const std::vector<DeliveryResult>& results) {
    json.Key("deliveries").BeginArray();
    for (const DeliveryResult& result : results) {
        json.BeginObject()
            .Member("channel", ChannelWord(result.channel))
            .Member("file", result.subFile)
            .Member("kind", KindWord(result.kind))
            .Member("target", result.target)
            .Member("result", StateWord(result.state))
            .Key("reason");
        if (result.state == DeliveryState::Delivered)
            json.Null();
        else
            json.String(OneLineReason(result));
        json.Member("attempts", result.attempts).EndObject();
    }
    json.EndArray();
}

}  // namespace qtxfs::cli
