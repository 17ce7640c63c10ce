#pragma once
// One send or connection test as PLK_MailRequest describes it: every setting comes with the
// request and every failure stays with the call, so calls on several threads never meet.
#include <cstdint>
#include <string>
#include <vector>

#include "call_scope.h"
#include "postlark.h"

namespace postlark {

struct CallOutcome {
    int32_t code = 0;
    std::vector<RecordedError> records;  // in the order the call recorded them
    std::string Detail() const;          // the latest detail recorded with the code
};

// The size of the first PLK_MailRequest: every later one is at least as large.
inline constexpr uint32_t kSmallestMailRequest = sizeof(PLK_MailRequest);

// The body replacement stands in for the body file's contents (PLK_SetContentsFilenameU).
CallOutcome SendRequest(const PLK_MailRequest& request, const std::u16string& bodyReplacement = {});
CallOutcome TestConnectionRequest(const PLK_MailRequest& request);
// The size of the request's message on the wire, doubled dots included; attachmentSizes, when
// given, stand in for the attachments' files.
CallOutcome MeasureRequest(const PLK_MailRequest& request, const uint64_t* attachmentSizes, uint64_t& size);

}  // namespace postlark
