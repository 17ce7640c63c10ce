#include "engine/digest/digest_list.h"

#include <new>

namespace qtxfs {

namespace {
void AppendLine(std::u16string& text, const DigestRow& row) {
    text.append(row.file);
    text.push_back(u'\t');
    text.append(row.digest);
    text.append(u"\r\n");
}
}  // namespace

std::size_t DigestListLength(const DigestList& list) {
    std::size_t length = list.head.file.size() + list.head.digest.size() + 3;
    for (const auto& row : list.rows) length += row.file.size() + row.digest.size() + 3;
    return length;
}

std::u16string DigestListText(const DigestList& list) {
    std::u16string text;
    text.reserve(DigestListLength(list));
    AppendLine(text, list.head);
    for (const auto& row : list.rows) AppendLine(text, row);
    return text;
}

bool CopyDigestRowsToClipboard(ClipboardSink& clipboard, const DigestList& list, MessageText& error) {
    if (list.rows.empty() && list.head.file.empty()) {
        error = u"No data to be copied.";
        return false;
    }
    if (!clipboard.Open()) {
        error = u"Failed to connect to Clipboard.";
        return false;
    }
    clipboard.Empty();
    const std::size_t length = DigestListLength(list);
    if (!clipboard.Allocate(2 * length + 2)) {
        error = u"Failed to allocate global memory.";
        clipboard.Close();
        return false;
    }
    std::u16string text;
    try {
        text = DigestListText(list);
    } catch (const std::bad_alloc&) {
        error = u"Failed to allocate memory.";
        clipboard.Close();
        return false;
    }
    clipboard.Publish(std::move(text));
    clipboard.Close();
    return true;
}

DigestList OwnedDigestList::View() const {
    DigestList list;
    list.head = {headFile, headDigest};
    list.rows.reserve(rows.size());
    for (const auto& [file, digest] : rows) list.rows.push_back({file, digest});
    return list;
}

}  // namespace qtxfs
