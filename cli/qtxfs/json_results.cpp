#include "cli/qtxfs/json_results.h"

#include <sys/stat.h>

#include "cli/qtxfs/delivery_summary.h"
#include "delivery/delivery_record.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {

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
            .Member("channel", DeliveryChannelWord(result.channel))
            .Member("file", result.subFile)
            .Member("kind", DeliveredFileKindWord(result.kind))
            .Member("target", result.target)
            .Member("result", DeliveryStateWord(result.state))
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
