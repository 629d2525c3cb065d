#pragma once
// The placing of completed outputs: each begun output (begun_outputs.hpp) lands under its final
// name, by what is under that name at that moment:
//   nothing                        the output is moved onto the free name, replacing nothing;
//   a folder, or a file the user   kept, and the placing fails, naming it (a file marked
//   may not write                  read-only is kept whoever may replace it);
//   an entry the user may replace  (its own, or any in a folder that is not sticky: a file, a
//                                  link, a FIFO) replaced by a move; a file's other names keep
//                                  their contents;
//   another user's file in a       the output is written into it, which keeps its owner, mode
//   sticky folder                  and other names;
//   anything else                  (another user's link, FIFO, device or socket in a sticky
//                                  folder) kept, and the placing fails, naming it.
// Whatever is there is first compared by identity with every file the run reads and every output
// it has landed: either ends the placing, that file untouched, so that no output lands in an
// input or two outputs in one file.
//
// A moved output grants no one more than the file it replaces: it takes that file's group
// (or, where the user may not give it, no group permissions), mode (never a setuid or setgid
// bit) and access ACL, all read from that file itself. A write into an earlier file is made
// whole under an exclusive lock on that file, so that runs writing into it at once leave one
// run's whole output, and only once the lock shows that the file held is still the one under
// the name; otherwise the output goes round with what is there by then. The lock is waited
// for a minute in all, the signals that stop a run let in meanwhile.

#include <string>

namespace zorvel::util {

// A run's outputs wait for its end (on) to be moved into place all at once; otherwise (callers
// of the library outside a run) each output is moved onto its name when it is closed.
void defer_outputs_to_run_end(bool on);
// An output's file is closed whole: moved onto its final name at once unless outputs wait
// for the run's end; false when the move fails (errno tells why; the entry stays).
bool complete_begun_output(int entry);

// Why an output did not land.
enum class PlacingFault {
    none,
    input,          // what is under the name is a file the run reads
    landed,         // ... an output the run has already landed
    link,           // another user's symbolic link
    folder,         // a folder
    fifo,           // another user's FIFO
    device,         // another user's device
    socket,         // another user's socket
    not_writable,   // a file that the user may not write
    locked,         // another process held the file's lock for the minute waited
    kept_changing,  // what is under the name changed at every round
    system,         // the system refused the move or write: error tells why
};

// What ended the placing of a run's outputs.
struct PlacingFailure {
    PlacingFault fault = PlacingFault::none;
    std::string name;           // the output, as the run named it
    std::string dataset;        // the dataset it was written for; "" when none is named
    std::string earlier;        // landed: the output landed there before, as the two-outputs line names it
    bool written_into = false;  // the output was being written into an earlier file (which may then hold part of it)
    int error = 0;              // system: the errno
};

// The normal end: moves every begun output onto its final name, in the order they were begun,
// then writes those whose names hold files the run may write but not replace into them, and
// empties the table; a stop signal meanwhile waits (but during a lock wait), and from then on
// ends the run as a completed one. False when one fails, failure telling which and why; the
// outputs not yet in place stay entered (an error end removes them).
bool move_begun_outputs_into_place(PlacingFailure& failure);
// The line that tells the user why an output did not land.
std::string placing_failure_line(const PlacingFailure& failure);

}  // namespace zorvel::util
