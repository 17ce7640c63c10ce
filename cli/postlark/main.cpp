// postlark: its arguments are the mail library's switches, argument 0 included as the default
// HELO domain. Prints the library's error text on failure and exits with the negated code.
#include <cstdio>

#include "postlark.h"

int main(int argc, char** argv) {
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
