#pragma once
// The table of the outputs a run has begun. An output is written under a temporary name of its
// own in the folder of the file its final name stands for (final_names.hpp),
// "<final name>.zorvel-<pid>-<n>.tmp", made new (never an existing file opened, emptied or
// written through), and put in place only when the run has completed all its outputs
// (output_placing.hpp). Until then every earlier file under those names stays as it was: an
// error end removes the temporary files alone (remove_begun_outputs), and so does a stop
// signal (stop_signals.hpp, through remove_begun_outputs_at_fault).
//
// A final name that is refused where the output is begun (something other than a regular file
// under it, a name its folder cannot hold, a file the user may not write or replace) makes
// begin_output fail with the errno that says why, before anything is written.
//
// The table is a list of fixed blocks of entries, grown and changed in ordinary code only; a
// handler walks it with async-signal-safe calls alone. An entry counts for the handler from
// just before its temporary file is made, so no stop signal needs to be held while it is made.

#include <string>
#include <string_view>

#include "util/final_names.hpp"

namespace zorvel::util {

// Begins an output: makes its temporary file, empty and new, beside the target of the final
// name (replace false: fails with EEXIST when a file is there) and enters it. Gives the entry
// and the temporary file's name (and, with fd, the file open for reading and writing), or -1
// with errno set.
int begin_output(std::string_view final_name, bool replace, std::string& temp_name, int* fd = nullptr);
// Enters a file that the run made or emptied in place under its own name (outputs that add to
// or write into a kept file): an error end removes it, a normal end leaves it; -1 on no memory.
int enter_begun_output(std::string_view name);
// Takes an entry out without touching its file.
void forget_begun_output(int entry);
// Removes the temporary file of an entry and takes the entry out.
void remove_begun_output(int entry);
// An error end: removes every temporary file of the table and empties it.
void remove_begun_outputs();
// Empties the table, touching no file: at the start of a run (what an earlier run of the
// process began is no concern of this one) and once every output is in place.
void empty_begun_outputs_table();
// For a signal handler: removes every temporary file of the table; async-signal-safe.
void remove_begun_outputs_at_fault();

// One entry as the placing of completed outputs reads it (output_placing.hpp).
struct BegunOutput {
    const char* temp = nullptr;        // the temporary file
    const char* final_name = nullptr;  // the target it is put in place of (the same for a kept file)
    Placing placing = Placing::rename;
};
// The number of entries handed out since the table was last emptied.
int begun_output_count();
// Entry k; false when it has been taken out.
bool begun_output(int entry, BegunOutput& out);

}  // namespace zorvel::util
