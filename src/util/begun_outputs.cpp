// The table of the outputs a run has begun (see begun_outputs.hpp).

#include "util/begun_outputs.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "util/file_io.hpp"
#include "util/stop_signals.hpp"
#include "util/units.hpp"

namespace zorvel::util {

namespace {

constexpr int kBlockEntries = 256;
// Temporary names tried for one output before its making fails.
constexpr int kNameTries = 100;

// The names of one output, kept in one block with their texts, so that a handler reads them
// through one pointer.
struct Names {
    const char* temp;        // the temporary file, in the folder the output was begun in
    const char* final_name;  // the target's name in that folder (the same absolute name as temp for a kept file)
    const char* given;       // the name the run gave
    const char* dataset;     // the dataset the output is written for; "" when none is named
};

// One output of the run. The handler removes the temporary file once it is made.
struct Entry {
    std::atomic<Names*> names{nullptr};
    std::atomic<int> folder{AT_FDCWD};
    std::atomic<bool> made{false};
    Placing placing = Placing::rename;
    bool kept = false;  // a file written in place under its own name
    dev_t folder_dev = 0, file_dev = 0;
    ino_t folder_ino = 0, file_ino = 0;
    FileId temp_id;           // the temporary file's identity, once it is made
    bool file_known = false;  // an earlier file was there when the output was begun
    std::size_t folded = 0;   // the hash of its name with letters in one case
};

// One block of the table.
struct Block {
    Entry entries[kBlockEntries];
    std::atomic<Block*> next{nullptr};
};

// A folder held open for the entries begun in it; closed when the last of them is taken out.
struct HeldFolder {
    int fd;
    dev_t dev;
    ino_t ino;
    int entries;
};

// A file as an output's name stands for it: its folder and its own name there.
struct NameKey {
    dev_t dev;
    ino_t ino;
    std::string leaf;
    bool operator==(const NameKey&) const = default;
};
struct NameKeyHash {
    std::size_t operator()(const NameKey& k) const {
        return std::hash<std::string>{}(k.leaf) ^ (static_cast<std::size_t>(k.ino) * 0x9E3779B97F4A7C15u) ^ k.dev;
    }
};

Block g_first;
int g_used = 0;  // entries handed out since the table was last emptied
std::vector<HeldFolder> g_folders;
// The entries of begun outputs (not kept files) by what they stand for, so that a second output
// for one file is found without a walk of the table: by name, and by the earlier file there.
std::unordered_map<NameKey, int, NameKeyHash> g_by_name;
std::unordered_multimap<FileId, int, FileIdHash> g_by_file;
// And by a hash of their own names with letters in one case, whatever their folders, for
// folders that ignore case.
std::unordered_multimap<std::size_t, int> g_by_folded_name;
std::atomic<unsigned> g_serial{0};  // numbers the temporary names of the process

// Entry k of the table, its blocks made as far as needed.
Entry& entry_at(int k) {
    Block* b = &g_first;
    for (; k >= kBlockEntries; k -= kBlockEntries) {
        Block* next = b->next.load();
        if (next == nullptr) {
            next = new Block;
            b->next.store(next);
        }
        b = next;
    }
    return b->entries[k];
}

// The dataset named for the outputs begun now (OutputsOfDataset); "" for none.
std::string g_dataset;

// Enters an output with its names, not yet made; the entry, or -1 when memory runs out.
int enter(std::string_view temp, std::string_view final_name, std::string_view given) {
    const std::string_view texts[] = {temp, final_name, given, g_dataset};
    std::size_t size = sizeof(Names);
    for (std::string_view t : texts) size += t.size() + 1;
    void* block = ::operator new(size, std::nothrow);
    if (block == nullptr) return -1;
    const char* at_text[std::size(texts)];
    char* at = static_cast<char*>(block) + sizeof(Names);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        std::memcpy(at, texts[i].data(), texts[i].size());
        at_text[i] = at;
        at += texts[i].size();
        *at++ = '\0';
    }
    Names* names = new (block) Names{at_text[0], at_text[1], at_text[2], at_text[3]};
    const int k = g_used++;
    Entry& e = entry_at(k);
    e.made.store(false);
    e.folder.store(AT_FDCWD);
    e.placing = Placing::rename;
    e.kept = false;
    e.file_known = false;
    e.temp_id = FileId{};
    e.names.store(names);
    return k;
}

// The descriptor under which the target's folder is held for the table: one already held for
// that folder, or the target's own, which the table takes; -1 when memory runs out.
int hold_folder(OutputTarget& target) {
    for (HeldFolder& f : g_folders)
        if (f.dev == target.folder_dev && f.ino == target.folder_ino) {
            ++f.entries;
            return f.fd;
        }
    try {
        g_folders.push_back(HeldFolder{target.folder.get(), target.folder_dev, target.folder_ino, 1});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return target.folder.release();
}

// Lets go of one entry's hold on a folder, closing it after the last.
void let_go_of_folder(int fd) {
    for (std::size_t i = 0; i < g_folders.size(); ++i)
        if (g_folders[i].fd == fd && --g_folders[i].entries == 0) {
            ::close(fd);
            g_folders.erase(g_folders.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// The name as an absolute one (the run does not change its folder, so it stays valid).
std::string absolute_name(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

// A temporary name for a file of the folder: its name, cut to leave room for the tail within
// the longest file name, then ".zorvel-<pid>-<n>.tmp".
std::string temp_name_for(const std::string& leaf, unsigned serial) {
    std::string base = leaf;
    const std::string tail = ".zorvel-" + std::to_string(::getpid()) + "-" + std::to_string(serial) + ".tmp";
    constexpr std::size_t kLongestName = NAME_MAX;
    if (base.size() + tail.size() > kLongestName) base.resize(kLongestName - tail.size());
    return base + tail;
}

// A name under which other code (the HDF5 library) can open a file of a held folder: its full
// name, or, for a folder deeper than a name can reach, a name through the process's descriptor
// of the folder.
std::string name_through(int folder, const std::string& leaf, const std::string& shown_folder) {
    const std::string full = shown_folder + "/" + leaf;
    if (full.size() < PATH_MAX && full.front() == '/') return full;
    return "/proc/self/fd/" + std::to_string(folder) + "/" + leaf;
}

// Ends the run before anything is written when an earlier output of the run stands for the
// same file as the target: the two would be moved or written onto one file, and one of them
// lost.
void refuse_second_output_for(const OutputTarget& target, std::size_t folded, Placing placing,
                              std::string_view given) {
    int earlier = -1;
    if (const auto same_name = g_by_name.find(NameKey{target.folder_dev, target.folder_ino, target.leaf});
        same_name != g_by_name.end()) {
        earlier = same_name->second;
    } else {
        // A name equal but for letter case (in a folder of any identity) is one file where the
        // target's folder finds the earlier output's temporary file under its name spelled in
        // the other case.
        for (auto [at, end] = g_by_folded_name.equal_range(folded); at != end && earlier < 0; ++at) {
            const Entry& e = entry_at(at->second);
            if (e.made.load() && found_in_other_case(target.folder.get(), e.names.load()->temp)) earlier = at->second;
        }
    }
    if (earlier < 0 && target.exists) {
        // Two names of one file (hard links) are one file only for writes into it.
        auto [at, end] = g_by_file.equal_range(FileId{target.file_dev, target.file_ino});
        for (; at != end && earlier < 0; ++at)
            if (placing == Placing::copy_into || entry_at(at->second).placing == Placing::copy_into)
                earlier = at->second;
    }
    if (earlier < 0) return;
    const Names* first = entry_at(earlier).names.load();
    fail_at_once(two_outputs_line(named_output(first->given, first->dataset), named_output(given, g_dataset)));
}

// Notes what a begun output's entry stands for; false when memory runs out.
bool note_what_it_stands_for(int entry) {
    const Entry& e = entry_at(entry);
    try {
        const char* leaf = e.names.load()->final_name;
        g_by_name.emplace(NameKey{e.folder_dev, e.folder_ino, leaf}, entry);
        g_by_folded_name.emplace(e.folded, entry);
        if (e.file_known) g_by_file.emplace(FileId{e.file_dev, e.file_ino}, entry);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Takes out what the entry was noted to stand for, if it was.
void forget_what_it_stands_for(int entry, const Entry& e, const Names* names) {
    if (e.kept) return;
    if (const auto it = g_by_name.find(NameKey{e.folder_dev, e.folder_ino, names->final_name});
        it != g_by_name.end() && it->second == entry)
        g_by_name.erase(it);
    for (auto [at, end] = g_by_folded_name.equal_range(e.folded); at != end; ++at)
        if (at->second == entry) {
            g_by_folded_name.erase(at);
            break;
        }
    if (!e.file_known) return;
    for (auto [at, end] = g_by_file.equal_range(FileId{e.file_dev, e.file_ino}); at != end; ++at)
        if (at->second == entry) {
            g_by_file.erase(at);
            return;
        }
}

}  // namespace

int begin_output(std::string_view final_name, bool replace, std::string& temp_name, int* fd, struct stat* made_stat) {
    OutputTarget target = output_target(final_name);
    if (!replace && target.exists) {
        errno = EEXIST;
        return -1;
    }
    Placing placing = Placing::rename;
    if (const int refused = check_replaceable(target, placing); refused != 0) {
        errno = refused;
        return -1;
    }
    const std::size_t folded = case_folded_hash(target.leaf);
    refuse_second_output_for(target, folded, placing, final_name);
    const std::string shown_folder = target.path.substr(0, target.path.size() - target.leaf.size() - 1);
    // The folder is held once; the entry whose file is made keeps the hold.
    const int folder = hold_folder(target);
    if (folder < 0) {
        errno = ENOMEM;
        return -1;
    }
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::string temp = temp_name_for(target.leaf, g_serial.fetch_add(1));
        const int entry = enter(temp, target.leaf, final_name);
        if (entry < 0) {
            let_go_of_folder(folder);
            errno = ENOMEM;
            return -1;
        }
        Entry& e = entry_at(entry);
        e.folder.store(folder);
        e.placing = placing;
        e.folder_dev = target.folder_dev;
        e.folder_ino = target.folder_ino;
        e.file_known = target.exists;
        e.file_dev = target.file_dev;
        e.file_ino = target.file_ino;
        e.folded = folded;
        if (!note_what_it_stands_for(entry)) {
            forget_begun_output(entry);  // lets go of the folder as well
            errno = ENOMEM;
            return -1;
        }
        // The entry counts for the stop handler only once the open has made the file, so a
        // handler never removes a file under this name that another process made; the stop
        // signals wait across the open.
        int made = -1;
        int why = 0;
        {
            const HoldOutsideSignals hold;
            made = ::openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            why = errno;
            if (made >= 0) e.made.store(true);
        }
        if (made < 0) {
            e.folder.store(AT_FDCWD);  // the hold stays with the next try
            forget_begun_output(entry);
            if (why == EEXIST) continue;  // a file left by another process under this name
            let_go_of_folder(folder);
            errno = why;
            return -1;
        }
        struct stat st {};
        if (::fstat(made, &st) == 0) e.temp_id = FileId{st.st_dev, st.st_ino};
        if (made_stat != nullptr) *made_stat = st;
        if (fd != nullptr)
            *fd = made;
        else
            ::close(made);
        temp_name = name_through(folder, temp, shown_folder);
        return entry;
    }
    let_go_of_folder(folder);
    errno = EEXIST;
    return -1;
}

int enter_begun_output(std::string_view name) {
    const std::string path = absolute_name(os_name(name));
    const int entry = enter(path, path, name);
    if (entry >= 0) {
        entry_at(entry).kept = true;
        entry_at(entry).made.store(true);
    }
    return entry;
}

void forget_begun_output(int entry) {
    if (entry < 0 || entry >= g_used) return;
    Entry& e = entry_at(entry);
    e.made.store(false);
    Names* names = e.names.exchange(nullptr);
    if (names == nullptr) return;
    forget_what_it_stands_for(entry, e, names);
    ::operator delete(names);
    const int folder = e.folder.exchange(AT_FDCWD);
    if (folder != AT_FDCWD) let_go_of_folder(folder);
}

void remove_begun_output(int entry) {
    if (entry < 0 || entry >= g_used) return;
    // Removed while still entered, so that a signal in between removes it as well.
    const Entry& e = entry_at(entry);
    if (const Names* names = e.names.load(); names != nullptr && e.made.load())
        ::unlinkat(e.folder.load(), names->temp, 0);
    forget_begun_output(entry);
}

void remove_begun_outputs() {
    for (int k = 0; k < g_used; ++k) remove_begun_output(k);
    g_used = 0;
}

void empty_begun_outputs_table() {
    for (int k = 0; k < g_used; ++k) forget_begun_output(k);
    g_used = 0;
}

void remove_begun_outputs_at_fault() {
    for (const Block* b = &g_first; b != nullptr; b = b->next.load())
        for (const Entry& e : b->entries)
            if (const Names* names = e.names.load(); names != nullptr && e.made.load())
                ::unlinkat(e.folder.load(), names->temp, 0);
}

OutputsOfDataset::OutputsOfDataset(std::string_view dataset) { g_dataset.assign(dataset); }

OutputsOfDataset::~OutputsOfDataset() { g_dataset.clear(); }

int begun_output_count() { return g_used; }

bool begun_output(int entry, BegunOutput& out) {
    if (entry < 0 || entry >= g_used) return false;
    const Entry& e = entry_at(entry);
    const Names* names = e.names.load();
    if (names == nullptr) return false;
    out.folder = e.folder.load();
    out.temp = names->temp;
    out.final_name = names->final_name;
    out.given = names->given;
    out.dataset = names->dataset;
    out.temp_id = e.temp_id;
    out.placing = e.placing;
    out.kept = e.kept;
    return true;
}

std::string named_output(std::string_view given, std::string_view dataset) {
    std::string named(1, '"');
    named.append(given).append(1, '"');
    if (!dataset.empty()) named.append(" (dataset \"").append(dataset).append("\")");
    return named;
}

std::string two_outputs_line(std::string_view first, std::string_view second) {
    return "\nERROR - Two outputs of the run stand for one file: " + std::string(first) + " and " + std::string(second);
}

void set_begun_output_placing(int entry, Placing placing) {
    if (entry >= 0 && entry < g_used) entry_at(entry).placing = placing;
}

}  // namespace zorvel::util
