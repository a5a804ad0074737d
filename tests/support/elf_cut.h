#pragma once
// Where to cut a shared library's file so that it is damaged the way a
// copy cut short is: read from its ELF headers.
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace testing_support {

// The parts of a library's file, as byte offsets (0 when the file is not
// an ELF file of this machine's class).
struct elf_layout {
    uint64_t program_headers_end = 0;  // the end of its program headers
    uint64_t last_load_start = 0;      // its last loadable segment in the file
    uint64_t last_load_end = 0;
    uint64_t section_table = 0;        // the section table (0: none)
};

inline elf_layout layout_of(const std::string& file) {
    elf_layout l;
    ElfW(Ehdr) eh;
    if (file.size() < sizeof eh)
        return l;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_phentsize != sizeof(ElfW(Phdr)))
        return l;
    l.program_headers_end = eh.e_phoff + uint64_t(eh.e_phnum) * sizeof(ElfW(Phdr));
    if (l.program_headers_end > file.size())
        return elf_layout{};
    for (uint64_t i = 0; i < eh.e_phnum; ++i) {
        ElfW(Phdr) ph;
        std::memcpy(&ph, file.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type == PT_LOAD && ph.p_filesz > 0 && ph.p_offset + ph.p_filesz > l.last_load_end) {
            l.last_load_start = ph.p_offset;
            l.last_load_end = ph.p_offset + ph.p_filesz;
        }
    }
    l.section_table = eh.e_shoff;
    return l;
}

}  // namespace testing_support
