// The outputs a run names and the files it reads (see run_files.hpp).

#include "util/run_files.hpp"

#include <algorithm>
#include <vector>

#include "util/final_names.hpp"
#include "util/text.hpp"
#include "util/units.hpp"

namespace zorvel::util {

namespace {

// Where a name puts a file: its folder by identity and its own name there, with letters in one
// case; no folder where the name leads nowhere.
struct Place {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string leaf;
    std::string folded;
};

Place place_of(std::string_view name) {
    const OutputTarget t = output_target(name);
    if (!t.folder) return {};
    return Place{t.folder_dev, t.folder_ino, t.leaf, case_folded(t.leaf)};
}

// True when two files of other identities, under the names, are one file in a folder that
// ignores letter case (where the system may give two spellings of one file, or of its folder,
// two identities, as exFAT through FUSE does).
bool one_file_but_for_case(const Place& a, std::string_view a_name, const Place& b, std::string_view b_name) {
    if (a.leaf.empty() || b.leaf.empty() || a.folded != b.folded ||
        (a.dev == b.dev && a.ino == b.ino && a.leaf == b.leaf))
        return false;
    const OutputTarget x = output_target(a_name);
    const OutputTarget y = output_target(b_name);
    return x.folder && y.folder && folders_meet(x.folder.get(), y.folder.get());
}

// The run's outputs by the names it gave them, and the identities of the files it has read; each
// with its place.
struct RunFiles {
    std::vector<std::string> outputs;
    std::vector<Place> output_places;
    std::vector<FileId> read;
    std::vector<std::string> read_names;
    std::vector<Place> read_places;
};

RunFiles& run_files() {
    static RunFiles files;
    return files;
}

}  // namespace

void forget_run_files() {
    run_files() = RunFiles{};
}

void note_output(std::string_view name) {
    const std::string output = trimmed(name);
    if (output.empty()) return;
    RunFiles& files = run_files();
    FileId id;
    if (file_id(output, id) && std::find(files.read.begin(), files.read.end(), id) != files.read.end())
        output_is_input(output);
    const Place place = place_of(output);
    for (std::size_t k = 0; k < files.read.size(); ++k)
        if (one_file_but_for_case(place, output, files.read_places[k], files.read_names[k])) output_is_input(output);
    if (std::find(files.outputs.begin(), files.outputs.end(), output) == files.outputs.end()) {
        files.outputs.push_back(output);
        files.output_places.push_back(place);
    }
}

void note_read(const FileId& id, std::string_view name) {
    RunFiles& files = run_files();
    const Place place = place_of(name);
    // A file that exists is one of the outputs only when an output's name leads to it now.
    for (std::size_t k = 0; k < files.outputs.size(); ++k) {
        FileId other;
        if ((file_id(files.outputs[k], other) && other == id) ||
            one_file_but_for_case(files.output_places[k], files.outputs[k], place, name))
            output_is_input(files.outputs[k]);
    }
    if (std::find(files.read.begin(), files.read.end(), id) == files.read.end()) {
        files.read.push_back(id);
        files.read_names.emplace_back(name);
        files.read_places.push_back(place);
    }
}

void note_read(std::string_view name) {
    const std::string file = trimmed(name);
    FileId id;
    if (file_id(file, id)) note_read(id, file);
}

bool read_by_run(const FileId& id) {
    const std::vector<FileId>& read = run_files().read;
    return std::find(read.begin(), read.end(), id) != read.end();
}

void output_is_input(std::string_view output) { fail_at_once(output_is_input_line(output)); }

std::string output_is_input_line(std::string_view output) {
    return "\nERROR - Output file is also an input file: \"" + std::string(output) + "\"";
}

void refuse_unwritable_output(std::string_view name) {
    const std::string output = trimmed(name);
    if (output.empty() || output_target(output).writable) return;
    fail_at_once("\nERROR - Output file exists and is not a regular file: \"" + output + "\"");
}

bool same_file(std::string_view a, std::string_view b) {
    FileId ia, ib;
    const bool has_a = file_id(TRIMF(a), ia);
    const bool has_b = file_id(TRIMF(b), ib);
    if (has_a || has_b) return has_a && has_b && ia == ib;
    return normalised(a) == normalised(b);
}

}  // namespace zorvel::util
