/*
 * Checks a shared library file against its own ELF headers before the dynamic loader maps it, so a
 * file cut short is refused with a readable reason rather than loaded. The headers are read with
 * pread through one descriptor that file_handle closes on every return. Each range the headers
 * name is tested with inside, and cut_short words the failure. open_library_file runs the check,
 * then dlopen on the same path.
 */
#include "platform/library.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace plat {

namespace {

// The ELF kind the program itself is: its class and byte order.
constexpr unsigned char own_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
// Uses the compiler's predefined byte-order macros; with own_class, a library built for another
// word size or byte order is refused before dlopen.
constexpr unsigned char own_data = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// An open file, closed at the end of the scope.
struct file_handle {
    int fd = -1;
    ~file_handle() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads exactly size bytes or fails: a read interrupted by a signal is retried, and end of file (a
// zero read) counts as failure, which is how a short file shows up.
bool read_at(int fd, void* out, size_t size, uint64_t offset) {
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// Whether [offset, offset + size) lies inside a file of file_size bytes.
bool inside(uint64_t offset, uint64_t size, uint64_t file_size) {
    // Written without offset + size so a huge offset cannot wrap around: inside(100, 50, 120)
    // finds 100 > 70 and fails.
    return size <= file_size && offset <= file_size - size;
}

std::string cut_short(const char* path, const char* what, uint64_t offset, uint64_t size, uint64_t file_size) {
    char text[160];
    std::snprintf(text, sizeof text, " is cut short: %s at bytes %llu to %llu, the file has %llu", what,
                  static_cast<unsigned long long>(offset), static_cast<unsigned long long>(offset + size),
                  static_cast<unsigned long long>(file_size));
    return std::string(path) + text;
}

}  // namespace

bool library_file_whole(const char* path, std::string& why) {
    file_handle f;
    f.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
        why = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = std::string(path) + " is not a file";
        return false;
    }
    const uint64_t file_size = static_cast<uint64_t>(st.st_size);
    ElfW(Ehdr) eh{};
    // At most one header's worth: a file shorter than the header is read whole and reported below
    // as cut short, rather than failing the read.
    const size_t head = static_cast<size_t>(std::min<uint64_t>(file_size, sizeof eh));
    if (!read_at(f.fd, &eh, head, 0)) {
        why = std::string(path) + ": its header cannot be read";
        return false;
    }
    // The magic is compared only when at least its bytes were read, so a file of under four bytes
    // is called cut short, not foreign; an empty file reads zero bytes and lands there too.
    if (head >= SELFMAG && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
        why = std::string(path) + " is not a library (no ELF header)";
        return false;
    }
    if (head < sizeof eh) {
        why = std::string(path) + " is cut short: it has no whole ELF header";
        return false;
    }
    if (eh.e_ident[EI_CLASS] != own_class || eh.e_ident[EI_DATA] != own_data || eh.e_type != ET_DYN) {
        why = std::string(path) + " is not a shared library of this program's kind";
        return false;
    }

    // The program headers, and the file range of every loadable segment.
    if (eh.e_phnum == 0 || eh.e_phentsize != sizeof(ElfW(Phdr))) {
        why = std::string(path) + " has no program headers that can be read";
        return false;
    }
    const uint64_t ph_bytes = uint64_t(eh.e_phnum) * sizeof(ElfW(Phdr));
    if (!inside(eh.e_phoff, ph_bytes, file_size)) {
        why = cut_short(path, "its program headers", eh.e_phoff, ph_bytes, file_size);
        return false;
    }
    for (uint64_t i = 0; i < eh.e_phnum; ++i) {
        ElfW(Phdr) ph{};
        if (!read_at(f.fd, &ph, sizeof ph, eh.e_phoff + i * sizeof ph)) {
            why = std::string(path) + ": its program headers cannot be read";
            return false;
        }
        // Only loadable segments are mapped by the loader, so only their file ranges are checked
        // here.
        if (ph.p_type == PT_LOAD && !inside(ph.p_offset, ph.p_filesz, file_size)) {
            why = cut_short(path, "a loadable segment", ph.p_offset, ph.p_filesz, file_size);
            return false;
        }
    }

    // The section table and every section that has bytes in the file: a
    // file cut after its last segment loses these first.
    if (eh.e_shoff == 0)
        return true;
    if (eh.e_shentsize != sizeof(ElfW(Shdr))) {
        why = std::string(path) + " has a section table that cannot be read";
        return false;
    }
    // The first entry must lie in the file before it is read for the extended count below.
    if (!inside(eh.e_shoff, sizeof(ElfW(Shdr)), file_size)) {
        why = cut_short(path, "its section table", eh.e_shoff, sizeof(ElfW(Shdr)), file_size);
        return false;
    }
    // More than 0xff00 sections: the count is in the first entry.
    uint64_t sections = eh.e_shnum;
    if (sections == 0) {
        ElfW(Shdr) first{};
        if (!read_at(f.fd, &first, sizeof first, eh.e_shoff)) {
            why = std::string(path) + ": its section table cannot be read";
            return false;
        }
        sections = first.sh_size;
    }
    const uint64_t sh_bytes = sections * sizeof(ElfW(Shdr));
    // The first test keeps sections * sizeof(ElfW(Shdr)) from wrapping: a count larger than the
    // file could hold is refused before the multiplied range is relied on.
    if (sections > file_size / sizeof(ElfW(Shdr)) || !inside(eh.e_shoff, sh_bytes, file_size)) {
        why = cut_short(path, "its section table", eh.e_shoff, sh_bytes, file_size);
        return false;
    }
    // Entries are read 64 at a time, keeping the reads few without a buffer sized by the file.
    ElfW(Shdr) batch[64];
    for (uint64_t i = 0; i < sections;) {
        const uint64_t n = std::min<uint64_t>(sections - i, sizeof batch / sizeof batch[0]);
        if (!read_at(f.fd, batch, n * sizeof batch[0], eh.e_shoff + i * sizeof batch[0])) {
            why = std::string(path) + ": its section table cannot be read";
            return false;
        }
        for (uint64_t k = 0; k < n; ++k) {
            const ElfW(Shdr)& sh = batch[k];
            // NOBITS sections (zero-filled data) and the null entry take no bytes of the file, so
            // their offsets are not checked.
            if (sh.sh_type != SHT_NOBITS && sh.sh_type != SHT_NULL && !inside(sh.sh_offset, sh.sh_size, file_size)) {
                why = cut_short(path, "a section", sh.sh_offset, sh.sh_size, file_size);
                return false;
            }
        }
        i += n;
    }
    return true;
}

void* open_library_file(const std::string& path, std::string& why) {
    // A path with a separator: the loader takes the file itself, never a
    // namesake from its search path.
    const std::string open_path = path.find('/') == std::string::npos ? "./" + path : path;
    if (!library_file_whole(open_path.c_str(), why))
        return nullptr;
    // Clears any earlier message so the dlerror below describes this dlopen.
    dlerror();
    // RTLD_NOW binds every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
    // library's symbols from resolving libraries loaded later.
    void* library = dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        why = reason ? reason : open_path + " cannot be loaded";
    }
    return library;
}

}  // namespace plat
