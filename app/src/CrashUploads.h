#pragma once

// Crash dumps left by earlier runs (the log folder's "Quorvane-<pid>.crash")
// go to the service through the uploader program, one after the other, on a
// task thread: a dump the uploader took (exit 0) is deleted, any other stays
// for the next start.  The program's shut-down (network::AbortTransfers)
// ends the uploader under way and the run.
#include <string>

namespace klavendt {

// Runs the uploader found in `program_folder` on each pending dump in turn;
// the number of dumps uploaded and deleted.
int UploadPendingDumps(const std::string& program_folder);

}  // namespace klavendt
