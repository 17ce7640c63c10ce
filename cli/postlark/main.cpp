// postlark: its arguments are the mail library's switches, argument 0 included as the default
// HELO domain. Prints the library's error text on failure (terminal-safe) and exits with the
// negated code.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cli/common/terminal_text.h"

#include "postlark.h"

namespace {

// An interrupted send must not leave the staged message (attachments and all) behind.
void RemoveMessageFileAndDie(int signalNumber) {
    PLK_RemoveMessageFile();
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

constexpr char kUsage[] =
    "usage: postlark -b body -s subject -f from -r rcpt [switches]\n"
    "  -b file     body text            -s text     subject\n"
    "  -f address  sender               -r address  recipient (repeatable)\n"
    "  -c address  copy (repeatable)    -B address  blind copy (repeatable)\n"
    "  -F text     From header text     -R text     Reply-To\n"
    "  -E text     Errors-To            -S text     Sender header\n"
    "  -t line     extra header line    -a file     attachment (repeatable)\n"
    "  -H          HTML body            -D domain   HELO domain\n"
    "  -X server   SMTP server          -P port     SMTP port (25)\n"
    "  -h type     PLAIN, LOGIN or CRAM-MD5 authentication\n"
    "  -u user     login name           -p secret   password\n"
    "  -T mode     none, starttls or tls (none)\n"
    "  -C file     PEM file of CA certificates to trust besides the system's\n"
    "  -K hex      SHA-256 fingerprint of the server certificate to accept\n"
    "  -A          allow a login without TLS (credentials in clear)\n"
    "  -L          heed the server's size limit (SIZE): declare the size, stop a larger message\n"
    "  --help      print this help       --version   print the version\n"
    "On failure the library's error text goes to standard error and the exit status is the\n"
    "negated error code.\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered here: the library's switch parser knows only its one-letter switches.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("postlark %s\n", POSTLARK_VERSION);
        return 0;
    }
    RemoveMessageFileOnSignals();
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
