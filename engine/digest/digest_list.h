#pragma once
// The digest list of a split or a merge: a head row (the split's input or the merge's output)
// and one row per listed file, and its clipboard form.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/clipboard_sink.h"
#include "platform/bounded_text.h"

namespace qtxfs {

struct DigestRow {
    std::u16string_view file;    // path or name as the list shows it
    std::u16string_view digest;  // 40-digit digest text, or empty when not computed
};

struct DigestList {
    DigestRow head;               // always present, possibly with an empty file text
    std::vector<DigestRow> rows;  // the listed files, in list order
};

// A digest list that owns its texts, for jobs whose rows are made on demand.
struct OwnedDigestList {
    std::u16string headFile, headDigest;
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    // Views into this object; valid while it lives unchanged.
    DigestList View() const;
};

// Characters of the clipboard text without its terminator: file + digest + 3 per line.
std::size_t DigestListLength(const DigestList& list);
// "%s\t%s\r\n" for the head row and then every row; nothing else.
std::u16string DigestListText(const DigestList& list);

// Copies the list to the clipboard. On failure returns false with one of "No data to be
// copied.", "Failed to connect to Clipboard.", "Failed to allocate global memory." or
// "Failed to allocate memory." in error; error is left alone on success.
bool CopyDigestRowsToClipboard(ClipboardSink& clipboard, const DigestList& list, MessageText& error);

}  // namespace qtxfs
