// A cruise's files on disk: the track files named from the cruise's whole
// name, the staged set and its list, what a save does with what stands in
// its way (leftovers, folders, planted links) and two copies of the program
// saving into one folder at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log.h"
#include "scene/cruise_file.h"
#include "scene/cruise_save.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::temp_dir;

// The text of a cruise that lists an own boat and others - boats - 1
// boats, marked with a word in its description.
std::string cruise_text(int boats, const std::string& mark) {
    cruise_file c;
    c.scenery = "Isle";
    c.centre_column = 512;
    c.centre_row = 440;
    if (boats > 0) {
        c.own_boat = "Demo";
        c.states.push_back({0, 0.0f, 0});
    }
    for (int k = 1; k < boats; ++k) {
        c.boats.push_back({"Launch", 1.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0});
        c.states.push_back({0, 0.0f, 0});
    }
    c.description = mark;
    std::string text, error;
    EXPECT_TRUE(format_cruise(c, text, error)) << error;
    return text;
}

// The track texts of a save marked mark: its mark in each.
std::vector<std::string> tracks_of(const std::string& mark, int boats) {
    std::vector<std::string> t;
    for (int k = 0; k < boats; ++k)
        t.push_back("1\n" + std::to_string(k) + ".5   " + std::to_string(mark.size()) + "\n" + "# " + mark + "\n");
    return t;
}

bool logged(const char* part) { return std::strstr(log_text, part) != nullptr; }

// The names of the folder (the test's report).
std::string listing() {
    std::string out;
    for (const auto& e : fs::directory_iterator("."))
        out += e.path().filename().string() + (fs::is_symlink(e.symlink_status()) ? "@ " : " ");
    return out;
}

// What the folder holds of a cruise, as a load reads it: whole when its
// text is one of the saves and each track is that save's.
struct whole_cruise {
    std::string mark;  // the save it is, "" when none
    bool whole = false;
};

whole_cruise read_back(const std::string& path, const std::vector<std::pair<std::string, int>>& saves) {
    cruise_read r;
    if (!read_cruise_files(path, r))
        return {};
    for (const auto& [mark, boats] : saves) {
        if (r.text != cruise_text(boats, mark))
            continue;
        whole_cruise w{mark, r.tracks.size() == static_cast<size_t>(boats)};
        const std::vector<std::string> want = tracks_of(mark, boats);
        for (size_t k = 0; w.whole && k < want.size(); ++k)
            w.whole = r.tracks[k] && *r.tracks[k] == want[k];
        // Tracks past the cruise's own are gone.
        for (int k = boats; w.whole && k < cruise_max_states; ++k)
            w.whole = !fs::exists(cruise_track_file(cruise_track_base(path), k));
        return w;
    }
    return {};
}

class CruiseSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.chdir_into();
        log_clear();
    }
    temp_dir dir_;
};

// "trip.1" and "trip.2" keep a track set each: saving one leaves the other
// whole.
TEST_F(CruiseSave, CruisesWhoseNamesDifferAfterADotKeepTheirOwnTracks) {
    ASSERT_TRUE(save_cruise_files("trip.1.def", cruise_text(3, "one"), tracks_of("one", 3)));
    ASSERT_TRUE(save_cruise_files("trip.2.def", cruise_text(2, "two"), tracks_of("two", 2)));
    EXPECT_TRUE(dir_.exists("trip.1.pt2"));
    EXPECT_FALSE(dir_.exists("trip.pt0"));
    const whole_cruise one = read_back("trip.1.def", {{"one", 3}});
    const whole_cruise two = read_back("trip.2.def", {{"two", 2}});
    EXPECT_TRUE(one.whole) << listing();
    EXPECT_TRUE(two.whole) << listing();
    // Saved again with fewer boats: its own third track goes, the other
    // cruise keeps all of its.
    ASSERT_TRUE(save_cruise_files("trip.1.def", cruise_text(1, "one"), tracks_of("one", 1)));
    EXPECT_FALSE(dir_.exists("trip.1.pt1"));
    EXPECT_TRUE(read_back("trip.1.def", {{"one", 1}}).whole);
    EXPECT_TRUE(read_back("trip.2.def", {{"two", 2}}).whole) << listing();
}

// A cruise stored by an earlier version has its tracks under the name cut
// at the first dot: they are read while it has none of its own, and a save
// under its name gives it its own.
TEST_F(CruiseSave, AStoredCruiseReadsTheTracksOfTheEarlierNamingUntilItHasItsOwn) {
    dir_.write("trip.1.def", cruise_text(2, "stored"));
    dir_.write("trip.pt0", "old 0\n");
    dir_.write("trip.pt1", "old 1\n");
    cruise_read r;
    ASSERT_TRUE(read_cruise_files("trip.1.def", r));
    EXPECT_TRUE(r.legacy_tracks);
    ASSERT_EQ(r.tracks.size(), 2u);
    EXPECT_EQ(r.tracks[0], "old 0\n");
    EXPECT_EQ(r.tracks[1], "old 1\n");
    EXPECT_TRUE(logged("its tracks are read from trip.pt<n>")) << log_text;
    // "# Last Cruise.def" has one dot: the two namings are one.
    dir_.write("# Last Cruise.def", cruise_text(1, "last"));
    dir_.write("# Last Cruise.pt0", "last 0\n");
    ASSERT_TRUE(read_cruise_files("# Last Cruise.def", r));
    EXPECT_FALSE(r.legacy_tracks);
    EXPECT_EQ(r.tracks[0], "last 0\n");

    ASSERT_TRUE(save_cruise_files("trip.1.def", cruise_text(2, "new"), tracks_of("new", 2)));
    ASSERT_TRUE(read_cruise_files("trip.1.def", r));
    EXPECT_FALSE(r.legacy_tracks);
    EXPECT_EQ(r.tracks[0], tracks_of("new", 2)[0]);
    // The earlier tracks are left to whichever cruise still reads them.
    EXPECT_EQ(dir_.read("trip.pt0"), "old 0\n");
}

// Every temporary name of a save holds a link to a file outside: the save
// writes its cruise whole and the file outside keeps its text.
TEST_F(CruiseSave, LinksUnderEveryTemporaryNameLeaveTheirTargetUntouched) {
    temp_dir outside;
    const std::string target = outside.file("precious.txt");
    outside.write("precious.txt", "keep me\n");
    const std::string path = "# Last Cruise.def", base = "# Last Cruise";
    std::vector<std::string> names = {path + ".new", path + ".new.tmp", path + ".set", path + ".set.tmp"};
    for (int k = 0; k < cruise_max_states; ++k) {
        const std::string track = cruise_track_file(base, k);
        names.push_back(track + ".new");
        names.push_back(track + ".new.tmp");
    }
    for (const std::string& n : names)
        fs::create_symlink(target, n);
    ASSERT_TRUE(save_cruise_files(path, cruise_text(3, "save"), tracks_of("save", 3))) << log_text;
    EXPECT_EQ(outside.read("precious.txt"), "keep me\n");
    EXPECT_TRUE(read_back(path, {{"save", 3}}).whole) << listing();
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(fs::is_symlink(cruise_track_file(base, k))) << k;
    // The links that stood where a staged cruise or list would be were set
    // aside (and said so); no link is followed by a second save either.
    EXPECT_TRUE(logged("was in the way of the save of # Last Cruise.def")) << log_text;
    for (const std::string& n : names)
        if (!fs::is_symlink(n))
            fs::create_symlink(target, n);
    ASSERT_TRUE(save_cruise_files(path, cruise_text(2, "again"), tracks_of("again", 2)));
    EXPECT_EQ(outside.read("precious.txt"), "keep me\n");
    EXPECT_TRUE(read_back(path, {{"again", 2}}).whole) << listing();
}

// A staged cruise without the list of its set (a save of an earlier version
// cut off, or a file put there) is never promoted: the cruise in place
// keeps its tracks, the staged file is set aside.
TEST_F(CruiseSave, AStagedCruiseWithoutItsListIsSetAsideNotPromoted) {
    ASSERT_TRUE(save_cruise_files("Mine.def", cruise_text(2, "mine"), tracks_of("mine", 2)));
    ASSERT_TRUE(save_cruise_files("Other.def", cruise_text(2, "other"), tracks_of("other", 2)));
    dir_.write("Mine.def.new", cruise_text(2, "stray"));
    ASSERT_TRUE(finish_cruise_save("Mine.def"));
    EXPECT_TRUE(read_back("Mine.def", {{"mine", 2}}).whole) << listing();
    EXPECT_FALSE(dir_.exists("Mine.def.new"));
    EXPECT_EQ(dir_.read("Mine.def.new.aside"), cruise_text(2, "stray"));
    EXPECT_TRUE(logged("Mine.def.new was in the way of the save of Mine.def; it is kept as Mine.def.new.aside"))
        << log_text;
    // A second stray takes the first one's place: one is kept, the newest.
    dir_.write("Mine.def.new", "x\n");
    cruise_read r;
    ASSERT_TRUE(read_cruise_files("Mine.def", r));
    EXPECT_EQ(r.text, cruise_text(2, "mine"));
    EXPECT_FALSE(dir_.exists("Mine.def.new.aside2"));
    EXPECT_EQ(dir_.read("Mine.def.new.aside"), "x\n");
    // The cruise saved whole: what stood for a save of it goes.
    ASSERT_TRUE(save_cruise_files("Mine.def", cruise_text(1, "saved"), tracks_of("saved", 1)));
    EXPECT_FALSE(dir_.exists("Mine.def.new.aside")) << listing();
    EXPECT_TRUE(logged("Mine.def.new.aside is removed: Mine.def is saved whole")) << log_text;
}

// The files set aside in the folder.
int set_aside_files() {
    int n = 0;
    for (const auto& e : fs::directory_iterator("."))
        n += e.path().filename().string().find(".aside") != std::string::npos;
    return n;
}

// Saves cut between the staged cruise and its list, 105 times, with loads
// between them: every next save goes through, the folder never holds more
// than one set-aside file, and a whole save leaves none.
TEST_F(CruiseSave, SavesCutBeforeTheirListKeepAtMostOneFileAside) {
    ASSERT_TRUE(save_cruise_files("Mine.def", cruise_text(2, "mine"), tracks_of("mine", 2)));
    for (int k = 0; k < 105; ++k) {
        SCOPED_TRACE(k);
        const std::string mark = "cut " + std::to_string(k);
        cruise_save_stop = [](const std::string& step) { return step == "write Mine.def.set"; };
        EXPECT_FALSE(save_cruise_files("Mine.def", cruise_text(3, mark), tracks_of(mark, 3)));
        cruise_save_stop = nullptr;
        ASSERT_TRUE(dir_.exists("Mine.def.new"));
        ASSERT_FALSE(dir_.exists("Mine.def.set"));
        if (k % 2 == 1) {
            // A load sets the staged cruise aside; the cruise is the whole
            // one it was.
            EXPECT_TRUE(read_back("Mine.def", {{"mine", 2}}).whole) << listing();
            EXPECT_FALSE(dir_.exists("Mine.def.new"));
        }
        EXPECT_LE(set_aside_files(), 1) << listing();
    }
    EXPECT_EQ(dir_.read("Mine.def.new.aside"), cruise_text(3, "cut 103")) << listing();
    for (int k = 0; k < 3; ++k) {
        const std::string mark = "later " + std::to_string(k);
        ASSERT_TRUE(save_cruise_files("Mine.def", cruise_text(2, mark), tracks_of(mark, 2))) << log_text;
        EXPECT_TRUE(read_back("Mine.def", {{mark, 2}}).whole) << listing();
        EXPECT_EQ(set_aside_files(), 0) << listing();
    }

    // A folder of an earlier version's piles: 99 set-aside files and a
    // staged cruise. The save goes through and clears them all; a folder
    // under a set-aside name stays.
    for (int n = 1; n < 100; ++n)
        dir_.write("Mine.def.new.aside" + (n > 1 ? std::to_string(n) : std::string()), "old\n");
    dir_.write("Mine.def.set.aside", "old\n");
    dir_.write("Mine.def.new", cruise_text(1, "stray"));
    ASSERT_TRUE(save_cruise_files("Mine.def", cruise_text(2, "pile"), tracks_of("pile", 2))) << log_text;
    EXPECT_TRUE(read_back("Mine.def", {{"pile", 2}}).whole) << listing();
    EXPECT_EQ(set_aside_files(), 0) << listing();
    fs::create_directories("Mine.def.new.aside/kept");
    dir_.write("Mine.def.new", cruise_text(1, "stray"));
    cruise_read r;
    ASSERT_TRUE(read_cruise_files("Mine.def", r));
    EXPECT_EQ(dir_.read("Mine.def.new.aside2"), cruise_text(1, "stray")) << listing();
    ASSERT_TRUE(save_cruise_files("Mine.def", cruise_text(2, "end"), tracks_of("end", 2))) << log_text;
    EXPECT_TRUE(fs::is_directory("Mine.def.new.aside/kept")) << listing();
    EXPECT_FALSE(dir_.exists("Mine.def.new.aside2")) << listing();
}

// A list whose files are not all there (a track removed, a track of
// another text) is no whole set: nothing of it is promoted.
TEST_F(CruiseSave, AListedSetThatIsNotWholeIsNotPromoted) {
    ASSERT_TRUE(save_cruise_files("Mine.def", cruise_text(2, "mine"), tracks_of("mine", 2)));
    for (int broken = 0; broken < 2; ++broken) {
        SCOPED_TRACE(broken);
        // A save stopped right after its list: the set is staged and listed.
        cruise_save_stop = [](const std::string& step) { return step.starts_with("rename "); };
        EXPECT_FALSE(save_cruise_files("Mine.def", cruise_text(2, "new"), tracks_of("new", 2)));
        cruise_save_stop = nullptr;
        ASSERT_TRUE(dir_.exists("Mine.def.set"));
        if (broken == 0)
            fs::remove("Mine.pt1.new");
        else
            dir_.write("Mine.pt1.new", "1\n9   9\n");
        log_clear();
        ASSERT_TRUE(finish_cruise_save("Mine.def"));
        EXPECT_TRUE(logged("A cut-off save of Mine.def is not whole")) << log_text;
        EXPECT_TRUE(read_back("Mine.def", {{"mine", 2}}).whole) << listing();
        EXPECT_FALSE(dir_.exists("Mine.def.set"));
        EXPECT_FALSE(dir_.exists("Mine.pt0.new"));
        EXPECT_FALSE(dir_.exists("Mine.pt1.new"));
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().filename().string().find(".aside") != std::string::npos)
                fs::remove(e.path());
    }
}

// Folders under the save's own names (a staged cruise, a staged track, a
// temporary name) are set aside and the save goes on; a folder under the
// cruise's own name is the user's: that save fails and leaves it.
TEST_F(CruiseSave, FoldersInTheWayAreSetAsideAndTheSaveGoesOn) {
    const std::string path = "# Last Cruise.def";
    ASSERT_TRUE(save_cruise_files(path, cruise_text(2, "old"), tracks_of("old", 2)));
    for (const char* folder : {"# Last Cruise.def.new", "# Last Cruise.pt1.new", "# Last Cruise.def.set.tmp"}) {
        SCOPED_TRACE(folder);
        fs::create_directories(std::string(folder) + "/in the way");
        log_clear();
        ASSERT_TRUE(save_cruise_files(path, cruise_text(2, folder), tracks_of(folder, 2))) << log_text;
        EXPECT_TRUE(read_back(path, {{folder, 2}}).whole) << listing();
        EXPECT_TRUE(fs::is_directory(std::string(folder) + ".aside/in the way")) << listing();
        EXPECT_TRUE(logged("was in the way of the save")) << log_text;
        // And every later save goes through as well.
        ASSERT_TRUE(save_cruise_files(path, cruise_text(1, "later"), tracks_of("later", 1)));
        EXPECT_TRUE(read_back(path, {{"later", 1}}).whole) << listing();
    }
    fs::create_directories("Dir.def/mine");
    EXPECT_FALSE(save_cruise_files("Dir.def", cruise_text(1, "x"), tracks_of("x", 1)));
    EXPECT_TRUE(fs::is_directory("Dir.def/mine"));
    EXPECT_FALSE(dir_.exists("Dir.pt0"));
    EXPECT_FALSE(dir_.exists("Dir.def.new"));
}

// A write that fails part way (the disk fills: the file size limit stands
// in for it) keeps the old cruise with its tracks and leaves no staged file.
TEST_F(CruiseSave, AWriteThatFailsKeepsTheOldCruise) {
    const std::string path = "# Last Cruise.def";
    ASSERT_TRUE(save_cruise_files(path, cruise_text(2, "old"), tracks_of("old", 2)));
    std::vector<std::string> big = tracks_of("new", 2);
    big[1] = std::string(64 * 1024, '9');
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = save_cruise_files(path, cruise_text(2, "new"), big);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(logged("Failed to write # Last Cruise.pt1.new")) << log_text;
    EXPECT_TRUE(read_back(path, {{"old", 2}}).whole) << listing();
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path();
}

// The list of a staged set reads back only as written.
TEST(CruiseSetList, OnlyAListAsWrittenIsRead) {
    cruise_set_list list{cruise_stamp("cruise text"), {cruise_stamp("track 0"), cruise_stamp("")}};
    const std::string text = format_cruise_set_list(list);
    cruise_set_list back;
    ASSERT_TRUE(parse_cruise_set_list(text, back));
    EXPECT_EQ(back.cruise, list.cruise);
    EXPECT_EQ(back.tracks, list.tracks);
    EXPECT_EQ(cruise_stamp(""), "0 cbf29ce484222325");
    std::string many = "qx cruise set 1\ncruise " + cruise_stamp("c") + "\ntracks 26\n";
    for (int k = 0; k < 26; ++k)
        many += cruise_stamp("t") + "\n";
    const std::string bad[] = {
        "",
        text.substr(0, text.size() - 1),                          // the last line end cut
        "qx cruise set 2" + text.substr(15),                      // another heading
        text + cruise_stamp("x") + "\n",                          // more tracks than counted
        "qx cruise set 1\ncruise " + cruise_stamp("c") + "\ntracks 1\n",  // fewer
        "qx cruise set 1\ncruise 5 xyz\ntracks 0\n",             // no hash
        "qx cruise set 1\ncruise -5 cbf29ce484222325\ntracks 0\n",
        "qx cruise set 1\ncruise " + cruise_stamp("c") + "\ntracks -1\n",
        many,
    };
    for (const std::string& b : bad)
        EXPECT_FALSE(parse_cruise_set_list(b, back)) << b;
}

// Two copies of the program end at once in one folder, 200 times: each
// round leaves one whole cruise (one copy's text with that copy's tracks).
// The two copies are two processes started once, each saving when the test
// says go, both at the same moment.
TEST_F(CruiseSave, TwoProcessesSavingAtOnceLeaveAWholeCruiseEveryRound) {
    // In memory where the machine has a memory file system: the rounds wait
    // on each other, not on the disk's syncs.
    std::string folder = "/dev/shm/qx-cruise-XXXXXX";
    if (mkdtemp(folder.data()))
        fs::current_path(folder);
    else
        folder.clear();
    struct remove_after {
        std::string folder;
        ~remove_after() {
            if (folder.empty())
                return;
            std::error_code ec;
            fs::current_path(fs::temp_directory_path(), ec);
            fs::remove_all(folder, ec);
        }
    } cleanup{folder};
    const std::string path = "# Last Cruise.def";
    const std::vector<std::pair<std::string, int>> saves = {{"first", 3}, {"second", 2}};
    int go[2][2], done[2][2];
    pid_t pids[2];
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(pipe(go[p]), 0);
        ASSERT_EQ(pipe(done[p]), 0);
        pids[p] = fork();
        if (pids[p] == 0) {
            const auto& [mark, boats] = saves[static_cast<size_t>(p)];
            char c = 0;
            while (read(go[p][0], &c, 1) == 1 && c == 1) {
                const char ok = save_cruise_files(path, cruise_text(boats, mark), tracks_of(mark, boats)) ? 1 : 0;
                if (write(done[p][1], &ok, 1) != 1)
                    break;
            }
            _exit(0);
        }
    }
    int rounds_ok = 0;
    std::string failures;
    for (int round = 0; round < 200; ++round) {
        const char start = 1;
        for (int p = 0; p < 2; ++p)
            ASSERT_EQ(write(go[p][1], &start, 1), 1);
        bool both_saved = true;
        for (int p = 0; p < 2; ++p) {
            char ok = 0;
            both_saved = read(done[p][0], &ok, 1) == 1 && ok == 1 && both_saved;
        }
        const whole_cruise w = read_back(path, saves);
        if (both_saved && w.whole)
            ++rounds_ok;
        else if (failures.size() < 2000)
            failures += "round " + std::to_string(round) + ": saved " + std::to_string(both_saved) + ", cruise \"" +
                        w.mark + "\" whole " + std::to_string(w.whole) + ": " + listing() + "\n";
    }
    for (int p = 0; p < 2; ++p) {
        const char stop = 0;
        EXPECT_EQ(write(go[p][1], &stop, 1), 1);
        int status = 0;
        waitpid(pids[p], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(rounds_ok, 200) << failures;
}

}  // namespace
