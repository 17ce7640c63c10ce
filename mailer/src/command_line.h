#pragma once
// The request as a command line of switches: tokenizer and switch parsing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "postlark.h"
#include "transport_security.h"

namespace postlark {

inline constexpr char kDefaultBoundary[] = "----=_NextPart_000_00BF_01BF610E.1038FD70";

// Next token from the cursor, which then stands right after it; false when none is left.
bool Tokenize(std::string_view& cursor, std::string& token);
std::vector<std::string> TokenizeAll(std::string_view line);

// A bounded list of pointers into the caller's tokens, always ended by a null pointer.
class AddressList {
public:
    explicit AddressList(size_t capacity) : capacity_(capacity) { entries_.push_back(nullptr); }
    void Add(const char* entry);
    const char* const* Entries() const { return entries_.data(); }
    size_t Size() const { return entries_.size() - 1; }

private:
    size_t capacity_;
    std::vector<const char*> entries_;
};

struct MailRequest {
    std::string server = "localhost";
    int32_t port = 25;
    std::string heloDomain;
    MailSendData data{};
    TransportSecurity security;  // starts as PLK_SetTransportSecurity left it
    AddressList to{127}, cc{127}, bcc{127}, tags{63}, attachments{63};
};

// Fills the request from the switches; 0, -12 for an unknown switch, -26 for a security mode or
// fingerprint that cannot be read, or -7..-10 for a missing one.
int ParseArguments(int32_t count, const char* const* arguments, MailRequest& request);

// Decimal number as the -P switch reads it: blanks, a sign, digits; none give 0.
int32_t ParsePort(const char* text);

}  // namespace postlark
