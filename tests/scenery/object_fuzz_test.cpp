// Random and mutated beacon files and object lists. Each beacon text sits in
// a buffer of its exact size so that the address sanitizer sees any read
// past its end; object lists go through the land's file reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/text.h"
#include "scenery/blinker.h"
#include "scenery/land.h"
#include "scenery/object_list.h"
#include "tests/support/temp_dir.h"

namespace {

// Applies one to five random edits: overwrite a byte, truncate, insert one of the pieces, erase up
// to eight characters, or copy up to forty characters to another place. Truncation can empty the
// string.
std::string mutate(std::string s, std::mt19937& rng) {
    static const char* pieces[] = {" ", "\r\n", ",", "-", ".", "1E+30", "nan", "40", "-7", "99999999999",
                                   ".txt", "Float", "../", "\t", "0"};
    const int edits = 1 + static_cast<int>(rng() % 5);
    // The emptiness check stops the edits before any `rng() % s.size()` would divide by zero.
    for (int e = 0; e < edits && !s.empty(); ++e) {
        switch (rng() % 5) {
        case 0: s[rng() % s.size()] = static_cast<char>(rng()); break;
        case 1: s.resize(rng() % (s.size() + 1)); break;
        case 2: s.insert(rng() % s.size(), pieces[rng() % std::size(pieces)]); break;
        // `std::string::erase` clamps a count that runs past the end, so any count from 1 to 8 is
        // fine.
        case 3: s.erase(rng() % s.size(), 1 + rng() % 8); break;
        default: {
            // A line copied elsewhere.
            const size_t a = rng() % s.size(), b = rng() % s.size();
            // `substr` clamps at the end, so fewer than forty characters are copied near the tail.
            s.insert(b, s.substr(a, 40));
            break;
        }
        }
    }
    return s;
}

TEST(Fuzz, BeaconFiles) {
    std::mt19937 rng(4242);
    // One seed uses spaces and CRLF line ends. The other uses commas, tabs and LF, so both
    // separator styles get mutated.
    const std::string seeds[] = {
        " 3 \r\n 1  1 \r\n 1.5  0 \r\n 4  0 \r\n\r\n 2 \r\n 0  255  0  0 \r\n 3.141593  0  255  0 \r\n 1 \r\n"
        "tower  0 0 0  0 0 0  0 5.5 0  0 0 0\r\n",
        "2\n.5,1\n2.25\t0\n1\n1.5708, 0, 0, 255\n1\nFloatBuoy 1 2 3 4 5 6 7 8 9 10 11 12\n",
    };
    int accepted = 0;
    // The fixed seed 4242 makes every run see the same 5000 texts, alternating between the two
    // seeds.
    for (int k = 0; k < 5000; ++k) {
        const std::string s = mutate(seeds[k % 2], rng);
        std::vector<char> exact(s.begin(), s.end());
        beacon_def d;
        std::string error;
        if (parse_beacon_def(std::string_view(exact.data(), exact.size()), d, error)) {
            ++accepted;
            ASSERT_GE(d.step_count, 0);
            ASSERT_LE(d.step_count, beacon_def::max_steps);
            ASSERT_GE(d.sector_count, 0);
            ASSERT_LE(d.sector_count, beacon_def::max_sectors);
            blinker b;
            b.apply_def(d, nullptr, 1, 1, 1);
            for (float bearing = 0.0f; bearing < 6.3f; bearing += 0.7f)
                ASSERT_LT(b.row_for_bearing(bearing), blinker::capacity);
            for (int f = 0; f < 20; ++f)
                b.animate();
        } else {
            // Every refused text must come with an explanation.
            EXPECT_FALSE(error.empty());
        }
    }
    // At least a tenth of the texts must pass, so the checks above really run.
    EXPECT_GT(accepted, 500);
}

TEST(Fuzz, ObjectLists) {
    testing_support::temp_dir dir;
    dir.chdir_into();
    plat::copy_bounded(current_scenery, "F");
    auto l = std::make_unique<land>();
    l->deg_per_column = l->deg_per_row = 1.0f / 64.0f;
    l->land_size = 100.0f;
    std::mt19937 rng(777);
    const std::string top = "// list\r\nTree 1.5 0.5 10 0 1 1 1\r\nsub.txt 2 0.2 0 1.57 2 1 3\r\n"
                            "Road 1 0.3 5 2 0 0.5 1\r\nLightArray 1.2 0.1 3 8 4 5 6\r\n";
    const std::string sub = "Blink 0.01 0.02 1 0 1 1 1\r\nsub.txt 0.01 0 0 0 1 1 1\r\nSphere 0 0 0 0 9 9 9\r\n";
    // `sub.txt` lists itself. A depth of zero after each load shows the nesting unwound.
    for (int k = 0; k < 100; ++k) {
        log_clear();
        dir.write("scenery/F/objects.txt", mutate(top, rng));
        dir.write("scenery/F/sub.txt", mutate(sub, rng));
        // Clearing the marks each round lets them be counted against this round's records alone.
        std::fill(l->mark_grid.begin(), l->mark_grid.end(), 0);  // as the elevation loader does
        l->load_objects_list();
        ASSERT_GE(listed_object_count, 0);
        ASSERT_LE(listed_object_count, max_listed_objects);
        ASSERT_EQ(listed_object_depth, 0);
        for (int i = 0; i < listed_object_count; ++i)
            ASSERT_LT(std::strlen(listed_object_names[i]), static_cast<size_t>(listed_name_capacity));
        // Each mark stands for a kept record.
        long marks = 0;
        for (uint8_t m : l->mark_grid)
            marks += m;
        ASSERT_LE(marks, listed_object_count);
    }
    // Clearing the scenery name keeps later tests from searching folder `F`.
    current_scenery[0] = '\0';
}

}  // namespace
