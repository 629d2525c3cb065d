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

#include "util/file_io.hpp"

namespace zorvel::util {

namespace {

constexpr int kBlockEntries = 256;
// Temporary names tried for one output before its making fails.
constexpr int kNameTries = 100;

// One output of the run: the temporary file it is written to and the final name it moves onto,
// kept as one block "<temp>\0<final>\0", and how it is put in place. The handler removes the
// temporary file once it may exist.
struct Entry {
    std::atomic<char*> names{nullptr};
    std::atomic<bool> made{false};
    Placing placing = Placing::rename;
};

// One block of the table.
struct Block {
    Entry entries[kBlockEntries];
    std::atomic<Block*> next{nullptr};
};

Block g_first;
int g_used = 0;  // entries handed out since the table was last emptied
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

// The final name of an entry's block of names.
const char* final_of(const char* names) { return names + std::strlen(names) + 1; }

// Enters the two names, not yet made; the entry, or -1 when memory runs out.
int enter(const std::string& temp, const std::string& final_name) {
    char* names = new (std::nothrow) char[temp.size() + final_name.size() + 2];
    if (names == nullptr) return -1;
    std::memcpy(names, temp.c_str(), temp.size() + 1);
    std::memcpy(names + temp.size() + 1, final_name.c_str(), final_name.size() + 1);
    const int k = g_used++;
    Entry& e = entry_at(k);
    e.made.store(false);
    e.placing = Placing::rename;
    e.names.store(names);
    return k;
}

// The name as an absolute one (the run does not change its folder, so it stays valid).
std::string absolute_name(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

// A temporary name beside the target: its file name, cut to leave room for the tail within
// the longest file name, then ".zorvel-<pid>-<n>.tmp".
std::string temp_name_for(const std::string& target, unsigned serial) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string tail = ".zorvel-" + std::to_string(::getpid()) + "-" + std::to_string(serial) + ".tmp";
    constexpr std::size_t kLongestName = NAME_MAX;
    if (base.size() + tail.size() > kLongestName) base.resize(kLongestName - tail.size());
    return folder + base + tail;
}

}  // namespace

int begin_output(std::string_view final_name, bool replace, std::string& temp_name, int* fd) {
    const OutputTarget target = output_target(final_name);
    if (!replace && target.exists) {
        errno = EEXIST;
        return -1;
    }
    Placing placing = Placing::rename;
    if (const int refused = check_replaceable(target, placing); refused != 0) {
        errno = refused;
        return -1;
    }
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::string temp = temp_name_for(target.path, g_serial.fetch_add(1));
        const int entry = enter(temp, target.path);
        if (entry < 0) {
            errno = ENOMEM;
            return -1;
        }
        Entry& e = entry_at(entry);
        e.placing = placing;
        // Counted before the file exists: the name carries this process's number, so a handler
        // that removes it before the open returns removes nothing of another's.
        e.made.store(true);
        const int made = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made < 0) {
            const int why = errno;
            forget_begun_output(entry);
            if (why == EEXIST) continue;  // a file left by another process under this name
            errno = why;
            return -1;
        }
        if (fd != nullptr)
            *fd = made;
        else
            ::close(made);
        temp_name = temp;
        return entry;
    }
    errno = EEXIST;
    return -1;
}

int enter_begun_output(std::string_view name) {
    const std::string path = absolute_name(os_name(name));
    const int entry = enter(path, path);
    if (entry >= 0) entry_at(entry).made.store(true);
    return entry;
}

void forget_begun_output(int entry) {
    if (entry < 0 || entry >= g_used) return;
    Entry& e = entry_at(entry);
    e.made.store(false);
    delete[] e.names.exchange(nullptr);
}

void remove_begun_output(int entry) {
    if (entry < 0 || entry >= g_used) return;
    // Removed while still entered, so that a signal in between removes it as well.
    const Entry& e = entry_at(entry);
    if (const char* names = e.names.load(); names != nullptr && e.made.load()) ::unlink(names);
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
            if (const char* names = e.names.load(); names != nullptr && e.made.load()) ::unlink(names);
}

int begun_output_count() { return g_used; }

bool begun_output(int entry, BegunOutput& out) {
    if (entry < 0 || entry >= g_used) return false;
    const Entry& e = entry_at(entry);
    const char* names = e.names.load();
    if (names == nullptr) return false;
    out.temp = names;
    out.final_name = final_of(names);
    out.placing = e.placing;
    return true;
}

}  // namespace zorvel::util
