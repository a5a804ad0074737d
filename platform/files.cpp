/*
 * File and path helpers over POSIX and std::filesystem that accept backslash paths and match each
 * existing path component regardless of case. Most entry points pass their path through
 * resolve_path first, so a name that differs only in case from the one on disk still opens.
 * write_file_atomic writes an exclusively created ".tmp" file, syncs it, checks it is still the
 * same file, renames it over the target and then syncs the folder. folder_lock takes an exclusive
 * flock on a folder, retrying until a deadline. The name checks reject separators, control bytes
 * and "..".
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace plat {

namespace {

// Only backslashes change; doubled slashes and dot components are left for resolve_path.
std::string normalise(std::string_view path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// Passing each byte through unsigned char keeps bytes above 127 from reaching tolower as negative
// values.
bool ci_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// Where a component does not exist as written, it takes the first entry in its parent folder that
// is equal ignoring case. Once a component is not found, the rest are appended as written.
// Example: with only "data/maps" on disk, "Data\\MAPS\\x.map" gives "data/maps/x.map".
std::string resolve_path(std::string_view path) {
    std::string p = normalise(path);
    if (p.empty())
        return p;
    std::string out;
    size_t pos = 0;
    // An absolute path keeps its leading slash; a relative one is searched from "." but gets no
    // "./" prefix.
    if (p[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool exists_so_far = true;
    while (pos <= p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string::npos)
            slash = p.size();
        std::string comp = p.substr(pos, slash - pos);
        pos = slash + 1;
        // Empty components from doubled or trailing slashes are dropped, so "a//b/" becomes "a/b".
        if (comp.empty()) {
            if (slash >= p.size())
                break;
            continue;
        }
        std::string base = out.empty() ? std::string(".") : out;
        std::string chosen = comp;
        // "." and ".." are kept literally and never searched.
        if (exists_so_far && comp != "." && comp != "..") {
            std::error_code ec;
            fs::path direct = fs::path(base) / comp;
            if (!fs::exists(direct, ec)) {
                bool found = false;
                // An error opening or reading the folder ends the scan quietly, and the component
                // counts as missing.
                for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
                    std::string n = it->path().filename().string();
                    if (ci_equal(n, comp)) {
                        chosen = n;
                        found = true;
                        break;
                    }
                }
                if (!found)
                    exists_so_far = false;
            }
        }
        // This avoids a second slash after the root "/".
        if (!out.empty() && out.back() != '/')
            out += '/';
        out += chosen;
        if (slash >= p.size())
            break;
    }
    return out;
}

bool file_exists(std::string_view path) {
    std::error_code ec;
    return fs::is_regular_file(resolve_path(path), ec);
}

bool directory_exists(std::string_view path) {
    std::error_code ec;
    return fs::is_directory(resolve_path(path), ec);
}

// '*' matches any run, including an empty one, and '?' matches one character; other characters
// compare ignoring case. Example: "*.MAP" against "a.map": the star first matches nothing, '.'
// fails against 'a', so the star takes 'a', and the rest matches.
bool wildcard_match(std::string_view pat, std::string_view name) {
    // Iterative match with one backtrack point for the last '*'.
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || lower(pat[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty remainder.
    while (p < pat.size() && pat[p] == '*')
        ++p;
    return p == pat.size();
}

// The last slash splits the folder from the wildcard. Only the folder goes through resolve_path.
// An unreadable folder gives an empty list, and results are sorted by byte order of the name.
std::vector<dir_entry> list_directory(std::string_view pattern) {
    std::string p = normalise(pattern);
    std::string dir, pat;
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        pat = p;
    } else {
        // A pattern such as "/x*" lists the root itself.
        dir = slash == 0 ? std::string("/") : resolve_path(p.substr(0, slash));
        pat = p.substr(slash + 1);
    }
    std::vector<dir_entry> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (n == "." || n == "..")
            continue;
        if (!wildcard_match(pat, n))
            continue;
        std::error_code ec2;
        // is_directory follows links; an error here records the entry as not a folder.
        out.push_back({n, it->is_directory(ec2)});
    }
    std::sort(out.begin(), out.end(), [](const dir_entry& a, const dir_entry& b) { return a.name < b.name; });
    return out;
}

// Files larger than max_bytes are refused, and out is empty after any failure.
bool read_file(std::string_view path, std::string& out, size_t max_bytes) {
    out.clear();
    std::ifstream f(resolve_path(path), std::ios::binary);
    if (!f)
        return false;
    f.seekg(0, std::ios::end);
    std::streamoff size = f.tellg();
    // tellg gives -1 when the size cannot be found.
    if (size < 0 || static_cast<uint64_t>(size) > max_bytes)
        return false;
    f.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !f.read(out.data(), size)) {
        out.clear();
        return false;
    }
    return true;
}

namespace {

// Creates a file for writing: exclusively and never through a link. A
// leftover under the name (a file or a link of a write that was cut off, or
// planted there) is removed first, once; anything else (a folder) fails.
int create_exclusive(const std::string& path) {
    // The second attempt comes only after the leftover has been removed; if something takes the
    // name again in between, creation fails.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        struct stat st {};
        // lstat looks at the name itself, so a link (even one to a folder) is unlinked, while a
        // real folder fails.
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || ::unlink(path.c_str()) != 0)
            return -1;
    }
    return -1;
}

bool write_all(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // An interrupted write is retried; a zero-byte write counts as failure, so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool write_file_atomic(std::string_view path, std::string_view data) {
    std::string real = resolve_path(path);
    std::string tmp = real + ".tmp";
    const int fd = create_exclusive(tmp);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, data);
    // The data reaches the disk before the new name does: after a power
    // loss the file is the old one or the new one, never an empty one.
    ok = (::fsync(fd) == 0) && ok;
    struct stat mine {};
    // The inode and device are taken before close so the file can be recognised under its name
    // afterwards.
    const bool known = ::fstat(fd, &mine) == 0;
    ok = (::close(fd) == 0) && ok;
    // The temporary name must still be this file: another writer of the
    // same file that removed it as a leftover owns the name now.
    struct stat named {};
    const bool ours = known && ::lstat(tmp.c_str(), &named) == 0 && named.st_ino == mine.st_ino &&
                      named.st_dev == mine.st_dev;
    if (!ok || !ours) {
        // Only a temporary that is still ours is removed; another writer's file is left alone.
        if (ours)
            ::unlink(tmp.c_str());
        return false;
    }
    // rename replaces the target in one step, so readers see the whole old file or the whole new
    // one.
    if (std::rename(tmp.c_str(), real.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // And the rename itself is made lasting through the folder.
    std::string folder = fs::path(real).parent_path().string();
    // A failed folder sync is ignored; the rename has already happened, so the result stays true.
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool append_file(std::string_view path, std::string_view data) {
    // Appends in place with no temporary file, so a write that is cut off can leave partial data.
    FILE* f = std::fopen(resolve_path(path).c_str(), "ab");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

// Nothing is written unless stderr is a terminal; the flush makes the text show at once.
void write_to_terminal(std::string_view text) {
    if (!stderr_is_terminal())
        return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Returns false when nothing was there too; errors are swallowed.
bool delete_file(std::string_view path) {
    std::error_code ec;
    return fs::remove(resolve_path(path), ec);
}

// Any ".." is rejected, so "a..b" fails as well, along with control bytes, DEL, both slashes and
// ':'.
bool is_safe_name(std::string_view name, size_t max_len) {
    if (name.empty() || name.size() > max_len)
        return false;
    if (name == "." || name == ".." || name.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':')
            return false;
    return true;
}

bool is_word_name(std::string_view name, size_t max_len) {
    return is_safe_name(name, max_len) && name.find(' ') == std::string_view::npos;
}

bool rename_file(std::string_view from, std::string_view to) {
    // Each side is resolved on its own; missing components of the target keep their spelling.
    return std::rename(resolve_path(from).c_str(), resolve_path(to).c_str()) == 0;
}

// lstat reports a link as a link instead of what it points to.
path_kind kind_of(std::string_view path) {
    struct stat st {};
    if (::lstat(resolve_path(path).c_str(), &st) != 0)
        return path_kind::none;
    if (S_ISREG(st.st_mode))
        return path_kind::file;
    if (S_ISDIR(st.st_mode))
        return path_kind::folder;
    if (S_ISLNK(st.st_mode))
        return path_kind::link;
    return path_kind::other;
}

// An empty folder means the current one. held_ stays false if the open fails, the deadline passes,
// or an error other than EWOULDBLOCK or EINTR occurs. A wait_ms of 0 gives exactly one try.
folder_lock::folder_lock(std::string_view folder, unsigned wait_ms) {
    const std::string dir = folder.empty() ? std::string(".") : resolve_path(folder);
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The unlock happens only if the lock was taken; the descriptor is always closed.
folder_lock::~folder_lock() {
    if (fd_ >= 0) {
        if (held_)
            ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

// Unlike is_safe_name, inner slashes and backslashes are allowed, so a relative path below the
// content root passes; a leading separator, "..", control bytes and ':' do not.
bool is_content_path(std::string_view name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == ':')
            return false;
    return true;
}

}  // namespace plat
