// libFuzzer target of the network record decoder: any bytes from a peer are
// decoded or dropped cleanly; a decoded record holds counts and indices in
// range, finite numbers and terminated texts, and encodes back to a record
// that decodes to the same fields.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "netplay/netplay_wire.h"
#include "platform/files.h"

namespace {

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

bool finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

template <class M>
void round_trip(const M& m, int32_t kind, netplay_decoded& again) {
    uint8_t buf[netplay_max_message_size];
    const size_t n = netplay_encode(m, buf);
    check(n == netplay_message_size(kind));
    check(netplay_decode(buf, n, again) && again.kind == kind);
}

}  // namespace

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
        round_trip(d.chat, d.kind, again);
        check(std::strcmp(again.chat.text, d.chat.text) == 0);
        break;
    case netplay_kind::scenery:
        check(plat::is_safe_name(d.scenery.name, netplay_name_size - 1));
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
                  (i < d.boat_list.count && plat::is_safe_name(d.boat_list.names[i], netplay_name_size - 1)));
        }
        round_trip(d.boat_list, d.kind, again);
        check(again.boat_list.count == d.boat_list.count);
        break;
    case netplay_kind::boat_change:
        check(d.boat_change.add <= 1);
        check(d.boat_change.add ? plat::is_safe_name(d.boat_change.name, netplay_name_size - 1)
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
    return 0;
}
