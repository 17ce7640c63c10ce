#pragma once
// Pieces of the --json outcome that more than one command writes: the files a run made or read,
// and what became of each file on each delivery channel.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common/json_writer.h"
#include "engine/split/delivery_result.h"

namespace qtxfs::cli {

// Digests in lower case, as sha1sum writes them.
std::string LowerHexText(std::u16string_view digest);
// {"name": ..., "size": N, "sha1": "..." or null}; a size that cannot be read is null.
void AddFileMember(JsonWriter& json, std::string_view name, std::optional<std::uint64_t> size,
                   std::u16string_view sha1);
// The size of a regular file, or nothing.
std::optional<std::uint64_t> FileSizeOf(const std::string& path);
// "deliveries": [{"channel", "file", "kind", "target", "result", "reason", "attempts"}, ...]
void AddDeliveries(JsonWriter& json, const std::vector<DeliveryResult>& results);

}  // namespace qtxfs::cli
