#pragma once
// The delivery record DIR/NAME.delivery: what reached where, one line per file and channel,
// appended and synced to disk as each step ends, so a crash loses no line. It is what
// `qtxfs deliver` reads to send only what is missing. Lines are tab-separated fields:
//
//   time  channel  result  kind  file  size  sha1  target  attempts  reason
//
// time as 2026-12-18T03:40:12Z; channel archive, email or ftp; result delivered, failed or
// not-sent; kind sub-file, digest or recovery; file the name in DIR; sha1 lower-case hex or
// empty; target where it went, never holding a credential. A backslash, tab, line feed and
// carriage return in a field are written \\, \t, \n and \r. Lines starting with '#' are
// comments; a later line for the same file and channel supersedes an earlier one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/split/delivery_result.h"
#include "platform/file.h"

namespace qtxfs {

struct DeliveryRecordLine {
    std::u16string time;
    DeliveryChannel channel = DeliveryChannel::Archive;
    DeliveryState state = DeliveryState::Skipped;
    DeliveredFileKind kind = DeliveredFileKind::SubFile;
    std::u16string file;
    std::uint64_t size = 0;
    std::u16string sha1;
    std::u16string target;
    int attempts = 0;
    std::u16string reason;
};

// The words the record (and qtxfs --json) names a channel, a result and a kind of file with.
std::string_view DeliveryChannelWord(DeliveryChannel channel);
std::string_view DeliveryStateWord(DeliveryState state);
std::string_view DeliveredFileKindWord(DeliveredFileKind kind);

// DIR/NAME.delivery for the split of NAME into DIR.
std::u16string DeliveryRecordPath(std::u16string_view directory, std::u16string_view inputName);

class DeliveryRecord {
public:
    // Opens the record for appending, creating it with its heading when missing and dropping a
    // last line a crash cut short (so the next line does not run on from it); `afresh` empties it
    // first. A symbolic link in its place is refused. False with the error text naming the file.
    bool Open(const std::filesystem::path& path, std::u16string& errorText, bool afresh = false);
    bool IsOpen() const { return file_.IsOpen(); }
    // Appends the result's line, stamped with the time now, in one write, and syncs it to disk.
    // After a failure the record is closed: a line cut short stays the last one.
    bool Append(const DeliveryResult& result, std::u16string& errorText);
    void Close() { file_.Close(); }

    // One line of the record, without its line end.
    static std::string LineOf(const DeliveryRecordLine& line);

private:
    bool DropCutLine();

    File file_;
    std::filesystem::path path_;
};

// Reads a record; a line that is not in the record's form is refused naming its number.
bool ReadDeliveryRecord(const std::filesystem::path& path, std::vector<DeliveryRecordLine>& lines,
                        std::u16string& errorText);
// Parses one line (no line end); false when it is not in the record's form.
bool ParseDeliveryRecordLine(std::string_view text, DeliveryRecordLine& line);
// Whether the last line for the file and channel says it was delivered.
bool RecordShowsDelivered(const std::vector<DeliveryRecordLine>& lines, std::u16string_view file,
                          DeliveryChannel channel);

}  // namespace qtxfs
