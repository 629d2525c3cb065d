#pragma once
// The placing of completed outputs: each begun output (begun_outputs.hpp) is moved onto its
// final name, or, where the run may write the earlier file but not replace it, written into
// that file. A run's outputs wait for its end and go into place all at once.
//
// A moved output grants no one more than the file it replaces: it takes that file's group
// (or, where the user may not give it, no group permissions), mode and access ACL. A write into
// an earlier file is made whole under an exclusive lock on that file, so that runs writing into
// it at once leave one run's whole output; an earlier file gone by then leaves its name to the
// output, moved onto it without replacing a file that took the name meanwhile.

#include <string>

namespace zorvel::util {

// A run's outputs wait for its end (on) to be moved into place all at once; otherwise (callers
// of the library outside a run) each output is moved onto its name when it is closed.
void defer_outputs_to_run_end(bool on);
// An output's file is closed whole: moved onto its final name at once unless outputs wait
// for the run's end; false when the move fails (errno tells why; the entry stays).
bool complete_begun_output(int entry);

// The normal end: moves every begun output onto its final name, in the order they were begun,
// then writes those that the run may not move into their earlier files, and empties the table;
// a stop signal meanwhile waits, and from then on ends the run as a completed one. False when
// one fails: failed_name, written_into (a write into an earlier file, which may then hold part
// of the output) and errno tell which and why; the outputs not yet in place stay entered (an
// error end removes them).
bool move_begun_outputs_into_place(std::string& failed_name, bool& written_into);

}  // namespace zorvel::util
