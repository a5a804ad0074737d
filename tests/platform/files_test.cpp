#include <gtest/gtest.h>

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

TEST(Files, SafeNames) {
    for (const char* good : {"Demo", "My Cruise", "Isle-2", "# Last Cruise"})
        EXPECT_TRUE(plat::is_safe_name(good)) << good;
    for (const char* bad : {"", "..", "a/b", "a\\b", "..\\x", "x..y", "c:evil", "tab\tname"})
        EXPECT_FALSE(plat::is_safe_name(bad)) << bad;
    EXPECT_FALSE(plat::is_safe_name(std::string(65, 'a')));
}
