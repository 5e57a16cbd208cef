// Stopping on SIGINT and SIGTERM. The first signal asks the program to stop:
// the file being written is finished and no new one is started. A second one
// ends the process at once with status 130, after removing the hidden
// temporary files that writes in progress have named.
#pragma once

namespace vantile {

// Installs the handlers of SIGINT and SIGTERM (the command line does, at start).
void InstallStopSignals();

// True once a stop was asked for, by a signal or by RequestStop.
bool StopRequested();
void RequestStop();
// Forgets an earlier request (for a new run, and for tests).
void ClearStopRequest();

// A hidden temporary name the second signal must unlink. The names live in a
// fixed table the handler can read; when it is full the name is not kept and
// the result is -1. Release the slot once the name is gone or renamed.
int RegisterTemporaryName(const char* path);
void ReleaseTemporaryName(int slot);

} // namespace vantile
