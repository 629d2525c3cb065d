#pragma once
// The table of the outputs a run has begun. An output is written under a temporary name of its
// own, "<name>.zorvel-<pid>-<n>.tmp", in the folder of the file its final name stands for
// (final_names.hpp), made new (never an existing file opened, emptied or written through), and
// put in place only when the run has completed all its outputs (output_placing.hpp). The folder
// is held open from where the output is begun, and the temporary file is made, moved and
// removed through that handle, so a folder moved or replaced meanwhile strands nothing: the
// output lands in the folder it was begun in, wherever that now is. Until the outputs are
// placed every earlier file under their names stays as it was: an error end removes the
// temporary files alone (remove_begun_outputs), and so does a stop signal (stop_signals.hpp,
// through remove_begun_outputs_at_fault).
//
// A final name that is refused where the output is begun (something other than a regular file
// under it, a link planted in a shared sticky folder, a name its folder cannot hold, a file the
// user may not write or replace) makes begin_output fail with the errno that says why, before
// anything is written; a final name that stands for the same file as an earlier output of the
// run ends the run there, also where its folder ignores letter case and the two names differ
// only in case.
//
// The table is a list of fixed blocks of entries, grown and changed in ordinary code only; a
// handler walks it with async-signal-safe calls alone. An entry counts for the handler only
// once the open of its temporary file has made it (the stop signals wait across that open), so
// a handler removes no file that another process made under the same name.

#include <string>
#include <string_view>
#include <sys/stat.h>

#include "util/file_io.hpp"
#include "util/final_names.hpp"

namespace zorvel::util {

// Begins an output: makes its temporary file, empty and new, beside the target of the final
// name (replace false: fails with EEXIST when a file is there) and enters it. Gives the entry
// and a name under which the temporary file can be opened (through the held folder; with fd,
// the file itself open for reading and writing; with made, its status), or -1 with errno set.
// Ends the run when an earlier output of the run stands for the same file.
int begin_output(std::string_view final_name, bool replace, std::string& temp_name, int* fd = nullptr,
                 struct stat* made = nullptr);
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

// For its lifetime the outputs begun are written for the dataset: a second output for the
// file of one of them names the datasets of both (the files of an EnSight set are named after
// their datasets, and two datasets may come to one name).
class OutputsOfDataset {
public:
    explicit OutputsOfDataset(std::string_view dataset);
    ~OutputsOfDataset();
    OutputsOfDataset(const OutputsOfDataset&) = delete;
    OutputsOfDataset& operator=(const OutputsOfDataset&) = delete;
};

// One entry as the placing of completed outputs reads it (output_placing.hpp).
struct BegunOutput {
    int folder = -1;                   // the folder it was begun in, held open (AT_FDCWD for a kept file)
    const char* temp = nullptr;        // the temporary file's name in that folder
    const char* final_name = nullptr;  // the target's name in that folder (the same for a kept file)
    const char* given = nullptr;       // the name the run gave it
    const char* dataset = nullptr;     // the dataset it is written for; "" when none is named
    FileId temp_id;                    // the temporary file's identity; zero where unknown
    Placing placing = Placing::rename;
    bool kept = false;                 // a file written in place under its own name
};
// An output as the two-outputs line names it: its name in quotes, and the dataset it is written
// for when one is named.
std::string named_output(std::string_view given, std::string_view dataset);
// The line that ends a run whose two outputs, so named, stand for one file.
std::string two_outputs_line(std::string_view first, std::string_view second);
// The number of entries handed out since the table was last emptied.
int begun_output_count();
// Entry k; false when it has been taken out.
bool begun_output(int entry, BegunOutput& out);
// Changes how an entry's completed output is put in place (a name that another user's file
// took since the output was begun).
void set_begun_output_placing(int entry, Placing placing);

}  // namespace zorvel::util
