// postlark: its arguments are the mail library's switches, argument 0 included as the default
// HELO domain. Prints the library's error text on failure and exits with the negated code.
#include <csignal>
#include <cstdio>
#include <initializer_list>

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

}  // namespace

int main(int argc, char** argv) {
    RemoveMessageFileOnSignals();
    int32_t rc = PLK_Initialize();
    if (rc == 0) rc = PLK_SetArguments(argc, argv);
    if (rc != 0) {
        char text[4096];
        if (PLK_GetErrorMessage(rc, text, sizeof text) == 0) std::fputs(text, stderr);
        else std::fprintf(stderr, "postlark: error %d\n", rc);
    }
    PLK_Cleaup();
    return -rc;
}
