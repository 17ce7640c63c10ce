// Any bytes as the mail library's request line (what follows the program name). Tokenizing step
// by step gives what TokenizeAll gives; the tokens, quoted back and joined, tokenize to the same
// tokens; and the switches parse to a code without touching anything outside the request.
#include <string>
#include <vector>

#include "command_line.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A token as the request line quotes it: between double quotes, each quote doubled.
std::string Quoted(const std::string& token) {
    std::string out = "\"";
    for (const char c : token) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace postlark;
    const std::string_view line = qtxfs::fuzz::AsText(data, size);
    const std::vector<std::string> tokens = TokenizeAll(line);

    std::vector<std::string> stepped;
    std::string_view cursor = line;
    std::string token;
    for (std::size_t before = cursor.size(); Tokenize(cursor, token); before = cursor.size()) {
        FUZZ_CHECK(cursor.size() < before);
        stepped.push_back(token);
    }
    FUZZ_CHECK(stepped == tokens);

    std::string requoted;
    for (const auto& t : tokens) requoted += (requoted.empty() ? "" : " ") + Quoted(t);
    FUZZ_CHECK(TokenizeAll(requoted) == tokens);

    // A fixed program name that reads as a domain: otherwise the HELO default is looked up in
    // the name service on every run.
    std::vector<const char*> arguments{"fuzz.example.org"};
    for (const auto& t : tokens) arguments.push_back(t.c_str());
    arguments.push_back(nullptr);
    MailRequest request;
    const int code = ParseArguments(static_cast<int32_t>(arguments.size() - 1), arguments.data(), request);
    FUZZ_CHECK(code <= 0);
    return 0;
}
