#pragma once
// Reading and judging SMTP replies, and sending one command.
#include <string>
#include <string_view>

#include "socket_layer.h"

namespace postlark {

// Room for a whole reply of the session: the EHLO reply's extension lines decide STARTTLS and
// AUTH, so none of them may be cut off. Only a hostile server sends more.
inline constexpr size_t kSessionReplyCapacity = 64 * 1024;
// A reply line is read whole; beyond this many characters its rest is dropped.
inline constexpr size_t kLongestKeptReplyLine = 64 * 1024;

struct ReplyClass {
    int low;
    int high;
};
inline constexpr ReplyClass kPositive{200, 299};
inline constexpr ReplyClass kIntermediate{300, 399};

// Reads a whole reply (continuation lines included) into text, its lines joined by CR LF and cut
// to capacity - 1 characters; every line is read whole whatever its length, and the code is the
// one of the reply's real last line. Returns it, or a recorded negative code.
int ReadReply(LineReader& reader, std::string& text, size_t capacity);

// Sends the command, then reads the reply; a failed send returns the recorded code.
int SendCommand(LineReader& reader, std::string_view command, std::string& text, size_t capacity);

// 0 when the code is within the class; otherwise the failure: -3 recorded with the reply text
// for a code of 0 or more, the already recorded code for a negative one.
int Judge(int code, const std::string& text, ReplyClass expected);

// SendCommand and Judge in one.
int Exchange(LineReader& reader, std::string_view command, ReplyClass expected, size_t capacity,
             std::string* replyText = nullptr);

}  // namespace postlark
