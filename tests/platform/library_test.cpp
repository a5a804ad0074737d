// A shared library's file is checked before the loader maps it: a copy cut
// short (in its headers, in a segment the loader maps, in its sections) is
// named with the reason and never loaded, where loading it would kill the
// program as the mapped bytes past the file's end are touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/library.h"
#include "plugins/animal/animal_motion.h"
#include "tests/support/elf_cut.h"
#include "tests/support/temp_dir.h"

using testing_support::temp_dir;

namespace {

std::string built_library() {
    std::string bytes;
    std::FILE* f = std::fopen(QX_ANIMAL_LIBRARY_PATH, "rb");
    if (!f)
        return bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

}  // namespace

TEST(Library, AWholeLibraryIsLoaded) {
    const std::string whole = built_library();
    ASSERT_FALSE(whole.empty()) << QX_ANIMAL_LIBRARY_PATH;
    temp_dir d;
    d.write("whole.so", whole);
    std::string why;
    EXPECT_TRUE(plat::library_file_whole(d.file("whole.so").c_str(), why)) << why;
    void* library = plat::open_library_file(d.file("whole.so"), why);
    ASSERT_NE(library, nullptr) << why;
    void* create = nullptr;
    EXPECT_TRUE(plat::find_symbol(library, QX_CREATE_ANIMAL_NAME, create));
    dlclose(library);
}

TEST(Library, ADamagedFileIsNamedAndNotLoaded) {
    const std::string whole = built_library();
    ASSERT_FALSE(whole.empty());
    const testing_support::elf_layout l = testing_support::layout_of(whole);
    ASSERT_GT(l.last_load_end, l.last_load_start);
    ASSERT_GT(l.section_table, l.last_load_end);  // the built library keeps its sections
    struct cut_case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const cut_case cases[] = {
        {"empty", "", "cut short"},
        {"within the ELF header", whole.substr(0, 20), "cut short"},
        {"within the program headers", whole.substr(0, l.program_headers_end - 10), "cut short"},
        {"within the last loadable segment",
         whole.substr(0, l.last_load_start + (l.last_load_end - l.last_load_start) / 2), "cut short"},
        {"after the segments, within the sections", whole.substr(0, l.last_load_end + 1), "cut short"},
        {"its last byte", whole.substr(0, whole.size() - 1), "cut short"},
        {"text", "this is not a library\n", "is not a library"},
    };
    temp_dir d;
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.what);
        d.write("cut.so", c.bytes);
        std::string why;
        EXPECT_FALSE(plat::library_file_whole(d.file("cut.so").c_str(), why));
        EXPECT_NE(why.find(d.file("cut.so")), std::string::npos) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        why.clear();
        EXPECT_EQ(plat::open_library_file(d.file("cut.so"), why), nullptr);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    std::string why;
    EXPECT_EQ(plat::open_library_file(d.file("missing.so"), why), nullptr);
    EXPECT_NE(why.find("missing.so"), std::string::npos) << why;
}
