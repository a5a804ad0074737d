#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The file layer. Content made on Windows names files with backslashes and
// in any case; every path the program opens goes through resolve_path, which
// accepts either separator and finds each existing component
// case-insensitively. Paths are relative to the working directory (the
// content root) unless absolute.
namespace plat {

// Converts separators to '/', then walks the path: each component that
// exists under another case is replaced by its real name. Components that do
// not exist are kept as written (so the result can be used to create a file).
std::string resolve_path(std::string_view path);

bool file_exists(std::string_view path);       // a regular file
bool directory_exists(std::string_view path);  // a folder

// Case-insensitive wildcard match with '*' and '?' (as a find-first pattern).
bool wildcard_match(std::string_view pattern, std::string_view name);

struct dir_entry {
    std::string name;  // the name as stored, without the folder
    bool is_directory = false;
};

// Entries of a folder matching a pattern such as "boats\*" or "*.pt*", sorted
// by name; "." and ".." are never listed. The pattern's folder part is
// resolved like any path.
std::vector<dir_entry> list_directory(std::string_view pattern);

// Reads a whole file; false (and out empty) when it cannot be opened or is
// larger than max_bytes.
bool read_file(std::string_view path, std::string& out, size_t max_bytes = 256u << 20);

// Writes to "<path>.tmp" then renames it over path, so a crash or a full disk
// never leaves a half-written file in place of a good one. The temporary
// file is created exclusively and never through a link: a leftover file or
// link under its name is removed first (a link's target is never touched),
// a folder there makes the write fail.
bool write_file_atomic(std::string_view path, std::string_view data);

// Appends to a file (creating it).
bool append_file(std::string_view path, std::string_view data);

// Whether the program's standard error goes to a terminal (a user who
// started it from one), and the text written there when it does.
bool stderr_is_terminal();
void write_to_terminal(std::string_view text);

bool delete_file(std::string_view path);

// A name that arrives from a file, a dialog or a peer and becomes part of a
// path: no separators, no "..", no control characters, 1..max_len characters.
bool is_safe_name(std::string_view name, size_t max_len = 64);

// A safe name that is also one word (no blank): scenery, boat and animal
// folder names as a cruise file holds them and a peer sends them. The one
// check of the network decoder, the cruise reader and every cruise writer.
bool is_word_name(std::string_view name, size_t max_len = 64);

// Renames a file over another (replacing it); false when it could not.
bool rename_file(std::string_view from, std::string_view to);

// What stands under a name, the name itself (a link is not followed).
enum class path_kind { none, file, folder, link, other };
path_kind kind_of(std::string_view path);

// An advisory lock on a folder between processes (flock on the folder
// itself), held while the object lives. It waits up to wait_ms for another
// holder to let go; held() tells whether it got the lock.
class folder_lock {
public:
    folder_lock(std::string_view folder, unsigned wait_ms);
    ~folder_lock();
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// A file name from content (a model, a configuration file) that may name a
// sub-folder: relative (no leading separator, no drive), no "..", no
// control characters. Such names resolve only inside the content folders.
bool is_content_path(std::string_view name);

}  // namespace plat
