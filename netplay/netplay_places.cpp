// How a session shares its connection places between the sources that ask
// for them, so that no flood of requests keeps a real player out: a request
// for a new connection (an ENet CONNECT) is looked at before ENet reads it.
//
// - A source (one address and port) holds at most guests_per_socket
//   connections that are no player yet; further requests are dropped.
// - While the places are scarce (fewer than spare_places free), a request
//   is heard only when it comes again: ENet sends a request again, with
//   the same connection id, until it is answered; a flood from forged
//   senders never hears an answer and never asks again, so it takes no
//   place. The requests turned away are remembered for a while.
// - One address holds at most guests_per_address guests; a further
//   request takes the place of that address's guest that goes first.
// - When every place is taken, a request takes the place of the guest that
//   goes first: of the lowest rank, then of the address that holds the
//   most, then the oldest.
// - A source whose connection was closed without introducing itself is not
//   heard for a while: 1 s, twice that for each further offence, at most
//   32 s, forgiven after a minute. A source whose place another request
//   took did nothing wrong (with forged senders, the flood took it): it is
//   heard as before.
//
// The guest that goes first: a closing one, then one whose handshake never
// completed, then one of those that came again after it was turned away,
// then one that completed its handshake and has not said hello yet, then
// one whose introduction waits for the host's word. A real player's
// connection completes its handshake and introduces itself in one round
// trip; a connection given up once the host's answer went out is lost to
// its sender (which takes itself for connected and does not ask again),
// so the places of handshakes that completed, and of requests that came
// again, are the last to go.
#include <enet/enet.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "core/log.h"
#include "netplay/netplay_session.h"
#include "platform/timing.h"

thread_local netplay_session* netplay_session::serving_ = nullptr;

namespace {

constexpr uint32_t first_wait_ms = 1000, longest_wait_ms = 32000, forgiven_after_ms = 60000;

// The bytes of a datagram that asks for a new connection, as ENet writes
// them: the header (peer id 0xFFF, maybe the sent time), the checksum,
// then the CONNECT command.
constexpr uint16_t no_peer = ENET_PROTOCOL_MAXIMUM_PEER_ID;
constexpr size_t connect_id_offset = offsetof(ENetProtocolConnect, connectID);

struct connect_request {
    bool valid = false;
    enet_uint32 connect_id = 0;
};

// Reads a datagram as a request for a new connection; valid only when it is
// one whose checksum holds (what ENet itself would take).
connect_request read_connect(const uint8_t* d, size_t n) {
    connect_request r;
    if (!d || n < 2 || n > ENET_PROTOCOL_MAXIMUM_MTU)
        return r;
    const uint16_t word = static_cast<uint16_t>(d[0] << 8 | d[1]);
    if ((word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) != no_peer ||
        (word & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED))
        return r;
    const size_t header = ((word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2) + sizeof(enet_uint32);
    if (n < header + sizeof(ENetProtocolConnect) ||
        (d[header] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return r;
    // The checksum of a request covers it with a zero in its own place.
    uint8_t copy[ENET_PROTOCOL_MAXIMUM_MTU];
    std::memcpy(copy, d, n);
    enet_uint32 sent = 0;
    const enet_uint32 zero = 0;
    std::memcpy(&sent, copy + header - sizeof sent, sizeof sent);
    std::memcpy(copy + header - sizeof zero, &zero, sizeof zero);
    ENetBuffer b;
    b.data = copy;
    b.dataLength = n;
    if (enet_crc32(&b, 1) != sent)
        return r;
    std::memcpy(&r.connect_id, d + header + connect_id_offset, sizeof r.connect_id);
    r.valid = true;
    return r;
}

bool closing(ENetPeerState s) {
    return s == ENET_PEER_STATE_DISCONNECT_LATER || s == ENET_PEER_STATE_DISCONNECTING ||
           s == ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT;
}

}  // namespace

int netplay_session::intercept(ENetHost* host, ENetEvent*) {
    netplay_session* s = serving_;
    if (!s || s->host_ != host || !host)
        return 0;
    return s->admit_datagram(host->receivedData, host->receivedDataLength) ? 0 : 1;
}

netplay_session::held_hello* netplay_session::held_of(ENetPeer* peer) {
    if (!host_ || !peer || peer < host_->peers || peer >= host_->peers + host_->peerCount)
        return nullptr;
    const size_t i = static_cast<size_t>(peer - host_->peers);
    return i < std::size(held_) ? &held_[i] : nullptr;
}

int netplay_session::guest_rank(const ENetPeer& p) const {
    if (p.state == ENET_PEER_STATE_DISCONNECTED || p.state == ENET_PEER_STATE_ZOMBIE || &p == host_peer_ ||
        p.data != nullptr)
        return -1;
    if (closing(p.state))
        return 0;
    const size_t i = static_cast<size_t>(&p - host_->peers);
    if (p.state != ENET_PEER_STATE_CONNECTED && p.state != ENET_PEER_STATE_CONNECTION_PENDING &&
        p.state != ENET_PEER_STATE_CONNECTION_SUCCEEDED)
        return i < std::size(asked_again_) && asked_again_[i] ? 2 : 1;
    if (p.state == ENET_PEER_STATE_CONNECTED && i < std::size(held_) && held_[i].peer == &p)
        return 4;
    return 3;
}

void netplay_session::note_places() {
    for (size_t i = 0; i < host_->peerCount && i < std::size(taken_order_); ++i) {
        if (host_->peers[i].state == ENET_PEER_STATE_DISCONNECTED) {
            taken_order_[i] = 0;
            asked_again_[i] = false;
        } else if (taken_order_[i] == 0) {
            taken_order_[i] = ++places_taken_;
            asked_again_[i] = false;
        }
    }
}

netplay_session::turned_away_connect& netplay_session::turned_away_entry(uint32_t host, uint16_t port,
                                                                   uint32_t connect_id) {
    uint32_t h = host * 0x9E3779B1u ^ (uint32_t(port) * 0x85EBCA6Bu) ^ connect_id;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return turned_away_[h % std::size(turned_away_)];
}

void netplay_session::turn_away(uint32_t host, uint16_t port, uint32_t connect_id) {
    turned_away_entry(host, port, connect_id) = turned_away_connect{host, port, connect_id, plat::tick_count(), true};
}

bool netplay_session::asks_again(uint32_t host, uint16_t port, uint32_t connect_id) {
    turned_away_connect& e = turned_away_entry(host, port, connect_id);
    if (!e.used || e.host != host || e.port != port || e.connect_id != connect_id)
        return false;
    const bool recent = plat::tick_count() - e.at_ms < turned_away_memory_ms;
    e = turned_away_connect{};
    return recent;
}

void netplay_session::place_taken(size_t i, bool again) {
    if (i >= std::size(taken_order_))
        return;
    taken_order_[i] = ++places_taken_;
    asked_again_[i] = again;
    half_open_at_[i] = 0;
    half_open_services_[i] = 0;
    connected_at_[i] = 0;
    connected_services_[i] = 0;
    held_[i] = held_hello{};
}

bool netplay_session::slowed(uint32_t host, uint16_t port) const {
    const uint32_t now = plat::tick_count();
    for (const slowed_source& s : slowed_)
        if (s.strikes && s.host == host && s.port == port && static_cast<int32_t>(s.until_ms - now) > 0)
            return true;
    return false;
}

void netplay_session::slow_down(uint32_t host, uint16_t port) {
    const uint32_t now = plat::tick_count();
    // The source's entry, else a free one, else the one heard of least
    // lately.
    slowed_source* at = nullptr;
    for (slowed_source& s : slowed_)
        if (s.strikes && s.host == host && s.port == port)
            at = &s;
    if (!at) {
        at = &slowed_[0];
        for (slowed_source& s : slowed_) {
            if (!s.strikes) {
                at = &s;
                break;
            }
            if (now - s.last_ms > now - at->last_ms)
                at = &s;
        }
        *at = slowed_source{host, port, 0, 0, 0};
    }
    if (at->strikes && now - at->last_ms > forgiven_after_ms)
        at->strikes = 0;
    if (at->strikes < 6)
        ++at->strikes;
    const uint32_t wait = std::min(first_wait_ms << (at->strikes - 1), longest_wait_ms);
    at->until_ms = now + wait;
    at->last_ms = now;
}

void netplay_session::close_guest(ENetPeer* p, const char* why) {
    const size_t i = static_cast<size_t>(p - host_->peers);
    if (places_log_.open(plat::tick_count(), 1000))
        log_printf("netplay: %s", why);
    // A handshake that never completed: if it was a real one, its request
    // comes again.
    if (p->state != ENET_PEER_STATE_CONNECTED && p->state != ENET_PEER_STATE_CONNECTION_PENDING &&
        p->state != ENET_PEER_STATE_CONNECTION_SUCCEEDED && !closing(p->state))
        turn_away(p->address.host, p->address.port, p->connectID);
    if (i < std::size(held_))
        held_[i] = held_hello{};
    if (i < std::size(taken_order_)) {
        taken_order_[i] = 0;
        asked_again_[i] = false;
    }
    // Without a word: this runs while ENet reads the datagrams.
    enet_peer_reset(p);
}

bool netplay_session::evict_guest(uint32_t host) {
    // The address of every guest, sorted, to count each address's guests.
    uint32_t addresses[connection_limit];
    size_t guests = 0;
    for (size_t i = 0; i < host_->peerCount && guests < std::size(addresses); ++i)
        if (guest_rank(host_->peers[i]) >= 0)
            addresses[guests++] = host_->peers[i].address.host;
    std::sort(addresses, addresses + guests);
    auto guests_of = [&](uint32_t address) {
        const auto r = std::equal_range(addresses, addresses + guests, address);
        return static_cast<int>(r.second - r.first);
    };
    ENetPeer* first = nullptr;
    int first_rank = 5, first_count = 0;
    uint64_t first_order = 0;
    for (size_t i = 0; i < host_->peerCount && i < std::size(taken_order_); ++i) {
        ENetPeer& p = host_->peers[i];
        const int rank = guest_rank(p);
        if (rank < 0 || (host != 0 && p.address.host != host))
            continue;
        const int count = guests_of(p.address.host);
        // A place not numbered yet was taken in this service: the newest.
        const uint64_t order = taken_order_[i] ? taken_order_[i] : UINT64_MAX;
        if (!first || rank < first_rank || (rank == first_rank && count > first_count) ||
            (rank == first_rank && count == first_count && order < first_order)) {
            first = &p;
            first_rank = rank;
            first_count = count;
            first_order = order;
        }
    }
    if (!first)
        return false;
    close_guest(first, first_rank == 0   ? "a closing connection was dropped for a newer one"
                       : first_rank <= 2 ? "a connect that was never completed was dropped for a newer one"
                                         : "a connection that did not introduce itself was closed for a newer one");
    return true;
}

bool netplay_session::admit_datagram(const uint8_t* data, size_t size) {
    const connect_request r = read_connect(data, size);
    if (!r.valid)
        return true;  // ENet reads it (or drops it) as usual
    const ENetAddress& from = host_->receivedAddress;
    int from_socket = 0, from_address = 0, free_places = 0;
    for (size_t i = 0; i < host_->peerCount; ++i) {
        const ENetPeer& p = host_->peers[i];
        if (p.state == ENET_PEER_STATE_DISCONNECTED) {
            ++free_places;
            continue;
        }
        // A request sent again for a connection under way: ENet knows it.
        if (p.address.host == from.host && p.address.port == from.port && p.connectID == r.connect_id)
            return true;
        if (guest_rank(p) < 0 || p.address.host != from.host)
            continue;
        ++from_address;
        from_socket += p.address.port == from.port;
    }
    const uint32_t now = plat::tick_count();
    const bool again = asks_again(from.host, from.port, r.connect_id);
    auto refuse_quietly = [&](const char* why) {
        if (places_log_.open(now, 1000)) {
            char text[32] = {};
            enet_address_get_host_ip(&from, text, sizeof text);
            log_printf("netplay: a connect from %s:%u was not heard (%s)", text, static_cast<unsigned>(from.port), why);
        }
        return false;
    };
    if (slowed(from.host, from.port))
        return refuse_quietly("it waits after one it left unintroduced");
    if (from_socket >= guests_per_socket)
        return refuse_quietly("it has connects under way");
    // While the places are scarce (a flood), a request is heard when it
    // comes again: a real sender's does, a forged sender's never.
    if (!again && free_places < spare_places) {
        turn_away(from.host, from.port, r.connect_id);
        return refuse_quietly("the places are scarce: it is heard when it comes again");
    }
    if (from_address >= guests_per_address && evict_guest(from.host))
        ++free_places;
    if (free_places == 0 && !evict_guest(0))
        return refuse_quietly("every place is taken by players");
    // ENet gives the request the first free place.
    for (size_t i = 0; i < host_->peerCount && i < std::size(taken_order_); ++i) {
        if (host_->peers[i].state == ENET_PEER_STATE_DISCONNECTED) {
            place_taken(i, again);
            break;
        }
    }
    return true;
}
