#pragma once
// The placing of completed outputs: each begun output (begun_outputs.hpp) is moved onto its
// final name, or, where the run may write the earlier file but not replace it, written into
// that file. A run's outputs wait for its end and go into place all at once.
//
// A moved output grants no one more than the file it replaces: it takes that file's group
// (or, where the user may not give it, no group permissions), mode (never a setuid or setgid
// bit) and access ACL, all read from that file itself. A write into
// an earlier file is made whole under an exclusive lock on that file, so that runs writing into
// it at once leave one run's whole output, and only once the lock shows that the file held is
// still the one under the name; what is under the name by then is taken as it is: a free name
// takes the output by a move that replaces nothing, a file the run may write is written into.
// A name that another user's file took in a sticky folder while the run worked is written into
// as that file would have been had it been there from the start.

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
