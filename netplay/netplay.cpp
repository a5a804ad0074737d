#include "netplay/netplay.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/d3d_app.h"
#include "state/program_state.h"
#include "core/log.h"
#include "netplay/netplay_session.h"
#include "netplay/netplay_web.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scenery/land.h"
#include "world/weather.h"

netplay_player netplay_players[max_netplay_players];
int32_t netplay_player_count = 0;

namespace {

netplay_window_config window_config;

// A value for one of the window's fields: printable characters only, at
// most cap - 1 of them; false (logged) otherwise.
bool field_value(const std::string& key, const std::string& value, size_t cap, bool digits_only, std::string& out) {
    bool ok = value.size() < cap;
    for (const unsigned char c : value)
        ok = ok && c >= 32 && c != 127 && (!digits_only || (c >= '0' && c <= '9'));
    if (!ok) {
        log_printf("netplay.cfg: %s %s is not a %s", key.c_str(), value.substr(0, 80).c_str(),
                   digits_only ? "port" : "field's text");
        return false;
    }
    out = value;
    return true;
}

// "netplay.cfg" beside the program, lines "name=value": "web_server" (the
// session list's host), "connect_timeout_ms" (how long a join may take)
// and what the netplay window offers: "player_name", "port" (to host on),
// "remote_address" and "remote_port" (to join). A key the file does not
// hold takes its default; a missing file changes nothing.
void read_netplay_config(netplay_session& s) {
    std::string text;
    if (!plat::read_file("netplay.cfg", text, 4096))
        return;
    std::string server;
    uint32_t timeout_ms = netplay_default_join_timeout_ms;
    netplay_window_config window;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "web_server") {
            server = value.substr(0, 200);
        } else if (key == "connect_timeout_ms") {
            const long ms = std::strtol(value.c_str(), nullptr, 10);
            if (ms >= 1000 && ms <= 120000)
                timeout_ms = static_cast<uint32_t>(ms);
            else
                log_printf("netplay.cfg: connect_timeout_ms %s is outside 1000..120000", value.c_str());
        } else if (key == "player_name") {
            field_value(key, value, netplay_name_size, false, window.player_name);
        } else if (key == "port") {
            field_value(key, value, 6, true, window.port);
        } else if (key == "remote_address") {
            field_value(key, value, 64, false, window.remote_address);
        } else if (key == "remote_port") {
            field_value(key, value, 6, true, window.remote_port);
        }
    }
    netplay_web_server = server;
    s.join_timeout_ms = timeout_ms;
    window_config = window;
}

}  // namespace

netplay_session& netplay_program_session() {
    static netplay_session s(netplay_players, &netplay_player_count, &netplay_flags, status_text,
                             sizeof status_text);
    static const bool hooked = [] {
        netplay_web_scenery_name = [] { return static_cast<const char*>(current_scenery); };
        // A newcomer makes the host pick a new target weather first.
        s.on_newcomer = weather_randomize;
        // Every message line waits its turn for the message log: two
        // players announced together, or where the session went after who
        // left, are all shown. The session logs them itself.
        s.post_line = post_message;
        return true;
    }();
    (void)hooked;
    return s;
}

void netplay_read_config() { read_netplay_config(netplay_program_session()); }

const netplay_window_config& netplay_config_for_window() { return window_config; }

bool netplay_start(bool is_host, const char* player_name, const char* address, const char* port) {
    netplay_session& s = netplay_program_session();
    // What "netplay.cfg" says now (the user may have changed it since).
    netplay_read_config();
    if (main_window)
        plat::kill_timer(main_window, netplay_timer_id);
    if (!s.start(is_host, player_name, address, port))
        return false;
    if (!is_host && main_window)
        plat::set_timer(main_window, netplay_timer_id, netplay_timer_ms);
    return true;
}

void netplay_poll_status(uintptr_t timer_id) {
    if (timer_id != netplay_timer_id)
        return;
    netplay_session& s = netplay_program_session();
    s.poll();
    if (!s.joining() && main_window)
        plat::kill_timer(main_window, netplay_timer_id);
}

void netplay_service() {
    netplay_program_session().service();
    netplay_web_log_errors();
}

void netplay_close() {
    if (main_window)
        plat::kill_timer(main_window, netplay_timer_id);
    netplay_program_session().close();
}

void netplay_shutdown() {
    netplay_close();
    netplay_web_shutdown();
}

namespace {
bool loopback_address(uint32_t a) { return (a >> 24) == 127; }

// The kinds of address, best first.
enum address_rank : int {
    name_running,       // the name's, on an interface that runs (or none listed)
    interface_running,  // an interface's that runs
    name_no_link,       // the name's, on an interface up without a link
    interface_no_link,  // an interface's, up without a link
    loopback_up,        // an up loopback interface's
    name_other,         // the name's loopback ones, or on an interface that is down
    unusable,
};

address_rank rank_of(const netplay_interface_address& i) {
    if (i.address == 0 || !i.up)
        return unusable;
    if (i.loopback || loopback_address(i.address))
        return loopback_up;
    return i.running ? interface_running : interface_no_link;
}

address_rank rank_of_name(uint32_t a, std::span<const netplay_interface_address> interfaces) {
    if (a == 0)
        return unusable;
    if (loopback_address(a))
        return name_other;
    for (const netplay_interface_address& i : interfaces)
        if (i.address == a) {
            if (i.loopback || !i.up)
                return name_other;
            return i.running ? name_running : name_no_link;
        }
    return name_running;
}
}  // namespace

uint32_t netplay_choose_local_address(std::span<const uint32_t> resolved,
                                      std::span<const netplay_interface_address> interfaces) {
    uint32_t best = 0;
    int best_rank = unusable;
    for (const uint32_t a : resolved)
        if (const int r = rank_of_name(a, interfaces); r < best_rank) {
            best = a;
            best_rank = r;
        }
    for (const netplay_interface_address& i : interfaces)
        if (const int r = rank_of(i); r < best_rank) {
            best = i.address;
            best_rank = r;
        }
    return best;
}

int32_t netplay_get_local_address(char* out, size_t size) {
    // The local host name's IPv4 addresses, in the resolver's order.
    std::vector<uint32_t> resolved;
    char host[260] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* res = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &res) == 0) {
            for (const addrinfo* r = res; r; r = r->ai_next)
                if (r->ai_family == AF_INET && r->ai_addr)
                    resolved.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr.s_addr));
            freeaddrinfo(res);
        }
    }
    // The interfaces' IPv4 addresses.
    std::vector<netplay_interface_address> interfaces;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
                continue;
            netplay_interface_address a;
            a.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
            a.up = (i->ifa_flags & IFF_UP) != 0;
            a.running = a.up && (i->ifa_flags & IFF_RUNNING) != 0;
            a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
            interfaces.push_back(a);
        }
        freeifaddrs(list);
    }
    const uint32_t chosen = netplay_choose_local_address(resolved, interfaces);
    if (chosen == 0)
        return -1;
    in_addr a{};
    a.s_addr = htonl(chosen);
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &a, text, sizeof text))
        return -1;
    if (out && size > 0)
        plat::copy_bounded(out, size, text);
    return 0;
}

const char* netplay_find_player_name(int32_t id) { return netplay_program_session().find_player_name(id); }

bool netplay_is_host() { return netplay_program_session().is_host(); }

void netplay_request(netplay_state_flags& flags, int32_t kind, int32_t destination) {
    if (kind < 11 || kind > 15)
        return;
    flags.send_request[kind] = 1;
    flags.request_destination = destination;
}

void netplay_request_scene(netplay_state_flags& flags, int32_t destination) {
    for (int32_t k = 11; k <= 14; ++k)
        flags.send_request[k] = 1;
    flags.request_destination = destination;
    flags.received[16] = 0;
}

namespace {
netplay_msg_boat_change pending_boat_change;
}

void netplay_request_boat_change(netplay_state_flags& flags, const netplay_msg_boat_change& change,
                                 int32_t destination) {
    pending_boat_change = change;
    netplay_request(flags, netplay_kind::boat_change, destination);
}

const netplay_msg_boat_change& netplay_pending_boat_change() { return pending_boat_change; }
