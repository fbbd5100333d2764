#pragma once

// The one symbol of the application module (libpellow-app.so), which the
// application program (pellow-app) runs. It gets the process's arguments
// unchanged and returns the exit status.
#ifdef __cplusplus
extern "C" {
#endif

int pellow_run_application(int argc, char **argv);

#ifdef __cplusplus
}
#endif
