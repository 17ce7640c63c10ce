#pragma once
// Reading and judging SMTP replies, and sending one command.
#include <string>
#include <string_view>

#include "socket_layer.h"

namespace postlark {

inline constexpr size_t kSessionReplyCapacity = 2048;

struct ReplyClass {
    int low;
    int high;
};
inline constexpr ReplyClass kPositive{200, 299};
inline constexpr ReplyClass kIntermediate{300, 399};

// Reads a whole reply (continuation lines included) into text, its lines joined by CR LF and cut
// to capacity - 1 characters. Returns the code of the last line, or a recorded negative code.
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
