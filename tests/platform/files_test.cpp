#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

using testing_support::temp_dir;

TEST(Files, ResolvesBackslashesAndCase) {
    temp_dir d;
    d.chdir_into();
    d.write("Boats/Demo/Boat.cfg", "x");
    EXPECT_EQ(plat::resolve_path("boats\\demo\\BOAT.CFG"), "Boats/Demo/Boat.cfg");
    EXPECT_TRUE(plat::file_exists("BOATS\\Demo\\boat.cfg"));
    EXPECT_TRUE(plat::directory_exists("boats\\DEMO"));
    // A missing tail keeps its spelling so that it can be created.
    EXPECT_EQ(plat::resolve_path("boats\\demo\\New.txt"), "Boats/Demo/New.txt");
    EXPECT_EQ(plat::resolve_path("nothing\\here.txt"), "nothing/here.txt");
    EXPECT_FALSE(plat::file_exists("boats\\demo"));
}

TEST(Files, WildcardTable) {
    struct { const char* pat; const char* name; bool match; } cases[] = {
        {"*.pt*", "# Last Cruise.pt0", true},
        {"*.pt*", "cruise.PT12", true},
        {"*.pt*", "cruise.def", false},
        {"# Last Cruise.pt*", "# Last Cruise.pt3", true},
        {"# Last Cruise.pt*", "My Cruise.pt3", false},
        {"blink*.def", "Blink01.DEF", true},
        {"p???.def", "p001.def", true},
        {"p???.def", "p01.def", false},
        {"*", "", true},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b", "xxaxxbxxc", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(plat::wildcard_match(c.pat, c.name), c.match) << c.pat << " / " << c.name;
}

TEST(Files, ListDirectoryFiltersDotsAndSorts) {
    temp_dir d;
    d.chdir_into();
    d.write("Scenery/b/scenery.cfg", "1");
    d.write("Scenery/A/scenery.cfg", "1");
    d.write("Scenery/readme.txt", "1");
    auto all = plat::list_directory("scenery\\*");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "A");
    EXPECT_TRUE(all[0].is_directory);
    EXPECT_EQ(all[2].name, "readme.txt");
    EXPECT_FALSE(all[2].is_directory);
    EXPECT_TRUE(plat::list_directory("missing\\*").empty());
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    temp_dir d;
    d.chdir_into();
    ASSERT_TRUE(plat::write_file_atomic("out.txt", "first"));
    ASSERT_TRUE(plat::write_file_atomic("OUT.TXT", "second"));  // same file, other case
    std::string s;
    ASSERT_TRUE(plat::read_file("out.txt", s));
    EXPECT_EQ(s, "second");
    EXPECT_FALSE(d.exists("out.txt.tmp"));
    EXPECT_FALSE(plat::write_file_atomic("no/such/folder/x.txt", "x"));
    EXPECT_FALSE(plat::read_file("missing.txt", s));
    EXPECT_TRUE(s.empty());
}

// Under the temporary name: a link to a file elsewhere, a leftover of a
// write that was cut off, a folder. The link is never written through, the
// leftover goes, the folder makes the write fail and stays.
TEST(Files, AtomicWriteNeverFollowsALinkUnderItsTemporaryName) {
    temp_dir d, outside;
    d.chdir_into();
    outside.write("precious.txt", "keep me\n");
    std::filesystem::create_symlink(outside.file("precious.txt"), "out.txt.tmp");
    ASSERT_TRUE(plat::write_file_atomic("out.txt", "new text"));
    EXPECT_EQ(outside.read("precious.txt"), "keep me\n");
    EXPECT_EQ(d.read("out.txt"), "new text");
    EXPECT_FALSE(std::filesystem::is_symlink("out.txt"));
    EXPECT_EQ(plat::kind_of("out.txt.tmp"), plat::path_kind::none);
    // A link in place of the file itself is replaced, not written through.
    std::filesystem::remove("out.txt");
    std::filesystem::create_symlink(outside.file("precious.txt"), "out.txt");
    ASSERT_TRUE(plat::write_file_atomic("out.txt", "newer"));
    EXPECT_EQ(outside.read("precious.txt"), "keep me\n");
    EXPECT_EQ(plat::kind_of("out.txt"), plat::path_kind::file);
    d.write("out.txt.tmp", "half a write");
    ASSERT_TRUE(plat::write_file_atomic("out.txt", "again"));
    EXPECT_EQ(d.read("out.txt"), "again");
    std::filesystem::create_directory("out.txt.tmp");
    EXPECT_FALSE(plat::write_file_atomic("out.txt", "blocked"));
    EXPECT_EQ(d.read("out.txt"), "again");
    EXPECT_EQ(plat::kind_of("out.txt.tmp"), plat::path_kind::folder);
    EXPECT_EQ(plat::kind_of("missing"), plat::path_kind::none);
}

// A lock on a folder is held by one process at a time: a second process
// waits for it, and gets it once the first lets go.
TEST(Files, AFolderLockIsHeldByOneProcessAtATime) {
    temp_dir d;
    int to_child[2], to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    auto lock = std::make_unique<plat::folder_lock>(d.path(), 0);
    ASSERT_TRUE(lock->held());
    const pid_t pid = fork();
    if (pid == 0) {
        char c = 0;
        // While the parent holds it: not had within 50 ms.
        const bool had_early = plat::folder_lock(d.path(), 50).held();
        c = had_early ? 1 : 0;
        if (write(to_parent[1], &c, 1) != 1 || read(to_child[0], &c, 1) != 1)
            _exit(3);
        // Let go by the parent: had within the wait.
        const bool had_late = plat::folder_lock(d.path(), 60000).held();
        _exit(had_late ? 0 : 2);
    }
    char early = 1;
    ASSERT_EQ(read(to_parent[0], &early, 1), 1);
    EXPECT_EQ(early, 0);
    lock.reset();
    const char go = 1;
    ASSERT_EQ(write(to_child[1], &go, 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Files, SafeNames) {
    for (const char* good : {"Demo", "My Cruise", "Isle-2", "# Last Cruise"})
        EXPECT_TRUE(plat::is_safe_name(good)) << good;
    for (const char* bad : {"", "..", "a/b", "a\\b", "..\\x", "x..y", "c:evil", "tab\tname"})
        EXPECT_FALSE(plat::is_safe_name(bad)) << bad;
    EXPECT_FALSE(plat::is_safe_name(std::string(65, 'a')));
}
