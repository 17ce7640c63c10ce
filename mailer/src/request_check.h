#pragma once
// Checks of a request before anything touches the network.
#include <string>

#include "postlark.h"

namespace postlark {

// The required fields, in order: -6, -7, -8, -9, -10 recorded; 0 when complete.
int CheckRequired(const MailSendData& data);

// A CR or LF in a value that becomes part of a command or header line would let it add
// commands or headers of its own: -19 recorded with the name of the field; 0 when clean.
int CheckNoLineBreaks(const std::string& heloDomain, const MailSendData& data);

}  // namespace postlark
