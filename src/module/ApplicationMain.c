#include "app/ApplicationEntry.h"

#include <sys/prctl.h>

// Application mode as a program of its own, which the executable becomes
// once it has chosen that mode: a running Pellow then maps none of the
// executable's worker and command-line code, nor the C++ runtime linked into it.
int main(int argc, char **argv)
{
    // Known by the name it was started as (ps, pgrep, killall), not by this file's.
    prctl(PR_SET_NAME, "pellow");
    return pellow_run_application(argc, argv);
}
