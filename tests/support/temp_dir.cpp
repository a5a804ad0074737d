/*
 * Makes a uniquely named folder under the system temporary folder, can make it the working
 * directory, and removes it with everything in it on destruction, after restoring the old working
 * directory. Files are written and read in binary by a name relative to it.
 */
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace testing_support {

temp_dir::temp_dir() {
    // mkdtemp replaces the six X's in place, so it gets the string's own writable buffer.
    std::string tmpl = (fs::temp_directory_path() / "qxtest-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

temp_dir::~temp_dir() {
    // The error_code overloads keep the destructor from throwing.
    std::error_code ec;
    if (!old_cwd_.empty())
        fs::current_path(old_cwd_, ec);
    fs::remove_all(path_, ec);
}

void temp_dir::chdir_into() {
    old_cwd_ = fs::current_path().string();
    fs::current_path(path_);
}

void temp_dir::write(const std::string& name, const std::string& data) const {
    fs::path p = fs::path(path_) / name;
    // A name such as "a/b.txt" first makes the folder "a".
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << data;
}

std::string temp_dir::read(const std::string& name) const {
    // A missing file reads as empty text.
    std::ifstream f(fs::path(path_) / name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool temp_dir::exists(const std::string& name) const { return fs::exists(fs::path(path_) / name); }

}  // namespace testing_support
