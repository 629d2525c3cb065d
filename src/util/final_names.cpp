// What an output's final name stands for (see final_names.hpp).

#include "util/final_names.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <wctype.h>

#include "util/file_io.hpp"
#include "util/stop_signals.hpp"
#include "util/text.hpp"

namespace zorvel::util {

namespace {

// Links followed from a final name before it counts as a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;

// The name made absolute and folded lexically: the best reading of a name whose folder cannot
// be reached.
std::string lexical(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return (ec ? std::filesystem::path(path) : full).lexically_normal().string();
}

// True when the process may remove or replace others' files in a sticky folder.
bool may_override_sticky() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// The parts of a name between its separators, the empty ones and "." dropped.
std::deque<std::string> parts_of(std::string_view name) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

// True when a name ends in a folder of its own: a separator, "." or "..".
bool names_a_folder(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return leaf.empty() || leaf == "." || leaf == "..";
}

// True when the link in the folder may be followed: outside a sticky folder that anyone may
// write, only a link of the user's own or of the folder's owner.
bool may_follow(int folder, const struct stat& link) {
    struct stat dir {};
    if (::fstat(folder, &dir) != 0) return false;
    if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// The target of the link in the folder, or false with errno set.
bool link_target(int folder, const std::string& name, std::string& target) {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlinkat(folder, name.c_str(), buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0 || static_cast<std::size_t>(n) == sizeof buffer) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    target.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

// Where a walk of a name stands: a folder held open and its name as far as it is known.
struct Walk {
    FolderHandle at;
    std::string name;  // absolute, or relative to the working folder when that has no name that fits

    // Starts from "/" (an absolute name) or from the working folder.
    bool start(bool absolute) {
        at = FolderHandle(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (absolute) {
            name.assign(1, '/');
        } else {
            std::error_code ec;
            const std::filesystem::path cwd = std::filesystem::current_path(ec);
            name = ec ? std::string(".") : cwd.string();
        }
        return static_cast<bool>(at);
    }
    // Steps into the folder under the name (".." its parent); false with errno set.
    bool enter(const std::string& part) {
        FolderHandle next(::openat(at.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return false;
        at = std::move(next);
        if (part != "..")
            name = joined(part);
        else if (name.front() == '/' && name != "/")
            name.erase(name.rfind('/') == 0 ? 1 : name.rfind('/'));
        else if (name.front() != '/')
            name += "/..";
        return true;
    }
    // The name of an entry of the folder.
    std::string joined(const std::string& part) const { return name == "/" ? "/" + part : name + "/" + part; }
};

}  // namespace

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) ::close(fd_);
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

namespace {

// The name followed to the file it stands for, one folder at a time as the kernel follows it
// (a link as its last part only with follow_last_link); its path is a lexical reading when a
// folder on the way cannot be reached.
OutputTarget walk_to_target(std::string_view final_name, bool follow_last_link) {
    OutputTarget t;
    const std::string name = os_name(final_name);
    // A name ending in a separator, "." or ".." names a folder: never a file to write.
    if (names_a_folder(name)) {
        t.path = lexical(name);
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0)
            t.writable = false;
        else
            t.error = EISDIR;
        return t;
    }
    const auto unreachable = [&](int why) {
        t.error = why;
        t.path = lexical(name);
        return std::move(t);
    };
    Walk walk;
    if (!walk.start(!name.empty() && name.front() == '/')) return unreachable(errno);
    std::deque<std::string> todo = parts_of(name);
    for (int hops = 0; !todo.empty();) {
        const std::string part = std::move(todo.front());
        todo.pop_front();
        const bool last = todo.empty();
        if (part == "..") {
            if (!walk.enter(part)) return unreachable(errno);
            if (last) {  // a link that led to ".."
                t.path = walk.name;
                t.writable = false;
                return t;
            }
            continue;
        }
        struct stat st {};
        if (::fstatat(walk.at.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!last || errno != ENOENT) return unreachable(errno);
            st.st_mode = 0;  // nothing there: the file is made new
        }
        if (S_ISLNK(st.st_mode) && (follow_last_link || !last)) {
            std::string target;
            if (hops == kMaxLinkHops) return unreachable(ELOOP);
            if (!may_follow(walk.at.get(), st)) return unreachable(EACCES);
            if (!link_target(walk.at.get(), part, target)) return unreachable(errno);
            ++hops;
            if (last && names_a_folder(target)) {  // a link to a folder
                t.path = walk.joined(part);
                t.writable = false;
                return t;
            }
            std::deque<std::string> more = parts_of(target);
            todo.insert(todo.begin(), more.begin(), more.end());
            // An absolute target is read from "/", a relative one from the folder of the link.
            if (target.front() == '/' && !walk.start(true)) return unreachable(errno);
            continue;
        }
        if (!last) {
            if (!S_ISDIR(st.st_mode)) return unreachable(ENOTDIR);
            if (!walk.enter(part)) return unreachable(errno);
            continue;
        }
        t.leaf = part;
        t.path = walk.joined(part);
        struct stat dir {};
        if (::fstat(walk.at.get(), &dir) != 0) return unreachable(errno);
        t.folder_dev = dir.st_dev;
        t.folder_ino = dir.st_ino;
        t.folder = std::move(walk.at);
        if (S_ISREG(st.st_mode)) {
            t.exists = true;
            t.file_dev = st.st_dev;
            t.file_ino = st.st_ino;
        } else if (st.st_mode != 0) {
            t.writable = false;
        }
        return t;
    }
    // No part at all (an empty name).
    return unreachable(ENOENT);
}

}  // namespace

OutputTarget output_target(std::string_view final_name) { return walk_to_target(final_name, true); }

int check_replaceable(const OutputTarget& target, Placing& how) {
    how = Placing::rename;
    if (target.error != 0) return target.error;
    if (!target.writable) return EINVAL;
    const int folder = target.folder.get();
    const long longest = ::fpathconf(folder, _PC_NAME_MAX);
    if (target.leaf.size() > static_cast<std::size_t>(longest > 0 ? longest : NAME_MAX)) return ENAMETOOLONG;
    if (!target.exists) return 0;

    struct statx sx {};
    if (::statx(folder, target.leaf.c_str(), AT_SYMLINK_NOFOLLOW, STATX_UID, &sx) != 0) return errno;
    const auto has = [&](std::uint64_t attribute) {
        return (sx.stx_attributes_mask & attribute) != 0 && (sx.stx_attributes & attribute) != 0;
    };
    if (has(STATX_ATTR_IMMUTABLE) || has(STATX_ATTR_APPEND)) return EPERM;
    if (has(STATX_ATTR_MOUNT_ROOT)) return EBUSY;
    // A file the user may not write is kept, as an open for writing would have kept it.
    if (::faccessat(folder, target.leaf.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    // Another user's file that the user may write but not replace (in a sticky folder) has the
    // completed output written into it.
    if (!may_replace(folder, sx.stx_uid)) how = Placing::copy_into;
    return 0;
}

bool may_replace(int folder, uid_t owner) {
    struct stat dir {};
    if (::fstat(folder, &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return true;
    const uid_t me = ::geteuid();
    return owner == me || dir.st_uid == me || may_override_sticky();
}

std::string normalised(std::string_view name) { return output_target(TRIMF(name)).path; }

OutputTarget unfollowed_target(std::string_view name) { return walk_to_target(TRIMF(name), false); }

std::string case_folded(std::string_view name) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::string folded;
    folded.reserve(name.size());
    std::mbstate_t state{};
    for (std::size_t at = 0; at < name.size();) {
        const auto byte = static_cast<unsigned char>(name[at]);
        if (byte < 0x80 || utf8 == static_cast<locale_t>(nullptr)) {
            folded += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
            ++at;
            continue;
        }
        // A letter beyond ASCII: its upper case where the name is valid UTF-8 there.
        wchar_t wide = 0;
        const locale_t before = ::uselocale(utf8);
        const std::size_t used = std::mbrtowc(&wide, name.data() + at, name.size() - at, &state);
        char upper[MB_LEN_MAX];
        const std::size_t made =
            used == 0 || used > name.size() - at ? 0 : std::wcrtomb(upper, ::towupper_l(wide, utf8), &state);
        ::uselocale(before);
        if (made == 0 || made == static_cast<std::size_t>(-1)) {
            state = std::mbstate_t{};
            folded += static_cast<char>(byte);
            ++at;
            continue;
        }
        folded.append(upper, made);
        at += used;
    }
    return folded;
}

std::size_t case_folded_hash(std::string_view name) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string folded = ascii ? std::string() : case_folded(name);
    std::size_t hash = 14695981039346656037u;  // FNV-1a
    for (const char c : ascii ? name : std::string_view(folded)) {
        const auto byte = static_cast<unsigned char>(c);
        hash = (hash ^ (byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte)) * 1099511628211u;
    }
    return hash;
}

bool found_in_other_case(int folder, std::string_view made) {
    std::string other(made);
    for (char& c : other)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
    struct stat st {};
    return other != made && ::fstatat(folder, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool folders_meet(int first, int second) {
    static unsigned serial = 0;
    const std::string probe = "zorvel-case-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    // The stop signals wait while the probe is there, so that none leaves it behind.
    const HoldOutsideSignals hold;
    const int fd = ::openat(first, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    const bool meet = found_in_other_case(second, probe);
    ::unlinkat(first, probe.c_str(), 0);
    return meet;
}

}  // namespace zorvel::util
