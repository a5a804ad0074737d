#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/log.h"
#include "core/netplay_flags.h"
#include "netplay/netplay.h"
#include "netplay/netplay_wire.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

// One network session over ENet. Every copy binds one UDP socket and is
// connected to every other player (a full mesh): a record goes straight to
// one player or to all, and when the host leaves the others agree without
// a word that the lowest remaining id hosts. Joining connects to the host
// and exchanges our own handshake (the application id, the version and the
// name); the host assigns the player ids and hands out the player table
// with the addresses, and the newcomer then connects to every other
// player. The handshake travels on its own channel; the seven game records
// keep their bytes (kinds 10-15 reliable and ordered, 16 unreliable and
// sequenced). Every datagram carries a checksum over the connection's
// random id, so that one that merely carries a player's address and port
// is not taken as that player's.
//
// Connection places are shared fairly between the sources that ask for
// them (netplay_places.cpp): one address and port holds at most a couple
// of connections that are no player yet, one address a share of the
// places; while the places are scarce a request is heard only when it
// comes again (a forged sender's never does); when the places run out,
// the newest request takes the place of a connection whose handshake
// never completed before one whose handshake did (the busiest address's
// first, the oldest of those), and a source whose connections were closed
// unintroduced waits longer before its next request is heard.
//
// Everything runs on the thread that calls service(): the program serves
// its session in every pass of the main loop and in the 200 ms poll.
// Player ids run from 1 to this; a host hands out the next free one,
// starting again from 1 past the top.
constexpr int32_t netplay_max_player_id = 0xFFFFFF;
// How long a join may take unless "netplay.cfg" says otherwise (ms).
constexpr uint32_t netplay_default_join_timeout_ms = 10000;

class netplay_session {
public:
    // A session with its own player table, flags and texts (tests).
    netplay_session();
    // The program's session: the table, the count and the flags are the
    // program's globals, the status text its status line. Its message
    // lines go where post_line takes them.
    netplay_session(netplay_player* players, int32_t* player_count, netplay_state_flags* flags, char* status,
                    size_t status_size);
    ~netplay_session();
    netplay_session(const netplay_session&) = delete;
    netplay_session& operator=(const netplay_session&) = delete;

    // Hosts (address ignored, port = local port, "" picks one) or joins the
    // host at address:port. A running attempt or session ends first. True
    // when hosting started or the join attempt runs. A player name that
    // shows as nothing (empty, or blanks only) is refused; a peer's is
    // shown as "Player <id>".
    bool start(bool is_host, const char* player_name, const char* address, const char* port);
    // Why the last start failed, as the user is told (a blank player name,
    // a port that is no number or cannot be opened, a host that cannot be
    // found): "" after a
    // start that did not fail. Also logged.
    const char* start_problem() const { return problem_; }
    // Ends everything; harmless when nothing runs.
    void close();
    // Handles every pending network event without waiting.
    void service();
    // The 200 ms poll: serves the network, ends a join that timed out with
    // "Connection failed, no session was found" and shows "Trying to
    // connect..." every 2 s meanwhile.
    void poll();

    bool joining() const { return joining_; }
    bool active() const { return flags_->session_active != 0; }
    bool is_host() const { return is_host_; }
    int32_t local_id() const { return local_id_; }
    // The UDP port the session is bound to (0 without one).
    uint16_t bound_port() const;
    // The address this copy listens on, as others reach it: the bound
    // address, else the machine's (netplay_get_local_address; 127.0.0.1
    // when it has none).
    void listen_address(char* out, size_t size) const;
    // Where the session is since its host left ("" before that, and after
    // close): the line that told the user.
    const char* place() const { return place_; }
    const char* find_player_name(int32_t id) const;
    int32_t player_count() const { return *count_; }
    const netplay_player* players() const { return players_; }
    netplay_state_flags& flags() { return *flags_; }
    // The latest received record of each kind (its flag in flags().received).
    const netplay_decoded& inbox() const { return inbox_; }
    const char* status() const { return status_; }
    // The latest message line ("" before the first).
    const char* message() const { return message_; }

    // Sends a record to one player (id) or to all (0). Nothing is sent
    // without an active session or without players.
    bool send(int32_t player_id, const uint8_t* record, size_t size);
    template <class M>
    bool send(int32_t player_id, const M& m) {
        uint8_t buf[netplay_max_message_size];
        const size_t n = netplay_encode(m, buf);
        return send(player_id, buf, n);
    }

    // Takes a game record as if the player with this id had sent it (the
    // fuzzer of the records); false when the id is no player's or the
    // record is dropped.
    bool deliver(int32_t player_id, const uint8_t* record, size_t size);

    // Settings.
    int32_t max_players = max_netplay_players;  // a join beyond it is refused
    uint32_t join_timeout_ms = netplay_default_join_timeout_ms;
    uint32_t hello_timeout_ms = 2000;           // a connection that says nothing is closed
    // A connection whose handshake never completes (a spoofed or lost
    // connect) frees its place after this.
    uint32_t half_open_timeout_ms = 1500;
    std::string bind_address;                   // "" = every interface
    bool publish_ip = true;                     // announce a hosted session on the web list
    // Called by the host when a new player appears while two or more play
    // (before the requests for the newcomer are raised).
    void (*on_newcomer)() = nullptr;
    // Where every message line goes as it comes (players joining and
    // leaving, chat, where the session went), several in one moment in
    // their order: the program's message log takes them all. The session
    // logs each line itself; message() holds the latest.
    void (*post_line)(const char* text) = nullptr;

private:
    void init_storage(netplay_player* players, int32_t* count, netplay_state_flags* flags, char* status,
                      size_t status_size);
    void set_status(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // A start refused: the reason kept for start_problem and logged.
    void refuse_start(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // The message line, logged as a line of the sender (message_sender)
    // and handed to post_line.
    void set_message(uint64_t sender, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void tell_place(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool open_host(uint16_t port);
    int add_player(int32_t id, const char* name, _ENetPeer* peer);
    void remove_player(int slot);
    void recount();
    int slot_of(int32_t id) const;
    int slot_of_peer(_ENetPeer* peer) const;
    void on_connect(_ENetPeer* peer);
    void on_disconnect(_ENetPeer* peer);
    void on_receive(_ENetPeer* peer, int channel, const uint8_t* data, size_t size);
    void on_control(_ENetPeer* peer, const uint8_t* data, size_t size);
    bool on_game_record(int slot, const uint8_t* data, size_t size);
    void send_control(_ENetPeer* peer, const uint8_t* data, size_t size);
    void refuse(_ENetPeer* peer, uint8_t reason);
    void player_created(int slot);
    void fail_join(const char* text);
    void log_drop(int slot, const char* why);
    void drop_silent_peers();
    int32_t take_next_id();
    void announce_newcomer(int slot);
    void on_announce(_ENetPeer* peer, const uint8_t* data, size_t size);
    void accept_announced(_ENetPeer* peer, int32_t id, const char* name);
    int expected_slot(int32_t id, _ENetPeer* peer) const;
    // Admits the held introductions the host has announced.
    void admit_held();

    netplay_player own_players_[max_netplay_players];
    int32_t own_count_ = 0;
    netplay_state_flags own_flags_;
    char own_status_[128] = {};
    char message_[256] = {};  // the latest message line
    char problem_[192] = {};  // why the last start failed

    netplay_player* players_ = nullptr;
    int32_t* count_ = nullptr;
    netplay_state_flags* flags_ = nullptr;
    char* status_ = nullptr;
    size_t status_size_ = 0;

    _ENetHost* host_ = nullptr;
    _ENetPeer* peers_[max_netplay_players] = {};  // per table entry (null for the own player)
    log_gate drop_log_[max_netplay_players] = {};  // a drop logged a second, per player
    log_gate drop_log_unknown_;                    // and for connections without a player
    _ENetPeer* host_peer_ = nullptr;  // the host while joining
    // ENet's places for connections: well above the players, so that
    // connects that never complete cannot keep real players out.
    static constexpr int connection_limit = 128;
    // When each ENet peer slot connected; a connection that has not
    // introduced itself within a few seconds is dropped.
    uint32_t connected_at_[connection_limit] = {};
    // When each slot's incoming handshake began (0: none running).
    uint32_t half_open_at_[connection_limit] = {};
    // The host's services since the slot's connection or handshake began:
    // a slot is dropped only after both its time and a few services have
    // passed, so that a host or a joiner slowed by a busy machine (a
    // service a second or slower) still completes its join.
    static constexpr uint8_t patience_services = 8;
    // Unfinished handshakes are dropped early only while fewer places than
    // this are free: a joiner that serves its session rarely (a copy
    // compiling its first frames on a busy machine answers a handshake
    // many seconds late) is not cut off by a host that serves often.
    // Otherwise ENet's own limit ends them. (A joiner's answer to the
    // handshake and its hello arrive together: a connection that then
    // says nothing is closed whether places are scarce or not.) While they
    // are scarce, a new request is heard only when it comes again.
    static constexpr int spare_places = 32;
    bool places_scarce() const;
    uint8_t connected_services_[connection_limit] = {};
    uint8_t half_open_services_[connection_limit] = {};
    void drop_half_open_peers();
    bool socket_has_data() const;

    // ---- the places (netplay_places.cpp)
    // The session whose network events are being served on this thread:
    // ENet's hook for received datagrams reaches it through this.
    static thread_local netplay_session* serving_;
    // ENet's hook, called with each received datagram before ENet reads
    // it: 1 drops it.
    static int intercept(_ENetHost* host, _ENetEvent* event);
    // Whether a received datagram may go on to ENet: anything but a valid
    // request for a new connection does; a request only within its
    // source's share, room made first where it is due.
    bool admit_datagram(const uint8_t* data, size_t size);
    // A connection that is no player yet: 0 closing, 1 its handshake never
    // completed, 2 the same but asked again after its place was taken, 3
    // completed but not introduced, 4 introduced and waiting for the
    // host's word; -1 for a player, a connection to one, the host while
    // joining, or a free place.
    int guest_rank(const _ENetPeer& p) const;
    // Frees the guest place that goes first (lowest rank, then of the
    // address that holds the most guests, then oldest), of one address
    // (host != 0) or of any; false when there is none.
    bool evict_guest(uint32_t host);
    // Drops a guest connection without a word (its source is not slowed:
    // another request took its place).
    void close_guest(_ENetPeer* p, const char* why);
    // A place taken by a new request: its times and counts start again.
    void place_taken(size_t i, bool asked_again);
    // The requests of a source whose connection was closed unintroduced
    // are not heard for a while, longer for each offence.
    void slow_down(uint32_t host, uint16_t port);
    bool slowed(uint32_t host, uint16_t port) const;
    // The order in which the places were taken (0: free), kept in each
    // service: the guest that goes first of its kind is the oldest.
    void note_places();
    static constexpr int guests_per_socket = 2;
    static constexpr int guests_per_address = connection_limit / 4;
    uint64_t taken_order_[connection_limit] = {};
    uint64_t places_taken_ = 0;
    // Whether the request of each place asked again for a connection it
    // was turned away from (a real sender's request comes again; a forged
    // one's never does).
    bool asked_again_[connection_limit] = {};
    // The requests turned away while the places were scarce, or whose
    // places were taken before their handshake completed, remembered for a
    // while: one entry per hash, a newer one takes it.
    struct turned_away_connect {
        uint32_t host = 0;
        uint16_t port = 0;
        uint32_t connect_id = 0;
        uint32_t at_ms = 0;
        bool used = false;
    };
    static constexpr uint32_t turned_away_memory_ms = 30000;
    turned_away_connect turned_away_[8192];
    turned_away_connect& turned_away_entry(uint32_t host, uint16_t port, uint32_t connect_id);
    void turn_away(uint32_t host, uint16_t port, uint32_t connect_id);
    // Whether a request is one that was turned away before (it is then
    // forgotten: it asked again once).
    bool asks_again(uint32_t host, uint16_t port, uint32_t connect_id);
    struct slowed_source {
        uint32_t host = 0;
        uint16_t port = 0;
        uint8_t strikes = 0;
        uint32_t until_ms = 0, last_ms = 0;
    };
    slowed_source slowed_[64];
    log_gate places_log_;  // a line of the places a second
    bool joining_ = false;
    bool is_host_ = true;
    int32_t local_id_ = 0;
    int32_t host_id_ = 0;
    int32_t next_id_ = 1;
    char name_[netplay_name_size] = {};
    char place_[160] = {};
    std::string port_;
    uint32_t join_start_ms_ = 0;
    uint32_t last_trying_ms_ = 0;
    netplay_decoded inbox_;
    // Newcomers the host announced (their id and the address it saw), whom
    // this copy admits when they introduce themselves; nobody else is. An
    // announcement by another player (`by`) counts once that player hosts:
    // after the host left, the new host's word can come before this copy
    // has seen the old one go.
    struct expected_player {
        int32_t id = 0;
        int32_t by = 0;
        uint32_t address = 0;
        uint16_t port = 0;
        uint32_t until_ms = 0;
    };
    expected_player expected_[max_netplay_players];
    // Introductions that came before the host's announcement of them, one
    // per connection place (so held within the places' shares).
    struct held_hello {
        _ENetPeer* peer = nullptr;
        int32_t id = 0;
        char name[netplay_name_size] = {};
    };
    held_hello held_[connection_limit];
    // The held introduction of a connection (null when none).
    held_hello* held_of(_ENetPeer* peer);
};
