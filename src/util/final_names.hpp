#pragma once
// What an output's final name stands for, read as the system reads it when it opens the name,
// one folder at a time from the working folder (or "/"): the symbolic links in its folders and
// in the name itself are followed, a relative link target from the folder of the link, a
// dangling link to where it points, at most 40 links. A link in a sticky folder that anyone may
// write is followed only when the user or the folder's owner owns it (the rule Linux applies
// with fs.protected_symlinks=1, kept here whatever the machine's setting), so a link planted in
// a shared folder such as /tmp never leads an output onto another file. The walk ends with the
// folder held open, so that an output's files are made, moved and removed through that handle
// wherever the folder is moved meanwhile, and a folder of any depth takes its output.
// And whether the run may put its completed file there: the checks made where an output is
// begun, so that nothing that could be known then fails only after the work.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace zorvel::util {

// A folder held open (O_PATH), closed with its owner.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept : fd_(other.release()) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives up the descriptor to the caller.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// The file an output's final name stands for.
struct OutputTarget {
    std::string path;       // its folder's absolute name (relative when the folder has none that fits) and its own name
    FolderHandle folder;    // its folder, held open; none when the name leads nowhere
    std::string leaf;       // its own name in that folder
    dev_t folder_dev = 0;   // the identity of its folder
    ino_t folder_ino = 0;
    bool exists = false;    // a regular file is there now
    dev_t file_dev = 0;     // and its identity
    ino_t file_ino = 0;
    bool writable = true;   // false: something other than a regular file is there
    int error = 0;          // why the name leads nowhere (a missing folder, a refused link, a link loop); else 0
};
// The target of an output's final name.
OutputTarget output_target(std::string_view final_name);

// How a completed output takes the place of the file under its name.
enum class Placing {
    rename,     // moved onto the name: the earlier file is let go
    copy_into,  // written into the earlier file, which the run may write but not replace
};
// True when the user may replace (or remove) an entry of the owner in the folder: anywhere but
// in a sticky folder, where only the entry's owner, the folder's, or a process that may override
// the sticky bit may.
bool may_replace(int folder, uid_t owner);

// Whether the run may put a new file at the target: 0 and how, or the errno that refuses it
// (ENAMETOOLONG a name the folder cannot hold, EACCES or EROFS a file the user may not
// write, EPERM an immutable or append-only file, EBUSY a mount point).
int check_replaceable(const OutputTarget& target, Placing& how);

// The name as the file system resolves it (see output_target), for comparing names of files
// that may not exist yet; "." and ".." of a folder that does not exist are folded away.
std::string normalised(std::string_view name);
// Where the name puts a file: its folders as the file system resolves them, the folder held,
// and its own last part as given (a link there is not followed), so that one folder is known by
// its identity however it is reached.
OutputTarget unfollowed_target(std::string_view name);

// Folders that ignore letter case (exFAT, NTFS, an SMB share, an ext4 casefold folder) take two
// names equal but for case as one file.
// The name with every letter in upper case (UTF-8), for finding names equal but for case.
std::string case_folded(std::string_view name);
// A hash of case_folded(name), made without a copy of an ASCII name.
std::size_t case_folded_hash(std::string_view name);
// True when a file the run made under the name (one with letters of its own, such as a
// temporary file's) is found from the folder under that name spelled in the other case: the
// file's folder and this one are one folder that ignores case, even where the system gives the
// folder two identities for two spellings of its name (exFAT through FUSE).
bool found_in_other_case(int folder, std::string_view made);
// The same asked with a probe file made in the first folder: true when the two folders (or the
// one, given twice) are one folder that ignores case.
bool folders_meet(int first, int second);

}  // namespace zorvel::util
