#include "netplay/netplay_session.h"

#include <enet/enet.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/log.h"
#include "netplay/netplay_web.h"
#include "platform/timing.h"

namespace {

// {9EBC8820-5D55-4CAC-AE08-28BBC7FC766C}: only copies of this program meet.
constexpr uint8_t application_id[16] = {0x9E, 0xBC, 0x88, 0x20, 0x5D, 0x55, 0x4C, 0xAC,
                                        0xAE, 0x08, 0x28, 0xBB, 0xC7, 0xFC, 0x76, 0x6C};
// 2: every datagram carries a checksum over its connection's id.
constexpr uint32_t protocol_version = 2;

constexpr uint8_t channel_control = 0, channel_reliable = 1, channel_state = 2;
// How long a peer may stay silent before it counts as gone (ms): a copy
// loading a scenery on a busy machine serves nothing for many seconds and
// must not be dropped then; one that was killed is noticed within the
// maximum.
constexpr uint32_t peer_timeout_min_ms = 10000, peer_timeout_max_ms = 30000;
constexpr size_t channel_count = 3;

// Control records (channel 0).
enum control : uint8_t { hello = 1, welcome = 2, refused = 3, peer_hello = 4, announce = 5 };
enum refusal : uint8_t { refused_full = 1, refused_version = 2, refused_id = 3 };
constexpr size_t hello_size = 1 + 16 + 4 + netplay_name_size;
constexpr size_t peer_hello_size = hello_size + 4;
constexpr size_t welcome_entry_size = 4 + netplay_name_size + 4 + 2;
constexpr size_t welcome_head_size = 1 + 4 + 4 + 1;
// The host's word about a newcomer: id, address (network order), port.
constexpr size_t announce_size = 1 + 4 + 4 + 2;

constexpr int max_events_per_service = 512;
constexpr uint32_t flood_budget_ms = 8;
constexpr size_t max_packet_size = 4096;

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A player name as it arrives: terminated within its field, control
// characters shown as '?'.
bool read_name(const uint8_t* p, char* out) {
    const void* z = std::memchr(p, 0, netplay_name_size);
    if (!z)
        return false;
    const size_t n = static_cast<const uint8_t*>(z) - p;
    for (size_t i = 0; i < n; ++i)
        out[i] = p[i] < 32 || p[i] == 127 ? '?' : static_cast<char>(p[i]);
    out[n] = 0;
    return true;
}

// A name that shows as nothing: empty, or spaces (no-break ones too) and
// control characters only.
bool blank_name(const char* name) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
        if (*c > ' ' && *c != 0x7F && *c != 0xA0)
            return false;
    return true;
}

void write_name(uint8_t* p, const char* name) {
    std::memset(p, 0, netplay_name_size);
    std::memcpy(p, name, strnlen(name, netplay_name_size - 1));
}

bool enet_ready() {
    static const bool ok = [] {
        if (enet_initialize() != 0) {
            log_printf("netplay: the network layer could not start");
            return false;
        }
        std::atexit(enet_deinitialize);
        return true;
    }();
    return ok;
}

intptr_t peer_id(ENetPeer* p) { return reinterpret_cast<intptr_t>(p->data); }

// A connection's id, which the checksum of each of its datagrams covers:
// random, so that nobody outside the connection can forge one of them.
void draw_connect_id(ENetHost* host) {
    static std::random_device source;
    // ENet gives the next connection the seed plus one.
    host->randomSeed = static_cast<enet_uint32>(source());
}

bool id_in_range(int32_t id) { return id >= 1 && id <= netplay_max_player_id; }

// Milliseconds from a time noted with its lowest bit set (0 means none) to
// now: none when the note is a millisecond ahead.
uint32_t ms_since(uint32_t now, uint32_t noted) { return static_cast<int32_t>(now - noted) > 0 ? now - noted : 0; }

// Whom a line of the message log is counted for: the address of the peer
// it comes from (null: this copy), its chat apart from its comings and
// goings, so that neither a peer that chats all the time nor one that
// comes and goes keeps the lines of the others out of the log.
enum class message_kind : uint64_t { presence = 1, chat = 2 };
uint64_t message_sender(message_kind kind, const ENetPeer* from) {
    return static_cast<uint64_t>(kind) << 32 | (from ? from->address.host : 0);
}

}  // namespace

netplay_session::netplay_session() {
    init_storage(own_players_, &own_count_, &own_flags_, own_status_, sizeof own_status_);
}

netplay_session::netplay_session(netplay_player* players, int32_t* player_count, netplay_state_flags* flags,
                                 char* status, size_t status_size) {
    init_storage(players, player_count, flags, status, status_size);
}

void netplay_session::init_storage(netplay_player* players, int32_t* count, netplay_state_flags* flags,
                                   char* status, size_t status_size) {
    players_ = players;
    count_ = count;
    flags_ = flags;
    status_ = status;
    status_size_ = status_size;
}

netplay_session::~netplay_session() { close(); }

void netplay_session::set_status(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(status_, status_size_, fmt, ap);
    va_end(ap);
    log_printf("%s", status_);
}

void netplay_session::set_message(uint64_t sender, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message_, sizeof message_, fmt, ap);
    va_end(ap);
    log_printf_for(sender, "%s", message_);
    if (post_line)
        post_line(message_);
}

uint16_t netplay_session::bound_port() const { return host_ ? host_->address.port : 0; }

void netplay_session::refuse_start(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(problem_, sizeof problem_, fmt, ap);
    va_end(ap);
    log_printf("netplay: %s", problem_);
}

bool netplay_session::open_host(uint16_t port) {
    if (!enet_ready()) {
        refuse_start("The network could not be started.");
        return false;
    }
    ENetAddress a{};
    a.host = ENET_HOST_ANY;
    a.port = port;
    if (!bind_address.empty() && enet_address_set_host_ip(&a, bind_address.c_str()) != 0) {
        refuse_start("The local address %s is not an address.", bind_address.c_str());
        return false;
    }
    host_ = enet_host_create(&a, connection_limit, channel_count, 0, 0);
    if (!host_) {
        if (port != 0)
            refuse_start("Port %u cannot be opened: another program may be using it.", static_cast<unsigned>(port));
        else
            refuse_start("No network port could be opened.");
        return false;
    }
    host_->maximumPacketSize = max_packet_size;
    host_->maximumWaitingData = 64 * max_packet_size;
    host_->checksum = enet_crc32;
    host_->intercept = &netplay_session::intercept;
    return true;
}

// Reads a port text; false when it is not a number in 0..65535.
static bool parse_port(const char* text, uint16_t& port) {
    port = 0;
    if (!text || !*text)
        return true;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end != 0 || v < 0 || v > 65535)
        return false;
    port = static_cast<uint16_t>(v);
    return true;
}

bool netplay_session::start(bool host, const char* player_name, const char* address, const char* port) {
    close();
    is_host_ = host;
    std::memset(name_, 0, sizeof name_);
    std::memcpy(name_, player_name ? player_name : "", strnlen(player_name ? player_name : "", sizeof name_ - 1));
    port_ = port ? port : "";
    inbox_ = netplay_decoded{};
    problem_[0] = 0;
    // The others would see " has joined the game" and a blank row.
    if (blank_name(name_)) {
        refuse_start("The player name is blank: enter the name the other players will know you by.");
        return false;
    }
    uint16_t p = 0;
    if (!parse_port(port, p)) {
        refuse_start("The port \"%s\" is not a number from 0 to 65535.", port);
        return false;
    }
    if (host) {
        if (!open_host(p))
            return false;
        local_id_ = host_id_ = 1;
        next_id_ = 2;
        add_player(local_id_, name_, nullptr);
        flags_->session_active = 1;
        set_status("Session is active you are the host");
        netplay_publish_session(*this, port);
        return true;
    }
    if (!open_host(0))
        return false;
    ENetAddress a{};
    const char* to = address && *address ? address : "127.0.0.1";
    if (enet_address_set_host(&a, to) != 0) {
        refuse_start("The host \"%s\" cannot be found.", to);
        close();
        return false;
    }
    a.port = p ? p : 2502;
    draw_connect_id(host_);
    host_peer_ = enet_host_connect(host_, &a, channel_count, 0);
    if (!host_peer_) {
        refuse_start("The connection to %s could not be started.", to);
        close();
        return false;
    }
    host_peer_->data = nullptr;
    // ENet gives a connect up after at most 30 s without an answer, counted
    // when this copy next serves its session: a join on a busy machine,
    // whose frames may take many seconds, waits as long as a join may take.
    enet_peer_timeout(host_peer_, 0, join_timeout_ms, join_timeout_ms);
    joining_ = true;
    join_start_ms_ = plat::tick_count();
    last_trying_ms_ = 0;
    return true;
}

void netplay_session::close() {
    if (!host_)
        return;
    for (ENetPeer* p = host_->peers; p < host_->peers + host_->peerCount; ++p)
        if (p->state != ENET_PEER_STATE_DISCONNECTED)
            enet_peer_disconnect_now(p, 0);
    enet_host_flush(host_);
    enet_host_destroy(host_);
    host_ = nullptr;
    for (auto& t : connected_at_)
        t = 0;
    for (auto& t : half_open_at_)
        t = 0;
    for (auto& n : connected_services_)
        n = 0;
    for (auto& n : half_open_services_)
        n = 0;
    for (auto& t : taken_order_)
        t = 0;
    for (auto& a : asked_again_)
        a = false;
    for (auto& g : turned_away_)
        g = turned_away_connect{};
    for (held_hello& h : held_)
        h = held_hello{};
    host_peer_ = nullptr;
    joining_ = false;
    place_[0] = 0;
    const bool was_active = flags_->session_active != 0;
    flags_->session_active = 0;
    local_id_ = 0;
    host_id_ = 0;
    for (int i = 0; i < max_netplay_players; ++i) {
        players_[i] = netplay_player{};
        peers_[i] = nullptr;
        expected_[i] = expected_player{};
    }
    *count_ = 0;
    for (auto& r : flags_->received)
        r = 0;
    for (auto& r : flags_->send_request)
        r = 0;
    if (was_active)
        netplay_publish_session(*this, nullptr);
}

void netplay_session::recount() {
    int32_t n = 0;
    for (int i = 0; i < max_netplay_players; ++i)
        n += players_[i].id != 0;
    *count_ = n;
}

int netplay_session::slot_of(int32_t id) const {
    if (id == 0)
        return -1;
    for (int i = 0; i < max_netplay_players; ++i)
        if (players_[i].id == id)
            return i;
    return -1;
}

int netplay_session::slot_of_peer(ENetPeer* peer) const {
    for (int i = 0; i < max_netplay_players; ++i)
        if (peers_[i] == peer && players_[i].id != 0)
            return i;
    return -1;
}

const char* netplay_session::find_player_name(int32_t id) const {
    const int s = slot_of(id);
    return s < 0 ? nullptr : players_[s].name;
}

int netplay_session::add_player(int32_t id, const char* name, ENetPeer* peer) {
    for (int i = 0; i < max_netplay_players; ++i) {
        if (players_[i].id != 0)
            continue;
        players_[i].id = id;
        std::memset(players_[i].name, 0, sizeof players_[i].name);
        std::memcpy(players_[i].name, name, strnlen(name, sizeof players_[i].name - 1));
        // A copy that names its player with nothing (a start of its own
        // never does): the player is known by its id.
        if (blank_name(players_[i].name)) {
            std::snprintf(players_[i].name, sizeof players_[i].name, "Player %d", static_cast<int>(id));
            log_printf("netplay: player %d gave a blank name, shown as \"%s\"", static_cast<int>(id),
                       players_[i].name);
        }
        peers_[i] = peer;
        drop_log_[i] = log_gate{};
        if (peer) {
            peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(id));
            // A copy that vanishes is noticed within half a minute.
            enet_peer_timeout(peer, 0, peer_timeout_min_ms, peer_timeout_max_ms);
        }
        recount();
        return i;
    }
    return -1;
}

void netplay_session::remove_player(int slot) {
    set_message(message_sender(message_kind::presence, peers_[slot]), "%s has left the game", players_[slot].name);
    const int32_t id = players_[slot].id;
    players_[slot] = netplay_player{};
    peers_[slot] = nullptr;
    recount();
    if (id != host_id_)
        return;
    // The host left: the lowest remaining id hosts now.
    int32_t lowest = 0, highest = 0;
    for (int i = 0; i < max_netplay_players; ++i) {
        const int32_t pid = players_[i].id;
        if (pid != 0 && (lowest == 0 || pid < lowest))
            lowest = pid;
        highest = std::max(highest, pid);
    }
    host_id_ = lowest;
    if (lowest != 0 && lowest == local_id_) {
        is_host_ = true;
        next_id_ = highest < netplay_max_player_id ? highest + 1 : 1;
        set_status("You are now the host");
        // The session is now where this copy listens: the port its socket
        // was given when it joined, not the one its user typed. The user is
        // told, and the session list names the new place.
        char address[64];
        listen_address(address, sizeof address);
        const uint16_t port = bound_port();
        tell_place("The session is now at %s:%u, you host it", address, static_cast<unsigned>(port));
        netplay_publish_session(*this, std::to_string(port).c_str());
    } else if (lowest != 0) {
        // Another player hosts: it listens where this copy reaches it.
        const int s = slot_of(lowest);
        if (s >= 0 && peers_[s]) {
            char address[64] = {};
            if (enet_address_get_host_ip(&peers_[s]->address, address, sizeof address) != 0)
                std::snprintf(address, sizeof address, "?");
            tell_place("The session is now at %s:%u, %s hosts it", address,
                       static_cast<unsigned>(peers_[s]->address.port), players_[s].name);
        }
        // Its word on newcomers may have come before the old host went.
        admit_held();
    }
}

void netplay_session::tell_place(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(place_, sizeof place_, fmt, ap);
    va_end(ap);
    set_message(message_sender(message_kind::presence, nullptr), "%s", place_);
}

void netplay_session::listen_address(char* out, size_t size) const {
    if (!out || size == 0)
        return;
    if (!bind_address.empty() && bind_address != "0.0.0.0") {
        std::snprintf(out, size, "%s", bind_address.c_str());
        return;
    }
    std::snprintf(out, size, "127.0.0.1");
    netplay_get_local_address(out, size);
}

int32_t netplay_session::take_next_id() {
    // At most max_netplay_players ids are taken: a free one is found
    // within one more step.
    for (int k = 0; k <= max_netplay_players; ++k) {
        const int32_t id = id_in_range(next_id_) ? next_id_ : 1;
        next_id_ = id < netplay_max_player_id ? id + 1 : 1;
        if (slot_of(id) < 0)
            return id;
    }
    return 0;
}

// The host tells every other player who joined and from where, so that
// they admit the newcomer's introduction and nobody else's.
void netplay_session::announce_newcomer(int slot) {
    if (!peers_[slot])
        return;
    uint8_t rec[announce_size];
    rec[0] = control::announce;
    put_u32(rec + 1, static_cast<uint32_t>(players_[slot].id));
    const ENetAddress a = peers_[slot]->address;
    std::memcpy(rec + 5, &a.host, 4);
    rec[9] = static_cast<uint8_t>(a.port);
    rec[10] = static_cast<uint8_t>(a.port >> 8);
    for (int i = 0; i < max_netplay_players; ++i)
        if (i != slot && peers_[i] && players_[i].id != 0 && peers_[i]->state == ENET_PEER_STATE_CONNECTED)
            send_control(peers_[i], rec, sizeof rec);
}

int netplay_session::expected_slot(int32_t id, ENetPeer* peer) const {
    const uint32_t now = plat::tick_count();
    for (int i = 0; i < max_netplay_players; ++i) {
        const expected_player& e = expected_[i];
        if (e.id == id && e.id != 0 && e.by == host_id_ && static_cast<int32_t>(e.until_ms - now) > 0 &&
            e.address == peer->address.host && e.port == peer->address.port)
            return i;
    }
    return -1;
}

void netplay_session::accept_announced(ENetPeer* peer, int32_t id, const char* name) {
    const int slot = add_player(id, name, peer);
    if (slot >= 0)
        player_created(slot);
}

void netplay_session::on_announce(ENetPeer* peer, const uint8_t* d, size_t n) {
    const int from = slot_of_peer(peer);
    if (n != announce_size || is_host_ || from < 0)
        return log_drop(from, "announcement not from the host");
    const int32_t id = static_cast<int32_t>(get_u32(d + 1));
    if (!id_in_range(id) || slot_of(id) >= 0)
        return log_drop(from, "announced id out of range");
    expected_player e;
    e.id = id;
    e.by = players_[from].id;
    std::memcpy(&e.address, d + 5, 4);
    e.port = static_cast<uint16_t>(d[9] | d[10] << 8);
    e.until_ms = plat::tick_count() + join_timeout_ms + hello_timeout_ms;
    // It is awaited: in a free or lapsed entry, else in place of the oldest.
    // Another player's word never takes the host's place.
    int at = -1;
    const uint32_t now = plat::tick_count();
    for (int i = 0; i < max_netplay_players; ++i) {
        const expected_player& x = expected_[i];
        if (x.id == 0 || static_cast<int32_t>(x.until_ms - now) <= 0) {
            at = i;
            break;
        }
        if (e.by != host_id_ && x.by == host_id_)
            continue;
        if (at < 0 || static_cast<int32_t>(x.until_ms - expected_[at].until_ms) < 0)
            at = i;
    }
    if (at < 0)
        return;
    expected_[at] = e;
    // An introduction that came first is admitted now.
    admit_held();
}

void netplay_session::admit_held() {
    for (held_hello& h : held_) {
        if (!h.peer || h.peer->state != ENET_PEER_STATE_CONNECTED)
            continue;
        const int e = expected_slot(h.id, h.peer);
        if (e < 0)
            continue;
        ENetPeer* p = h.peer;
        const int32_t id = h.id;
        char name[netplay_name_size];
        std::memcpy(name, h.name, sizeof name);
        h = held_hello{};
        expected_[e] = expected_player{};
        accept_announced(p, id, name);
    }
}

void netplay_session::player_created(int slot) {
    set_message(message_sender(message_kind::presence, peers_[slot]), "%s has joined the game", players_[slot].name);
    if (!is_host_ || *count_ < 2)
        return;
    // The newcomer gets the host's scene: a new target weather, then the
    // scenery, the weather, the route and the boat list; an own-boat state
    // not yet applied is dropped.
    if (on_newcomer)
        on_newcomer();
    netplay_request_scene(*flags_, players_[slot].id);
}

void netplay_session::send_control(ENetPeer* peer, const uint8_t* data, size_t size) {
    ENetPacket* pk = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
    if (pk && enet_peer_send(peer, channel_control, pk) != 0)
        enet_packet_destroy(pk);
}

void netplay_session::refuse(ENetPeer* peer, uint8_t reason) {
    const uint8_t rec[2] = {refused, reason};
    send_control(peer, rec, sizeof rec);
    enet_peer_disconnect_later(peer, 0);
}

void netplay_session::fail_join(const char* text) {
    close();
    set_status("%s", text);
}

void netplay_session::log_drop(int slot, const char* why) {
    const uint32_t now = plat::tick_count();
    log_gate& gate = slot >= 0 && slot < max_netplay_players ? drop_log_[slot] : drop_log_unknown_;
    if (!gate.open(now, 1000))
        return;
    log_printf("netplay: a message from %s was dropped (%s)", slot >= 0 ? players_[slot].name : "an unknown peer",
               why);
}

void netplay_session::on_connect(ENetPeer* peer) {
    if (peer != host_peer_)
        enet_peer_timeout(peer, 0, peer_timeout_min_ms, peer_timeout_max_ms);
    const size_t index = static_cast<size_t>(peer - host_->peers);
    if (index < std::size(connected_at_)) {
        connected_at_[index] = plat::tick_count() | 1;
        connected_services_[index] = 0;
    }
    const intptr_t id = peer_id(peer);
    uint8_t rec[peer_hello_size];
    rec[0] = peer == host_peer_ ? hello : peer_hello;
    std::memcpy(rec + 1, application_id, 16);
    put_u32(rec + 17, protocol_version);
    write_name(rec + 21, name_);
    if (peer == host_peer_) {
        send_control(peer, rec, hello_size);
    } else if (id != 0 && slot_of(static_cast<int32_t>(id)) >= 0) {
        // An outgoing connection to a listed player: introduce ourselves.
        put_u32(rec + 61, static_cast<uint32_t>(local_id_));
        send_control(peer, rec, peer_hello_size);
    }
    // Incoming connections wait for their hello.
}

void netplay_session::on_disconnect(ENetPeer* peer) {
    if (joining_ && peer == host_peer_) {
        fail_join("Connection failed, no session was found");
        return;
    }
    const int slot = slot_of_peer(peer);
    peer->data = nullptr;
    if (held_hello* h = held_of(peer))
        *h = held_hello{};
    if (slot >= 0)
        remove_player(slot);
}

void netplay_session::on_control(ENetPeer* peer, const uint8_t* d, size_t n) {
    switch (d[0]) {
    case hello:
    case peer_hello: {
        const bool from_newcomer = d[0] == peer_hello;
        if (n != (from_newcomer ? peer_hello_size : hello_size) || slot_of_peer(peer) >= 0)
            return log_drop(-1, "bad hello");
        if (std::memcmp(d + 1, application_id, 16) != 0 || get_u32(d + 17) != protocol_version)
            return refuse(peer, refused_version);
        char name[netplay_name_size];
        if (!read_name(d + 21, name))
            return refuse(peer, refused_version);
        if (!active() || (!from_newcomer && !is_host_))
            return refuse(peer, refused_id);
        if (*count_ >= std::min(max_players, max_netplay_players))
            return refuse(peer, refused_full);
        int32_t id;
        if (from_newcomer) {
            id = static_cast<int32_t>(get_u32(d + 61));
            if (!id_in_range(id) || slot_of(id) >= 0)
                return refuse(peer, refused_id);
            // Only a player the host announced, from the address it saw.
            const int e = expected_slot(id, peer);
            if (e >= 0) {
                expected_[e] = expected_player{};
                return accept_announced(peer, id, name);
            }
            held_hello* spot = held_of(peer);
            if (!spot)
                return refuse(peer, refused_id);
            spot->peer = peer;
            spot->id = id;
            std::memcpy(spot->name, name, sizeof spot->name);
            // Unless the announcement follows, the connection is closed as
            // one that did not introduce itself.
            log_printf("netplay: player id %d is not announced by the host; held", static_cast<int>(id));
            return;
        } else {
            id = take_next_id();
            if (id == 0)
                return refuse(peer, refused_full);
            // The table for the newcomer: every player with the address
            // where the others reach it.
            uint8_t rec[welcome_head_size + max_netplay_players * welcome_entry_size];
            rec[0] = welcome;
            put_u32(rec + 1, static_cast<uint32_t>(id));
            put_u32(rec + 5, static_cast<uint32_t>(host_id_));
            uint8_t count = 0;
            uint8_t* e = rec + welcome_head_size;
            for (int i = 0; i < max_netplay_players; ++i) {
                if (players_[i].id == 0)
                    continue;
                put_u32(e, static_cast<uint32_t>(players_[i].id));
                write_name(e + 4, players_[i].name);
                const ENetAddress a = peers_[i] ? peers_[i]->address : ENetAddress{};
                std::memcpy(e + 44, &a.host, 4);  // kept in network order
                e[48] = static_cast<uint8_t>(a.port);
                e[49] = static_cast<uint8_t>(a.port >> 8);
                e += welcome_entry_size;
                ++count;
            }
            rec[9] = count;
            send_control(peer, rec, static_cast<size_t>(e - rec));
        }
        const int slot = add_player(id, name, peer);
        if (slot >= 0) {
            announce_newcomer(slot);
            player_created(slot);
        }
        return;
    }
    case control::announce: return on_announce(peer, d, n);
    case welcome: {
        if (!joining_ || peer != host_peer_ || n < welcome_head_size)
            return log_drop(-1, "bad welcome");
        const size_t count = d[9];
        if (count == 0 || count >= max_netplay_players || n != welcome_head_size + count * welcome_entry_size)
            return fail_join("Connection failed, the host sent a bad player table");
        local_id_ = static_cast<int32_t>(get_u32(d + 1));
        host_id_ = static_cast<int32_t>(get_u32(d + 5));
        if (!id_in_range(local_id_) || !id_in_range(host_id_) || local_id_ == host_id_)
            return fail_join("Connection failed, the host sent a bad player table");
        joining_ = false;
        is_host_ = false;
        host_peer_ = nullptr;
        add_player(local_id_, name_, nullptr);
        flags_->session_active = 1;
        for (size_t k = 0; k < count; ++k) {
            const uint8_t* e = d + welcome_head_size + k * welcome_entry_size;
            const int32_t id = static_cast<int32_t>(get_u32(e));
            char name[netplay_name_size];
            if (!id_in_range(id)) {
                log_printf("netplay: the host listed the player id %d, out of range; left out", static_cast<int>(id));
                continue;
            }
            if (slot_of(id) >= 0 || !read_name(e + 4, name))
                continue;
            ENetPeer* to = peer;
            if (id != host_id_) {
                ENetAddress a{};
                std::memcpy(&a.host, e + 44, 4);
                a.port = static_cast<uint16_t>(e[48] | e[49] << 8);
                draw_connect_id(host_);
                to = enet_host_connect(host_, &a, channel_count, 0);
                if (!to)
                    continue;
            }
            const int slot = add_player(id, name, to);
            if (slot >= 0)
                set_message(message_sender(message_kind::presence, to), "%s has joined the game",
                            players_[slot].name);
        }
        flags_->reset_scene = 1;
        set_status("Session is active you are logged in");
        return;
    }
    case refused:
        if (!joining_ || peer != host_peer_ || n != 2)
            return;
        fail_join(d[1] == refused_full      ? "Connection refused, the session is full"
                  : d[1] == refused_version ? "Connection refused, the host runs another version"
                                            : "Connection refused by the host");
        return;
    default:
        log_drop(slot_of_peer(peer), "unknown control record");
    }
}

bool netplay_session::on_game_record(int slot, const uint8_t* data, size_t size) {
    netplay_decoded d;
    if (!netplay_decode(data, size, d)) {
        log_drop(slot, d.why);
        return false;
    }
    switch (d.kind) {
    case netplay_kind::chat:
        inbox_.chat = d.chat;
        set_message(message_sender(message_kind::chat, peers_[slot]), "%s - %s", players_[slot].name, d.chat.text);
        break;
    case netplay_kind::scenery: inbox_.scenery = d.scenery; break;
    case netplay_kind::weather: inbox_.weather = d.weather; break;
    case netplay_kind::route: inbox_.route = d.route; break;
    case netplay_kind::boat_list: inbox_.boat_list = d.boat_list; break;
    case netplay_kind::boat_change: inbox_.boat_change = d.boat_change; break;
    case netplay_kind::boat_state: {
        // A state of the same boat that the scene has not applied yet hands
        // its one-shot events (weapon fired, horn, auto-target) on to the
        // state that replaces it: on a copy whose frames are slower than
        // the 300 ms between states, each event still acts once.
        using namespace netplay_state;
        float& bits = d.boat_state.words[state_bits];
        const netplay_msg_boat_state& pending = inbox_.boat_state;
        const bool replaces = flags_->received[d.kind] && flags_->last_state_sender == players_[slot].id &&
                              pending.boat_number == d.boat_state.boat_number;
        if (replaces && std::fabs(bits) < 16777216.0f && std::fabs(pending.words[state_bits]) < 16777216.0f) {
            const int32_t events = static_cast<int32_t>(pending.words[state_bits]) & one_shot_events;
            bits = static_cast<float>(static_cast<int32_t>(bits) | events);
        }
        // The scene reads how many of the sender's periods the state ends
        // (a copy of the pending state that came twice ends none more).
        const bool again = replaces && std::memcmp(pending.words, d.boat_state.words, sizeof pending.words) == 0;
        if (!replaces)
            flags_->pending_states = 1;
        else if (!again)
            flags_->pending_states = static_cast<uint8_t>(std::min(flags_->pending_states + 1, 255));
        inbox_.boat_state = d.boat_state;
        flags_->last_state_sender = players_[slot].id;
        break;
    }
    }
    flags_->received[d.kind] = 1;
    return true;
}

bool netplay_session::deliver(int32_t player_id, const uint8_t* record, size_t size) {
    const int slot = slot_of(player_id);
    if (slot < 0 || !active() || !record)
        return false;
    return on_game_record(slot, record, size);
}

void netplay_session::on_receive(ENetPeer* peer, int channel, const uint8_t* data, size_t size) {
    if (size == 0)
        return;
    if (channel == channel_control)
        return on_control(peer, data, size);
    const int slot = slot_of_peer(peer);
    if (slot < 0 || !active())
        return log_drop(slot, "not a player");
    on_game_record(slot, data, size);
}

bool netplay_session::socket_has_data() const {
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    return host_ && enet_socket_wait(host_->socket, &condition, 0) == 0 && (condition & ENET_SOCKET_WAIT_RECEIVE);
}

void netplay_session::service() {
    if (!host_)
        return;
    ENetEvent ev;
    // ENet's hook for received datagrams reaches this session.
    struct serving_scope {
        netplay_session* before;
        explicit serving_scope(netplay_session* s) : before(serving_) { serving_ = s; }
        ~serving_scope() { serving_ = before; }
    } scope(this);
    note_places();
    // ENet reads at most 256 datagrams per call: behind a flood of garbage
    // a real connect would wait many frames. Reading goes on while the
    // socket holds datagrams, for a few milliseconds at most.
    const uint32_t start = plat::tick_count();
    for (int k = 0; k < max_events_per_service && host_; ++k) {
        const int r = enet_host_service(host_, &ev, 0);
        if (r < 0)
            break;
        if (r == 0) {
            if (plat::tick_count() - start >= flood_budget_ms || !socket_has_data())
                break;
            continue;
        }
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: on_connect(ev.peer); break;
        case ENET_EVENT_TYPE_DISCONNECT: on_disconnect(ev.peer); break;
        case ENET_EVENT_TYPE_RECEIVE:
            on_receive(ev.peer, ev.channelID, ev.packet->data, ev.packet->dataLength);
            enet_packet_destroy(ev.packet);
            break;
        default: break;
        }
    }
    if (host_) {
        drop_silent_peers();
        drop_half_open_peers();
        enet_host_flush(host_);
    }
}

bool netplay_session::places_scarce() const {
    int free_places = 0;
    for (size_t i = 0; i < host_->peerCount; ++i)
        free_places += host_->peers[i].state == ENET_PEER_STATE_DISCONNECTED;
    return free_places < spare_places;
}

void netplay_session::drop_half_open_peers() {
    const uint32_t now = plat::tick_count();
    const bool scarce = places_scarce();
    for (size_t i = 0; i < host_->peerCount && i < std::size(half_open_at_); ++i) {
        ENetPeer* p = &host_->peers[i];
        if (p->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
            half_open_at_[i] = 0;
            half_open_services_[i] = 0;
            continue;
        }
        if (half_open_services_[i] < patience_services)
            ++half_open_services_[i];
        if (half_open_at_[i] == 0) {
            half_open_at_[i] = now | 1;
        } else if (scarce && ms_since(now, half_open_at_[i]) > half_open_timeout_ms &&
                   half_open_services_[i] >= patience_services) {
            if (drop_log_unknown_.open(now, 1000))
                log_printf("netplay: a connect that was never completed was dropped");
            half_open_at_[i] = 0;
            half_open_services_[i] = 0;
            slow_down(p->address.host, p->address.port);
            enet_peer_reset(p);
        }
    }
}

void netplay_session::drop_silent_peers() {
    const uint32_t now = plat::tick_count();
    for (size_t i = 0; i < host_->peerCount && i < std::size(connected_at_); ++i) {
        ENetPeer* p = &host_->peers[i];
        if (p->state != ENET_PEER_STATE_CONNECTED) {
            connected_at_[i] = 0;
            connected_services_[i] = 0;
            continue;
        }
        if (p == host_peer_ || slot_of_peer(p) >= 0 || connected_at_[i] == 0)
            continue;
        if (connected_services_[i] < patience_services)
            ++connected_services_[i];
        if (ms_since(now, connected_at_[i]) > hello_timeout_ms && connected_services_[i] >= patience_services) {
            log_printf("netplay: a connection that did not introduce itself was closed");
            connected_at_[i] = 0;
            connected_services_[i] = 0;
            held_[i] = held_hello{};
            slow_down(p->address.host, p->address.port);
            enet_peer_disconnect_now(p, 0);
        }
    }
}

void netplay_session::poll() {
    service();
    if (!joining_)
        return;
    const uint32_t now = plat::tick_count();
    if (now - join_start_ms_ >= join_timeout_ms) {
        fail_join("Connection failed, no session was found");
        return;
    }
    if (now - last_trying_ms_ > 2000) {
        set_status("Trying to connect...");
        last_trying_ms_ = now;
    }
}

bool netplay_session::send(int32_t player_id, const uint8_t* record, size_t size) {
    if (!host_ || !active() || *count_ == 0 || size < 4)
        return false;
    const int32_t kind = static_cast<int32_t>(get_u32(record));
    if (netplay_message_size(kind) != size)
        return false;
    const bool state = kind == netplay_kind::boat_state;
    bool sent = false;
    for (int i = 0; i < max_netplay_players; ++i) {
        ENetPeer* p = peers_[i];
        if (!p || players_[i].id == 0 || p->state != ENET_PEER_STATE_CONNECTED)
            continue;
        if (player_id != 0 && players_[i].id != player_id)
            continue;
        ENetPacket* pk = enet_packet_create(record, size, state ? 0 : ENET_PACKET_FLAG_RELIABLE);
        if (!pk)
            continue;
        if (enet_peer_send(p, state ? channel_state : channel_reliable, pk) != 0)
            enet_packet_destroy(pk);
        else
            sent = true;
    }
    enet_host_flush(host_);
    return sent;
}
