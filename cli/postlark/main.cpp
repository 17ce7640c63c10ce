// postlark: its arguments are the mail library's switches, argument 0 included as the default
// HELO domain. Switches that cannot make a request are a usage error (exit 2) found here, before
// the library runs; the library's own failures print its error text (terminal-safe) and exit
// with the negated code.
#include <string.h>

#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

#include "body_from_input.h"
#include "cli/common/secret_prompt.h"
#include "cli/common/terminal_text.h"
#include "switch_check.h"

#include "postlark.h"

namespace {

// An interrupted send must not leave the staged message (attachments and all) behind.
void RemoveMessageFileAndDie(int signalNumber) {
    PLK_RemoveMessageFile();
    postlark_cli::BodyFromInput::RemoveNow();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void RemoveMessageFileOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveMessageFileAndDie;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&action.sa_mask, signalNumber);
    }
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

constexpr char kUsageLine[] = "usage: postlark -b body -s subject -f from -r rcpt [switches]\n";

constexpr char kUsage[] =
    "usage: postlark -b body -s subject -f from -r rcpt [switches]\n"
    "  -b file     body text (- reads it from standard input)\n"
    "  -s text     subject              -f address  sender\n"
    "  -r address  recipient (repeatable)\n"
    "  -c address  copy (repeatable)    -B address  blind copy (repeatable)\n"
    "  -F text     From header text     -R text     Reply-To\n"
    "  -E text     Errors-To            -S text     Sender header\n"
    "  -t line     extra header line    -a file     attachment (repeatable)\n"
    "  -H          HTML body            -D domain   HELO domain\n"
    "  -X server   SMTP server          -P port     SMTP port (25)\n"
    "  -h type     PLAIN, LOGIN or CRAM-MD5 authentication\n"
    "  -u user     login name\n"
    "  -p secret   password (- asks for it, or reads the first line of standard input)\n"
    "  -T mode     none, starttls or tls (none)\n"
    "  -C file     PEM file of CA certificates to trust besides the system's\n"
    "  -K hex      SHA-256 fingerprint of the server certificate to accept\n"
    "  -A          allow a login without TLS (credentials in clear)\n"
    "  -L          heed the server's size limit (SIZE): declare the size, stop a larger message\n"
    "  --help      print this help       --version   print the version\n"
    "On failure the library's error text goes to standard error and the exit status is the\n"
    "negated error code. Wrong switches are a usage error (exit 2).\n";

constexpr int kExitUsage = 2;

int UsageError(const std::string& why) {
    std::fprintf(stderr, "postlark: %s\n%sTry 'postlark --help' for more information.\n",
                 qtxfs::cli::TerminalSafeText(why).c_str(), kUsageLine);
    return kExitUsage;
}

// `-p -`: the password typed at the terminal without echo, or the first line of standard input,
// so that it never stands in the process list as a -p value would.
class PasswordFromInput {
public:
    PasswordFromInput() = default;
    ~PasswordFromInput() { explicit_bzero(password_.data(), password_.size()); }
    PasswordFromInput(const PasswordFromInput&) = delete;
    PasswordFromInput& operator=(const PasswordFromInput&) = delete;

    bool Take() {
        if (qtxfs::StandardInputIsTerminal()) return qtxfs::ReadSecretLine("Password (not shown): ", password_);
        return static_cast<bool>(std::getline(std::cin, password_));
    }
    const char* Text() const { return password_.c_str(); }

private:
    std::string password_;
};

int Send(int argc, const char* const* argv) {
    int32_t rc = PLK_Initialize();
    if (rc == 0) rc = PLK_SetArguments(argc, argv);
    if (rc != 0) {
        char text[4096];
        // The text carries the server's reply: made terminal-safe, a hostile banner stays text.
        if (PLK_GetErrorMessage(rc, text, sizeof text) == 0)
            std::fputs(qtxfs::cli::TerminalSafeText(text).c_str(), stderr);
        else
            std::fprintf(stderr, "postlark: error %d\n", rc);
    }
    PLK_Cleaup();
    return -rc;
}

}  // namespace

int main(int argc, char** argv) {
    const postlark_cli::SwitchCheck check = postlark_cli::CheckSwitches(argc, argv);
    if (check.request == postlark_cli::Request::Help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (check.request == postlark_cli::Request::Version) {
        std::printf("postlark %s\n", POSTLARK_VERSION);
        return 0;
    }
    if (argc < 2) {
        // Called bare, the whole usage is the most helpful answer; still a usage error.
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (check.usageError) return UsageError(*check.usageError);
    RemoveMessageFileOnSignals();
    std::vector<const char*> arguments(argv, argv + argc);
    postlark_cli::BodyFromInput body;
    if (check.bodyIndex > 0 && std::string(argv[check.bodyIndex]) == "-") {
        std::string errorText;
        if (!body.Take(errorText)) {
            std::fprintf(stderr, "postlark: %s\n", qtxfs::cli::TerminalSafeText(errorText).c_str());
            return -PLK_E_FILE_CREATE;  // the code the library gives a message file it cannot make
        }
        arguments[static_cast<std::size_t>(check.bodyIndex)] = body.Path();
    }
    PasswordFromInput password;
    if (check.passwordIndex > 0 && std::string(argv[check.passwordIndex]) == "-") {
        if (!password.Take()) return UsageError("-p - found no password on standard input");
        arguments[static_cast<std::size_t>(check.passwordIndex)] = password.Text();
    }
    return Send(argc, arguments.data());
}
