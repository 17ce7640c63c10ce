// Any bytes as a configuration file. Reading ends in the settings or an error text, never a
// crash; a file that reads, saved and read again, reads back whole, and a second save changes
// nothing more (the first may replace characters XML 1.0 cannot carry).
#include <xercesc/util/PlatformUtils.hpp>

#include <string>
#include <vector>

#include "config/setting_keys.h"
#include "config/settings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<std::u16string> AllValues(const qtxfs::Settings& settings) {
    std::vector<std::u16string> values;
    for (const auto& info : qtxfs::SettingKeys()) values.push_back(settings.ValueText(info.key));
    return values;
}

// Xerces counts its initialisations: while one is held, the reader's own session neither starts
// nor ends the parser, which is most of a read's cost.
class ParserHeld {
public:
    ParserHeld() { xercesc::XMLPlatformUtils::Initialize(); }
    ~ParserHeld() { xercesc::XMLPlatformUtils::Terminate(); }
    ParserHeld(const ParserHeld&) = delete;
    ParserHeld& operator=(const ParserHeld&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtxfs;
    const auto& dir = fuzz::ScratchDirectory();
    const auto input = dir / "input.cfg";
    fuzz::WriteBytes(input, fuzz::AsText(data, size));

    Settings read;
    if (!read.LoadConfiguration(input)) {
        FUZZ_CHECK(!read.LastErrorText().empty());
        return 0;
    }
    // The first read above started and ended the parser as a program does; the round trip
    // keeps it running.
    const ParserHeld held;
    const auto once = dir / "once.cfg";
    FUZZ_CHECK(read.SaveConfiguration(once));
    Settings first;
    FUZZ_CHECK(first.LoadConfiguration(once));
    const auto twice = dir / "twice.cfg";
    FUZZ_CHECK(first.SaveConfiguration(twice));
    Settings second;
    FUZZ_CHECK(second.LoadConfiguration(twice));
    FUZZ_CHECK(AllValues(second) == AllValues(first));
    return 0;
}
