// libFuzzer target of the records peers send: any bytes are decoded or
// dropped cleanly; a decoded record holds counts and indices in range,
// finite numbers and terminated texts, and encodes back to a record that
// decodes to the same fields. Then the record is applied to a running scene
// (headless, with two small boats), as the program's network step applies
// it, and the scene runs a few frames on the program's clock at a pace the
// input picks (a fast copy to a slow one): a value that passes the decoder
// but breaks the world is found. After a boat state (and after every
// eighth other record) the peer then goes quiet: the clock runs on until
// every boat has returned to local control, and the boats sail on by
// themselves a while. The own world stays finite: every boat, the camera,
// the weather, and the sea's tiles planned for the view.
// Built with the program's libraries by scripts/fuzz (a clang build).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "app/world_links.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/render_state.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "netplay/netplay_wire.h"
#include "platform/files.h"
#include "platform/math3d.h"
#include "platform/xfile/xmesh.h"
#include "scene/scene.h"
#include "world/floater.h"
#include "world/weather.h"

namespace {

void check(bool ok, int line = __builtin_LINE()) {
    if (!ok) {
        std::fprintf(stderr, "netplay_fuzz.cpp:%d: check failed\n", line);
        __builtin_trap();
    }
}

bool finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

bool finite3(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A box model for the fuzzer's boats.
plat::xfile::mesh_data box(vec3 lo, vec3 hi) {
    plat::xfile::mesh_data m;
    const vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (const auto& f : faces) {
        const uint16_t first = static_cast<uint16_t>(m.vertices.size());
        for (int k = 0; k < 4; ++k) {
            plat::xfile::mesh_vertex v;
            v.pos = p[f[k]];
            v.normal = {0.0f, 1.0f, 0.0f};
            m.vertices.push_back(v);
        }
        for (uint16_t t : {0, 1, 2, 0, 2, 3})
            m.indices.push_back(static_cast<uint16_t>(first + t));
        m.attributes.push_back(0);
        m.attributes.push_back(0);
    }
    plat::xfile::mesh_material paint;
    paint.diffuse = {0.9f, 0.2f, 0.1f, 1.0f};
    m.materials.push_back(paint);
    return m;
}

// The scene the records land in: boats "Test" (boarded) and "Other" in a
// content folder of its own, a session hosted on loopback.
void set_up_scene() {
    static char dir[] = "/tmp/qx-netplay-fuzz-XXXXXX";
    check(mkdtemp(dir) != nullptr);
    check(chdir(dir) == 0);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    for (const char* name : {"Test", "Other"}) {
        const std::string folder = std::string("boats/") + name;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        check(!ec);
        check(plat::write_file_atomic(folder + "/boat.cfg", "0 has_sails\n1 has_engine\n1 boat_alt\n1000 mass\n"
                                                            "0 bridge_x\n2 bridge_y\n-1 bridge_z\n"));
        check(plat::xfile::save_mesh(folder + "/boat.x", box({-2, -1, -5}, {2, 2, 5})));
    }
    install_world_links();
    scene.init();
    netplay_session& s = netplay_program_session();
    s.bind_address = "127.0.0.1";
    s.publish_ip = false;
    check(s.start(true, "Fuzz", "", "0"));
}

// Boats again when a record took them all away.
void keep_boats() {
    if (scene.boat_count > 0)
        return;
    scene.add_boat("Test");
    scene.add_boat("Other");
    if (scene.boat_count > 0)
        scene.board_boat(0);
}

// The program's clock, driven by the fuzzer's own time.
uint32_t clock_now = 1000;

// One frame of the program's loop that took frame_ms: the clock steps and
// the scene updates (its network step last); every boat stays a number.
void run_frame(uint32_t frame_ms) {
    clock_now += frame_ms;
    update_clock_at(clock_now);
    scene.update();
    for (int32_t i = 0; i < scene.boat_count && i < scene_max_boats; ++i) {
        const boat* b = scene.boats[i];
        check(b != nullptr);
        check(std::isfinite(b->heading) && std::isfinite(b->speed));
        if (b->body_frame)
            check(finite3(b->body_frame->world_position()));
    }
    check(finite3(main_camera.world_position()));
}

bool any_remote_boat() {
    for (int32_t i = 0; i < scene.boat_count && i < scene_max_boats; ++i)
        if (scene.boats[i] && (scene.boats[i]->owner_id != 0 || scene.boats[i]->animation != 0))
            return true;
    return false;
}

// Applies a decoded record as the program's network step does, runs a few
// frames and checks the own world.
void apply_to_scene(const uint8_t* data, size_t size, int32_t kind) {
    keep_boats();
    netplay_session& s = netplay_program_session();
    check(s.deliver(s.local_id(), data, size));
    // The pace of this copy's frames, from the input: 16 ms to 400 ms (the
    // clock cuts a step to 100 ms).
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    constexpr uint32_t paces[] = {16, 33, 100, 250, 400};
    const uint32_t pace = paces[hash % std::size(paces)];
    for (int frame = 0; frame < 3; ++frame)
        run_frame(pace);
    if (kind == netplay_kind::boat_state || (hash >> 8) % 8 == 0) {
        // The peer goes quiet: its boat returns to local control within
        // the time-out, then the boats sail on by themselves.
        const uint32_t quiet_pace = std::max(pace, 100u);
        for (uint32_t waited = 0; any_remote_boat(); waited += quiet_pace) {
            check(waited < 10000);
            run_frame(quiet_pace);
        }
        for (int frame = 0; frame < 20; ++frame)
            run_frame(quiet_pace);
    }
    check(weather_value_ok(weather_limits::wave_height, scene.sea.wave_height));
    check(std::isfinite(wind_speed) && std::isfinite(visibility) && std::isfinite(time_of_day));
    check(std::isfinite(scene.sea.sea_level));
    // The sea's tiles for a view from the camera.
    sea::tile_plan plan;
    scene.sea.plan_tiles(mat4_identity(), main_camera.world_position(), {0.0f, 0.0f, 1.0f}, 1.0f, plan);
    int listed = 0;
    for (int level = 1; level < sea::patch_levels; ++level)
        listed += static_cast<int>(plan.by_level[level].size() / 4);
    check(plan.by_level[0].empty() && listed == plan.tiles);
    log_clear();
}

template <class M>
void round_trip(const M& m, int32_t kind, netplay_decoded& again) {
    uint8_t buf[netplay_max_message_size];
    const size_t n = netplay_encode(m, buf);
    check(n == netplay_message_size(kind));
    check(netplay_decode(buf, n, again) && again.kind == kind);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_up_scene();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    netplay_decoded d;
    if (!netplay_decode(data, size, d)) {
        check(d.kind == 0 && d.why && *d.why);
        return 0;
    }
    check(size == netplay_message_size(d.kind));
    netplay_decoded again;
    switch (d.kind) {
    case netplay_kind::chat:
        check(std::memchr(d.chat.text, 0, sizeof d.chat.text) != nullptr);
        for (const char* c = d.chat.text; *c; ++c)
            check(static_cast<unsigned char>(*c) >= 32 && *c != 127);
        round_trip(d.chat, d.kind, again);
        check(std::strcmp(again.chat.text, d.chat.text) == 0);
        break;
    case netplay_kind::scenery:
        check(plat::is_word_name(d.scenery.name, netplay_name_size - 1));
        round_trip(d.scenery, d.kind, again);
        check(std::strcmp(again.scenery.name, d.scenery.name) == 0 && again.scenery.center_row == d.scenery.center_row);
        break;
    case netplay_kind::weather:
        check(d.weather.cloud_eighths >= 0 && d.weather.cloud_eighths <= 8);
        check(std::isfinite(d.weather.wind_speed) && std::isfinite(d.weather.day));
        round_trip(d.weather, d.kind, again);
        check(std::memcmp(&again.weather, &d.weather, sizeof d.weather) == 0);
        break;
    case netplay_kind::route:
        check(d.route.count >= 0 && d.route.count <= netplay_max_route_count);
        check(finite(d.route.columns, netplay_route_points) && finite(d.route.rows, netplay_route_points));
        round_trip(d.route, d.kind, again);
        check(std::memcmp(&again.route, &d.route, sizeof d.route) == 0);
        break;
    case netplay_kind::boat_list:
        check(d.boat_list.count >= 0 && d.boat_list.count <= netplay_list_boats);
        for (int i = 0; i < netplay_list_boats; ++i) {
            check(std::memchr(d.boat_list.names[i], 0, netplay_name_size) != nullptr);
            check(!d.boat_list.usable[i] ||
                  (i < d.boat_list.count && plat::is_word_name(d.boat_list.names[i], netplay_name_size - 1)));
        }
        round_trip(d.boat_list, d.kind, again);
        check(again.boat_list.count == d.boat_list.count);
        break;
    case netplay_kind::boat_change:
        check(d.boat_change.add <= 1);
        check(d.boat_change.add ? plat::is_word_name(d.boat_change.name, netplay_name_size - 1)
                                : d.boat_change.remove_index >= 0 && d.boat_change.remove_index < netplay_list_boats);
        round_trip(d.boat_change, d.kind, again);
        break;
    case netplay_kind::boat_state:
        check(d.boat_state.boat_number >= 1 && d.boat_state.boat_number <= netplay_list_boats);
        check(finite(d.boat_state.words, netplay_state_words));
        round_trip(d.boat_state, d.kind, again);
        check(std::memcmp(&again.boat_state, &d.boat_state, sizeof d.boat_state) == 0);
        break;
    default:
        check(false);
    }
    apply_to_scene(data, size, d.kind);
    return 0;
}
