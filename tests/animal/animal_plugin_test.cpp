// The animal plug-in, driven the way the simulator drives it: a copy of the
// built library loaded with dlopen, its entry points bound by name, records
// created, updated and deleted through them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "plugins/animal/animal_motion.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr float pi = 3.14159265358979f;

// The first outputs of the C-runtime generator from its unseeded state.
constexpr int first_draws[] = {41, 18467, 6334, 26500, 19169};
constexpr int second_draws[] = {15724, 11478, 29358, 26962, 24464};

// One loaded copy of the plug-in, from its own file so that it has its own
// generator whatever else the process has loaded.
class loaded_plugin {
public:
    loaded_plugin(const testing_support::temp_dir& dir, const std::string& name) {
        const std::string path = dir.file(name);
        std::error_code ec;
        fs::copy_file(QX_ANIMAL_LIBRARY_PATH, path, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return;
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            return;
        create = reinterpret_cast<create_animal_fn>(dlsym(handle_, QX_CREATE_ANIMAL_NAME));
        update = reinterpret_cast<update_animal_fn>(dlsym(handle_, QX_UPDATE_ANIMAL_NAME));
        destroy = reinterpret_cast<delete_animal_fn>(dlsym(handle_, QX_DELETE_ANIMAL_NAME));
    }
    ~loaded_plugin() {
        if (handle_)
            dlclose(handle_);
    }
    loaded_plugin(const loaded_plugin&) = delete;
    loaded_plugin& operator=(const loaded_plugin&) = delete;

    bool ok() const { return handle_ && create && update && destroy; }

    create_animal_fn create = nullptr;
    update_animal_fn update = nullptr;
    delete_animal_fn destroy = nullptr;

private:
    void* handle_ = nullptr;
};

// A record slot that hands its record back to the plug-in at the end.
struct record_slot {
    explicit record_slot(const loaded_plugin& p) : plugin(p) {}
    ~record_slot() {
        if (record)
            plugin.destroy(&record);
    }
    record_slot(const record_slot&) = delete;
    record_slot& operator=(const record_slot&) = delete;

    const loaded_plugin& plugin;
    animal_motion* record = nullptr;
};

struct start_values {
    float x, y, z, heading, frame;
};

start_values expected_start(const int (&draws)[5]) {
    auto r = [](int v) { return static_cast<float>(v) / 32767.0f; };
    return {(1.0f - 2.0f * r(draws[0])) * 500.0f, r(draws[1]) * 100.0f,
            (1.0f - 2.0f * r(draws[2])) * 500.0f, (1.0f - 2.0f * r(draws[3])) * pi,
            r(draws[4]) * 40.0f};
}

void expect_start_values(const animal_motion& m, const start_values& e) {
    EXPECT_NEAR(m.position_x, e.x, 1e-3);
    EXPECT_NEAR(m.position_y, e.y, 1e-3);
    EXPECT_NEAR(m.position_z, e.z, 1e-3);
    EXPECT_NEAR(m.heading, e.heading, 1e-5);
    EXPECT_NEAR(m.animation_frame, e.frame, 1e-4);
}

std::vector<unsigned char> host_inputs(const animal_motion& m) {
    const auto* p = reinterpret_cast<const unsigned char*>(&m);
    return std::vector<unsigned char>(p, p + offsetof(animal_motion, position_x));
}

class AnimalPlugin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin.ok()) << dlerror(); }

    // A fresh record with the given home and reference height, in the
    // climb after one update of zero length.
    animal_motion& climbing(record_slot& slot, float home_y, float reference) {
        plugin.create(&slot.record);
        EXPECT_NE(slot.record, nullptr);
        animal_motion& m = *slot.record;
        m.home_y = home_y;
        m.reference_height = reference;
        m.time_step = 0.0f;
        plugin.update(&m);
        EXPECT_EQ(m.state, animal_climb);
        return m;
    }

    // A fresh record in the glide, high above the limit.
    animal_motion& gliding(record_slot& slot) {
        animal_motion& m = climbing(slot, 0.0f, 0.0f);
        m.position_y = 1000.0f;
        plugin.update(&m);
        plugin.update(&m);
        EXPECT_EQ(m.state, animal_glide);
        return m;
    }

    testing_support::temp_dir dir;
    loaded_plugin plugin{dir, QX_ANIMAL_LIBRARY_FILE};
};

TEST(AnimalPluginFile, IsNamedOnceAndPlacedInTheAnimalFolder) {
    EXPECT_EQ(fs::path(QX_ANIMAL_LIBRARY_PATH).filename(), QX_ANIMAL_LIBRARY_FILE);
    EXPECT_EQ(fs::path(QX_ANIMAL_RUNTIME_COPY).filename(), QX_ANIMAL_LIBRARY_FILE);
    EXPECT_EQ(fs::path(QX_ANIMAL_RUNTIME_COPY).parent_path().parent_path().filename(), "animals");
    ASSERT_TRUE(fs::exists(QX_ANIMAL_RUNTIME_COPY));
    EXPECT_EQ(fs::file_size(QX_ANIMAL_RUNTIME_COPY), fs::file_size(QX_ANIMAL_LIBRARY_PATH));
}

TEST_F(AnimalPlugin, ExportsExactlyTheThreeEntryPointsUndecorated) {
    // The copy under test resolves them from its own handle; mangled C++
    // names must not be there.
    void* h = dlopen(dir.file(QX_ANIMAL_LIBRARY_FILE).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    for (const char* name : {"create_animal", "update_animal", "delete_animal"})
        EXPECT_NE(dlsym(h, name), nullptr) << name;
    EXPECT_EQ(dlsym(h, "_Z13create_animalPP13animal_motion"), nullptr);
    dlclose(h);

    // The dynamic symbol table defines no other function of ours.
    const std::string cmd = std::string("nm -D --defined-only '") + QX_ANIMAL_LIBRARY_PATH + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> functions;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char type = 0;
        char name[400] = {};
        char address[64] = {};
        if (std::sscanf(line, "%63s %c %399s", address, &type, name) == 3 && (type == 'T' || type == 'W'))
            functions.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << "nm failed";
    std::set<std::string> ours;
    for (const auto& f : functions)
        if (f.rfind("_init", 0) != 0 && f.rfind("_fini", 0) != 0)
            ours.insert(f);
    EXPECT_EQ(ours, (std::set<std::string>{"create_animal", "delete_animal", "update_animal"}));
}

TEST_F(AnimalPlugin, CreateDrawsTheStartValuesInOrderAndZeroesTheRest) {
    record_slot first(plugin), second(plugin);
    plugin.create(&first.record);
    plugin.create(&second.record);
    ASSERT_NE(first.record, nullptr);
    ASSERT_NE(second.record, nullptr);
    expect_start_values(*first.record, expected_start(first_draws));
    expect_start_values(*second.record, expected_start(second_draws));

    const animal_motion& m = *first.record;
    EXPECT_FLOAT_EQ(m.circle_offset, pi / 2.0f);
    EXPECT_EQ(m.state, animal_start_climb);
    // Apart from the drawn values and the circle offset, every byte is zero.
    animal_motion rest = m;
    rest.position_x = rest.position_y = rest.position_z = 0.0f;
    rest.heading = rest.animation_frame = rest.circle_offset = 0.0f;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&rest);
    for (size_t i = 0; i < sizeof rest; ++i)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_F(AnimalPlugin, CreateOnAFilledSlotKeepsTheRecordAndDrawsNothing) {
    record_slot held(plugin), next(plugin);
    plugin.create(&held.record);
    ASSERT_NE(held.record, nullptr);
    animal_motion* before = held.record;
    held.record->position_x = 12.5f;
    const animal_motion snapshot = *held.record;

    plugin.create(&held.record);
    EXPECT_EQ(held.record, before);
    EXPECT_EQ(std::memcmp(held.record, &snapshot, sizeof snapshot), 0);

    // The generator did not advance: the next record gets the second draws.
    plugin.create(&next.record);
    ASSERT_NE(next.record, nullptr);
    expect_start_values(*next.record, expected_start(second_draws));
}

TEST_F(AnimalPlugin, DeleteFreesAndClearsTheSlotAndNullPointersAreIgnored) {
    animal_motion* slot = nullptr;
    plugin.create(&slot);
    ASSERT_NE(slot, nullptr);
    plugin.destroy(&slot);
    EXPECT_EQ(slot, nullptr);
    plugin.destroy(&slot);  // an empty slot: nothing to free
    EXPECT_EQ(slot, nullptr);

    plugin.destroy(nullptr);
    plugin.update(nullptr);
    plugin.create(nullptr);
    // The ignored create drew nothing.
    record_slot after(plugin);
    plugin.create(&after.record);
    ASSERT_NE(after.record, nullptr);
    expect_start_values(*after.record, expected_start(second_draws));
}

TEST(AnimalPluginCopies, SeparatelyLoadedCopiesStartAlike) {
    testing_support::temp_dir dir;
    loaded_plugin a(dir, "first_copy.so");
    loaded_plugin b(dir, "second_copy.so");
    ASSERT_TRUE(a.ok() && b.ok()) << dlerror();
    ASSERT_NE(a.create, b.create);

    record_slot a1(a), a2(a), b1(b);
    a.create(&a1.record);
    a.create(&a2.record);
    b.create(&b1.record);
    ASSERT_TRUE(a1.record && a2.record && b1.record);
    EXPECT_EQ(std::memcmp(a1.record, b1.record, sizeof(animal_motion)), 0);
    EXPECT_NE(std::memcmp(a1.record, a2.record, sizeof(animal_motion)), 0);
    expect_start_values(*b1.record, expected_start(first_draws));
}

TEST_F(AnimalPlugin, ZeroTimeStepStillRunsTheStateChanges) {
    record_slot slot(plugin);
    plugin.create(&slot.record);
    ASSERT_NE(slot.record, nullptr);
    animal_motion& m = *slot.record;
    m.home_y = 20.0f;  // limit 30: the glide ends below 30, the climb above 130
    m.reference_height = 0.0f;
    m.time_step = 0.0f;
    m.position_y = 50.0f;
    const float x = m.position_x, z = m.position_z, heading = m.heading, frame = m.animation_frame;
    auto unmoved = [&] {
        EXPECT_EQ(m.position_x, x);
        EXPECT_EQ(m.position_z, z);
        EXPECT_EQ(m.heading, heading);
        EXPECT_EQ(m.animation_frame, frame);
    };

    plugin.update(&m);
    EXPECT_EQ(m.state, animal_climb);
    EXPECT_EQ(m.forward_speed, 10.0f);
    EXPECT_EQ(m.climb_rate, 20.0f);
    EXPECT_EQ(m.frame_rate, 150.0f);
    EXPECT_EQ(m.pitch, -0.5f);
    EXPECT_EQ(m.position_y, 50.0f);
    unmoved();

    plugin.update(&m);
    EXPECT_EQ(m.state, animal_climb);
    m.position_y = 131.0f;
    plugin.update(&m);
    EXPECT_EQ(m.state, animal_start_glide);

    plugin.update(&m);
    EXPECT_EQ(m.state, animal_glide);
    EXPECT_EQ(m.pitch, 0.0f);
    EXPECT_EQ(m.forward_speed, 50.0f);
    EXPECT_EQ(m.climb_rate, -10.0f);
    EXPECT_EQ(m.frame_rate, 50.0f);

    plugin.update(&m);
    EXPECT_EQ(m.state, animal_glide);
    m.position_y = 29.0f;
    plugin.update(&m);
    EXPECT_EQ(m.state, animal_start_climb);
    EXPECT_EQ(m.position_y, 29.0f);
    unmoved();
}

TEST_F(AnimalPlugin, AltitudeSwitchesAreStrictAgainstTheHigherLimit) {
    struct limit_case {
        float home_y, reference, limit;
    };
    const limit_case cases[] = {
        {100.0f, 0.0f, 110.0f},   // home above the sea: home + 10
        {0.0f, 50.0f, 50.0f},     // home + 10 below the reference: the reference
        {-30.0f, -5.0f, -5.0f},   // both below zero
        {40.0f, 50.0f, 50.0f},    // equal
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "home y " << c.home_y << ", reference " << c.reference);
        record_slot slot(plugin);
        animal_motion& m = climbing(slot, c.home_y, c.reference);

        m.position_y = c.limit + 100.0f;
        plugin.update(&m);
        EXPECT_EQ(m.state, animal_climb) << "exactly 100 above the limit keeps climbing";
        m.position_y = std::nextafter(c.limit + 100.0f, 1e9f);
        plugin.update(&m);
        EXPECT_EQ(m.state, animal_start_glide);
        plugin.update(&m);
        ASSERT_EQ(m.state, animal_glide);

        m.position_y = c.limit;
        plugin.update(&m);
        EXPECT_EQ(m.state, animal_glide) << "exactly at the limit keeps gliding";
        m.position_y = std::nextafter(c.limit, -1e9f);
        plugin.update(&m);
        EXPECT_EQ(m.state, animal_start_climb);
    }
}

// Flies several whole loops and watches every update: the play call and the
// flip of the circle offset come with each climb start and with nothing
// else, the host's inputs are never written, the angles and the flap phase
// stay in their ranges.
TEST_F(AnimalPlugin, EveryClimbStartFlipsTheCircleAndPlaysOnlyAboveTheReference) {
    struct play_case {
        float home_y, reference;
        bool plays;
    };
    const play_case cases[] = {{20.0f, 0.0f, true}, {0.0f, 0.0f, false}, {-10.0f, 0.0f, false}};
    for (const play_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "home y " << c.home_y << ", reference " << c.reference);
        loaded_plugin own(dir, "flight_" + std::to_string(&c - cases) + ".so");
        ASSERT_TRUE(own.ok());
        record_slot slot(own);
        own.create(&slot.record);
        ASSERT_NE(slot.record, nullptr);
        animal_motion& m = *slot.record;
        m.time_step = 0.05f;
        m.home_y = c.home_y;
        m.reference_height = c.reference;
        m.drift_x = 1.5f;
        m.drift_z = -0.5f;
        m.time_of_day = 13.0f;
        m.host_flag_2 = 1;
        const std::vector<unsigned char> inputs = host_inputs(m);

        int climb_starts = 0, plays = 0;
        for (int i = 0; i < 3000; ++i) {
            const int state = m.state;
            const float offset = m.circle_offset;
            own.update(&m);
            const bool starts = state == animal_start_climb;
            climb_starts += starts;
            plays += m.play_call;
            ASSERT_EQ(m.play_call, (starts && c.plays) ? 1 : 0) << "update " << i;
            ASSERT_EQ(m.circle_offset, starts ? -offset : offset) << "update " << i;
            ASSERT_TRUE(host_inputs(m) == inputs) << "update " << i;
            ASSERT_GE(m.heading, -pi);
            ASSERT_LE(m.heading, pi);
            ASSERT_GE(m.animation_frame, 0.0f);
            // The climb start keeps the glide's phase; the climb itself
            // brings it within 40.
            ASSERT_LE(m.animation_frame, state == animal_climb ? 40.0f : 50.0f);
            ASSERT_GE(m.state, animal_start_climb);
            ASSERT_LE(m.state, animal_glide);
        }
        EXPECT_GE(climb_starts, 3);
        EXPECT_EQ(plays, c.plays ? climb_starts : 0);
    }
}

TEST_F(AnimalPlugin, MoveFollowsHeadingAndDriftThenSteersTowardHome) {
    // Climbing: after the first climb start the circle offset is -pi/2.
    // Heading north, drift 2 east, half a second: the animal ends 100 north
    // of home, so the bearing from home is pi and the turn term is
    // sin(0 - pi/2 - pi) = 1.
    {
        record_slot slot(plugin);
        animal_motion& m = climbing(slot, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ(m.circle_offset, -pi / 2.0f);
        m.time_step = 0.5f;
        m.heading = 0.0f;
        m.position_x = m.position_y = m.position_z = 0.0f;
        m.drift_x = 2.0f;
        m.home_x = 1.0f;
        m.home_z = 105.0f;
        plugin.update(&m);
        EXPECT_FLOAT_EQ(m.position_x, 1.0f);
        EXPECT_FLOAT_EQ(m.position_y, 10.0f);
        EXPECT_FLOAT_EQ(m.position_z, 5.0f);
        EXPECT_NEAR(m.heading, 0.5f, 1e-5);
        EXPECT_NEAR(m.roll, -1.0f, 1e-5);
        EXPECT_EQ(m.state, animal_climb);
    }
    // Gliding east at 50 with drift 1 north for 0.1 s; home lies due south
    // of the new position, bearing 0, so the turn term is sin(pi/2) = 1 and
    // the circle offset plays no part.
    {
        record_slot slot(plugin);
        animal_motion& m = gliding(slot);
        m.time_step = 0.1f;
        m.heading = pi / 2.0f;
        m.position_x = m.position_z = 0.0f;
        m.position_y = 500.0f;
        m.drift_z = 1.0f;
        m.home_x = 5.0f;
        m.home_z = -100.0f;
        plugin.update(&m);
        EXPECT_NEAR(m.position_x, 5.0f, 1e-5);
        EXPECT_FLOAT_EQ(m.position_y, 499.0f);
        EXPECT_NEAR(m.position_z, 0.1f, 1e-5);
        EXPECT_NEAR(m.heading, pi / 2.0f + 0.1f, 1e-5);
        EXPECT_NEAR(m.roll, -1.0f, 1e-5);
        EXPECT_EQ(m.state, animal_glide);
    }
}

TEST_F(AnimalPlugin, HeadingStaysWithinPlusMinusPi) {
    // Turning across pi in either direction wraps by one turn.
    struct wrap_case {
        float heading, home_x, expected;
    };
    const wrap_case cases[] = {
        {pi - 0.01f, -100.0f, -pi + 0.09f},  // home west, turning right past south
        {-pi + 0.01f, 100.0f, pi - 0.09f},   // home east, turning left past south
    };
    for (const wrap_case& c : cases) {
        SCOPED_TRACE(c.heading);
        record_slot slot(plugin);
        animal_motion& m = gliding(slot);
        m.time_step = 0.1f;
        m.heading = c.heading;
        m.position_x = 0.0f;
        m.position_z = 0.0f;
        m.home_x = c.home_x;
        m.home_z = -5.0f;
        plugin.update(&m);
        EXPECT_NEAR(m.heading, c.expected, 1e-3);
    }
    // A step far longer than any frame still leaves the heading in range.
    for (float dt : {7.0f, 20.0f, 123.0f}) {
        SCOPED_TRACE(dt);
        record_slot slot(plugin);
        animal_motion& m = gliding(slot);
        m.position_y = 1e5f;
        m.home_x = 3000.0f;
        m.home_z = 1000.0f;
        m.time_step = dt;
        for (int i = 0; i < 5; ++i) {
            plugin.update(&m);
            EXPECT_GE(m.heading, -pi);
            EXPECT_LE(m.heading, pi);
        }
    }
}

TEST_F(AnimalPlugin, FlapPhaseWrapsInTheClimbAndStopsAtFiftyInTheGlide) {
    {
        record_slot slot(plugin);
        animal_motion& m = climbing(slot, 0.0f, 0.0f);
        m.position_y = 0.0f;
        m.animation_frame = 39.0f;
        m.time_step = 0.02f;  // 3 frames at 150 per second
        plugin.update(&m);
        EXPECT_NEAR(m.animation_frame, 2.0f, 1e-4);
        m.time_step = 1.0f;   // 150 frames in one step
        plugin.update(&m);
        EXPECT_GE(m.animation_frame, 0.0f);
        EXPECT_LE(m.animation_frame, 40.0f);
        EXPECT_NEAR(m.animation_frame, 32.0f, 1e-3);
    }
    {
        record_slot slot(plugin);
        animal_motion& m = gliding(slot);
        m.animation_frame = 49.0f;
        m.time_step = 0.1f;  // 5 frames at 50 per second
        plugin.update(&m);
        EXPECT_EQ(m.animation_frame, 50.0f);
        plugin.update(&m);
        EXPECT_EQ(m.animation_frame, 50.0f);
    }
}

TEST_F(AnimalPlugin, OutOfRangeIsSetBeyondAThousandAndStaysSet) {
    struct range_case {
        float dx, dz;
        bool climbing;
        uint8_t out;
    };
    const range_case cases[] = {
        {1000.0f, 0.0f, false, 0},    {-1000.0f, 1000.0f, true, 0}, {1000.5f, 0.0f, false, 1},
        {0.0f, -1000.5f, true, 1},    {-1000.5f, 0.0f, false, 1},   {0.0f, 1000.5f, false, 1},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << ", dz " << c.dz);
        record_slot slot(plugin);
        animal_motion& m = c.climbing ? climbing(slot, 0.0f, 0.0f) : gliding(slot);
        m.time_step = 0.0f;  // the range test runs on the position as it stands
        m.position_y = c.climbing ? 50.0f : 500.0f;
        m.home_x = 200.0f;
        m.home_z = -300.0f;
        m.position_x = m.home_x + c.dx;
        m.position_z = m.home_z + c.dz;
        plugin.update(&m);
        EXPECT_EQ(m.out_of_range, c.out);

        // A second of flight near home: a set byte stays set.
        m.position_x = m.home_x;
        m.position_z = m.home_z;
        m.time_step = 0.05f;
        for (int i = 0; i < 20; ++i)
            plugin.update(&m);
        EXPECT_EQ(m.out_of_range, c.out);
    }
}

}  // namespace
