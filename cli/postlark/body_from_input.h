#pragma once
// `-b -`: the library reads the body from a file, so standard input is copied to a private file
// first (mode 0600 in $TMPDIR or /tmp), removed when the object goes and on SIGINT/SIGTERM/SIGHUP.
#include <string>

namespace postlark_cli {

class BodyFromInput {
public:
    BodyFromInput() = default;
    ~BodyFromInput();
    BodyFromInput(const BodyFromInput&) = delete;
    BodyFromInput& operator=(const BodyFromInput&) = delete;

    // Copies all of standard input; false with a reason.
    bool Take(std::string& errorText);
    const char* Path() const { return path_.c_str(); }

    // For a signal handler: removes the file if there is one (async-signal-safe).
    static void RemoveNow();

private:
    std::string path_;
};

}  // namespace postlark_cli
