#include <gtest/gtest.h>

#include <enet/enet.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "netplay/netplay_session.h"
#include "platform/timing.h"
#include "tests/support/temp_dir.h"

namespace {

using session_ptr = std::unique_ptr<netplay_session>;

session_ptr make_session() {
    auto s = std::make_unique<netplay_session>();
    s->bind_address = "127.0.0.1";
    s->publish_ip = false;
    s->join_timeout_ms = 30000;
    return s;
}

// Serves every session until done() holds, for at most max_ms.
bool pump(const std::vector<netplay_session*>& all, const std::function<bool()>& done, uint32_t max_ms = 60000) {
    const uint32_t start = plat::tick_count();
    for (;;) {
        for (auto* s : all)
            s->poll();
        if (done())
            return true;
        if (plat::tick_count() - start > max_ms)
            return false;
        plat::sleep_ms(2);
    }
}

std::string port_of(const netplay_session& s) { return std::to_string(s.bound_port()); }

// An ENet host of the test's own that frames its datagrams as the program
// does (each with a checksum over its connection's id), bound to an address
// of the loopback net (null: any) or unbound.
ENetHost* raw_host(size_t peers, const char* bind_ip = nullptr, uint16_t port = 0) {
    ENetAddress a{};
    if (bind_ip) {
        enet_address_set_host_ip(&a, bind_ip);
        a.port = port;
    }
    ENetHost* h = enet_host_create(bind_ip ? &a : nullptr, peers, 3, 0, 0);
    if (h)
        h->checksum = enet_crc32;
    return h;
}

ENetAddress loopback(uint16_t port) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    return a;
}

// A host and n joiners, all in session.
struct party {
    std::vector<session_ptr> s;
    std::vector<netplay_session*> all() const {
        std::vector<netplay_session*> v;
        for (auto& p : s)
            v.push_back(p.get());
        return v;
    }
    bool host(const char* name = "Host") {
        s.push_back(make_session());
        return s.back()->start(true, name, "", "0");
    }
    // A joiner at an address of the loopback net.
    bool join(const std::string& name, const char* at = "127.0.0.1") {
        s.push_back(make_session());
        netplay_session* j = s.back().get();
        j->bind_address = at;
        if (!j->start(false, name.c_str(), "127.0.0.1", port_of(*s[0]).c_str()))
            return false;
        return pump(all(), [&] { return !j->joining(); });
    }
    bool everyone_sees(int32_t n) {
        return pump(all(), [&] {
            for (auto& p : s)
                if (p->active() && p->player_count() != n)
                    return false;
            return true;
        });
    }
};

TEST(NetplaySession, HostAndJoinersShareTheTableAndRecords) {
    party p;
    ASSERT_TRUE(p.host("Ann"));
    netplay_session& host = *p.s[0];
    EXPECT_TRUE(host.active());
    EXPECT_TRUE(host.is_host());
    EXPECT_EQ(host.player_count(), 1);
    EXPECT_STREQ(host.status(), "Session is active you are the host");
    // The host's own player raises no requests.
    EXPECT_EQ(host.flags().send_request[11], 0);

    ASSERT_TRUE(p.join("Bob"));
    netplay_session& bob = *p.s[1];
    EXPECT_TRUE(bob.active());
    EXPECT_FALSE(bob.is_host());
    EXPECT_STREQ(bob.status(), "Session is active you are logged in");
    EXPECT_EQ(bob.flags().reset_scene, 1);
    ASSERT_TRUE(p.everyone_sees(2));
    EXPECT_STREQ(host.message(), "Bob has joined the game");
    for (int k = 11; k <= 14; ++k)
        EXPECT_EQ(host.flags().send_request[k], 1) << k;
    EXPECT_EQ(host.flags().request_destination, bob.local_id());
    EXPECT_STREQ(bob.find_player_name(host.local_id()), "Ann");
    EXPECT_STREQ(host.find_player_name(bob.local_id()), "Bob");

    ASSERT_TRUE(p.join("Cid"));
    netplay_session& cid = *p.s[2];
    ASSERT_TRUE(p.everyone_sees(3));
    // Cid reaches Bob directly.
    EXPECT_STREQ(bob.find_player_name(cid.local_id()), "Cid");

    // A 127-character chat from Cid to all arrives whole at both.
    netplay_msg_chat chat;
    std::memset(chat.text, 'c', 127);
    ASSERT_TRUE(cid.send(0, chat));
    ASSERT_TRUE(pump(p.all(), [&] { return host.flags().received[10] && bob.flags().received[10]; }));
    EXPECT_EQ(std::strlen(bob.inbox().chat.text), 127u);
    EXPECT_EQ(std::string(bob.message()), "Cid - " + std::string(127, 'c'));

    // A state to one player only.
    netplay_msg_boat_state st;
    st.boat_number = 1;
    st.words[netplay_state::east] = 12.5f;
    // States travel unreliably and on a loaded machine the connection's
    // throttle drops some: it goes again every half second until it arrives.
    bool arrived = false;
    for (int attempt = 0; attempt < 120 && !arrived; ++attempt) {
        ASSERT_TRUE(bob.send(cid.local_id(), st));
        arrived = pump(p.all(), [&] { return cid.flags().received[16] != 0; }, 500);
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(cid.flags().last_state_sender, bob.local_id());
    EXPECT_EQ(cid.inbox().boat_state.words[netplay_state::east], 12.5f);
    EXPECT_EQ(host.flags().received[16], 0);

    // Two weather records in a row: the latest wins.
    netplay_msg_weather w;
    w.wind_speed = 1;
    ASSERT_TRUE(host.send(0, w));
    w.wind_speed = 2;
    ASSERT_TRUE(host.send(0, w));
    ASSERT_TRUE(pump(p.all(), [&] { return bob.inbox().weather.wind_speed == 2.0f; }));
}

// A player that chats without end keeps neither another player's chat nor
// anybody's coming and going out of the log: each player's lines count
// apart (the players at addresses of their own).
TEST(NetplaySession, ANoisyPlayerDoesNotSilenceTheOthersInTheLog) {
    party p;
    ASSERT_TRUE(p.host());
    ASSERT_TRUE(p.join("Noisy", "127.0.0.2"));
    ASSERT_TRUE(p.join("Quiet", "127.0.0.3"));
    ASSERT_TRUE(p.everyone_sees(3));
    netplay_session& host = *p.s[0];
    log_clear();
    netplay_msg_chat chat;
    for (int k = 0; k < 100; ++k) {
        std::snprintf(chat.text, sizeof chat.text, "noise %d", k);
        ASSERT_TRUE(p.s[1]->send(0, chat));
    }
    ASSERT_TRUE(pump(p.all(), [&] { return std::strcmp(host.message(), "Noisy - noise 99") == 0; }));
    std::snprintf(chat.text, sizeof chat.text, "fair winds");
    ASSERT_TRUE(p.s[2]->send(0, chat));
    ASSERT_TRUE(pump(p.all(), [&] { return std::strcmp(host.message(), "Quiet - fair winds") == 0; }));
    ASSERT_TRUE(p.join("Late", "127.0.0.4"));
    ASSERT_TRUE(p.everyone_sees(4));
    p.s[3]->close();
    ASSERT_TRUE(pump(p.all(), [&] { return host.player_count() == 3; }));

    const std::string text = log_text;
    size_t noise = 0;
    for (size_t at = text.find("Noisy - noise"); at != std::string::npos; at = text.find("Noisy - noise", at + 1))
        ++noise;
    EXPECT_EQ(noise, static_cast<size_t>(log_repeat_limit));
    EXPECT_NE(text.find("Quiet - fair winds\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Late has joined the game\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Late has left the game\n"), std::string::npos) << text;
}

TEST(NetplaySession, ALeavingPlayersEntryIsTakenByTheNext) {
    party p;
    ASSERT_TRUE(p.host());
    ASSERT_TRUE(p.join("A"));
    ASSERT_TRUE(p.join("B"));
    ASSERT_TRUE(p.join("C"));
    ASSERT_TRUE(p.everyone_sees(4));
    netplay_session& host = *p.s[0];
    EXPECT_STREQ(host.players()[2].name, "B");
    const int32_t c_id = p.s[3]->local_id();
    p.s[2]->close();
    ASSERT_TRUE(pump(p.all(), [&] { return host.player_count() == 3 && p.s[1]->player_count() == 3; }));
    EXPECT_STREQ(host.message(), "B has left the game");
    EXPECT_EQ(host.players()[2].id, 0);
    EXPECT_STREQ(host.find_player_name(c_id), "C");
    ASSERT_TRUE(p.join("D"));
    ASSERT_TRUE(p.everyone_sees(4));
    EXPECT_STREQ(host.players()[2].name, "D");
    EXPECT_STREQ(host.find_player_name(c_id), "C");
}

TEST(NetplaySession, AFullSessionRefusesTheNextPlayer) {
    party p;
    ASSERT_TRUE(p.host());
    p.s[0]->max_players = 3;
    ASSERT_TRUE(p.join("A"));
    ASSERT_TRUE(p.join("B"));
    ASSERT_TRUE(p.everyone_sees(3));
    ASSERT_TRUE(p.join("D"));
    netplay_session& d = *p.s[3];
    EXPECT_FALSE(d.active());
    EXPECT_STREQ(d.status(), "Connection refused, the session is full");
    EXPECT_EQ(p.s[0]->player_count(), 3);
}

TEST(NetplaySession, JoiningWithoutAHostFailsInTime) {
    // A port that nothing listens on any more.
    auto gone = make_session();
    ASSERT_TRUE(gone->start(true, "x", "", "0"));
    const std::string port = port_of(*gone);
    gone->close();

    auto j = make_session();
    j->join_timeout_ms = 1000;
    ASSERT_TRUE(j->start(false, "Lone", "127.0.0.1", port.c_str()));
    EXPECT_TRUE(j->joining());
    ASSERT_TRUE(pump({j.get()}, [&] { return !j->joining(); }, 60000));
    EXPECT_FALSE(j->active());
    EXPECT_STREQ(j->status(), "Connection failed, no session was found");
    // A failed join leaves this copy a joiner.
    EXPECT_FALSE(j->is_host());

    // A start during a running attempt ends the attempt first.
    ASSERT_TRUE(j->start(false, "Lone", "127.0.0.1", port.c_str()));
    ASSERT_TRUE(j->start(true, "Lone", "", "0"));
    EXPECT_FALSE(j->joining());
    EXPECT_TRUE(j->active());
    EXPECT_EQ(j->player_count(), 1);
    pump({j.get()}, [] { return false; }, 1200);
    EXPECT_TRUE(j->active());
    EXPECT_STREQ(j->status(), "Session is active you are the host");
}

std::vector<std::string> lines_heard;
void hear(const char* text) { lines_heard.emplace_back(text); }

// A joiner of a session of two meets both players in one moment: every
// message line goes on in its order (none replaces another), each logged
// once.
TEST(NetplaySession, AJoinerHearsOfEveryPlayerInOrder) {
    party p;
    ASSERT_TRUE(p.host("Ann"));
    ASSERT_TRUE(p.join("Bob"));
    ASSERT_TRUE(p.everyone_sees(2));
    lines_heard.clear();
    log_clear();
    auto cy = make_session();
    cy->post_line = hear;
    ASSERT_TRUE(cy->start(false, "Cy", "127.0.0.1", port_of(*p.s[0]).c_str()));
    std::vector<netplay_session*> all = p.all();
    all.push_back(cy.get());
    ASSERT_TRUE(pump(all, [&] { return cy->active() && cy->player_count() == 3; }));
    EXPECT_EQ(lines_heard, (std::vector<std::string>{"Ann has joined the game", "Bob has joined the game"}));
    EXPECT_STREQ(cy->message(), "Bob has joined the game");
    const std::string logged(log_text, strnlen(log_text, sizeof log_text));
    for (const char* line : {"Ann has joined the game", "Bob has joined the game"}) {
        const size_t first = logged.find(line);
        EXPECT_NE(first, std::string::npos) << line;
        EXPECT_EQ(logged.find(line, first + 1), std::string::npos) << line;
    }
    // A chat line and a player gone follow in their turn (once Bob reaches
    // Cy).
    ASSERT_TRUE(pump(all, [&] {
        for (const netplay_session* x : all)
            if (x->player_count() != 3)
                return false;
        return true;
    }));
    netplay_msg_chat chat;
    std::snprintf(chat.text, sizeof chat.text, "fair winds");
    ASSERT_TRUE(p.s[1]->send(0, chat));
    ASSERT_TRUE(pump(all, [&] { return lines_heard.size() == 3; }));
    p.s[1]->close();
    ASSERT_TRUE(pump(all, [&] { return lines_heard.size() == 4; }));
    EXPECT_EQ(lines_heard[2], "Bob - fair winds");
    EXPECT_EQ(lines_heard[3], "Bob has left the game");
    cy->close();
}

TEST(NetplaySession, WhenTheHostLeavesTheLowestIdHosts) {
    party p;
    ASSERT_TRUE(p.host());
    ASSERT_TRUE(p.join("A"));
    ASSERT_TRUE(p.join("B"));
    ASSERT_TRUE(p.everyone_sees(3));
    netplay_session& a = *p.s[1];
    netplay_session& b = *p.s[2];
    ASSERT_LT(a.local_id(), b.local_id());
    p.s[0]->close();
    p.s[0]->close();  // closing twice does nothing more
    EXPECT_TRUE(p.s[0]->is_host());  // kept by close
    ASSERT_TRUE(pump(p.all(), [&] { return a.player_count() == 2 && b.player_count() == 2; }));
    EXPECT_TRUE(a.is_host());
    EXPECT_STREQ(a.status(), "You are now the host");
    EXPECT_FALSE(b.is_host());
    // Both say where the session is now: where the new host's socket
    // listens (its port picked when it joined), as each reaches it.
    const std::string at = "The session is now at 127.0.0.1:" + port_of(a);
    EXPECT_EQ(a.place(), at + ", you host it");
    EXPECT_EQ(b.place(), at + ", A hosts it");
    EXPECT_STREQ(a.message(), a.place());
    // The new host admits newcomers.
    p.s.erase(p.s.begin());
    auto c = make_session();
    ASSERT_TRUE(c->start(false, "C", "127.0.0.1", port_of(a).c_str()));
    std::vector<netplay_session*> all = {&a, &b, c.get()};
    ASSERT_TRUE(pump(all, [&] { return c->active() && b.player_count() == 3 && a.player_count() == 3; }));
    EXPECT_STREQ(b.find_player_name(c->local_id()), "C");
    // A session of its own says nothing of where a session went.
    EXPECT_STREQ(c->place(), "");
    a.close();
    EXPECT_STREQ(a.place(), "");
}

// The host that left joins again at the place the new host listens (the
// port its socket was given when it joined), and every player admits it.
TEST(NetplaySession, TheHostThatLeftJoinsTheNewHostAgain) {
    party p;
    ASSERT_TRUE(p.host("Ann"));
    ASSERT_TRUE(p.join("Bob"));
    ASSERT_TRUE(p.join("Cy"));
    ASSERT_TRUE(p.everyone_sees(3));
    netplay_session& ann = *p.s[0];
    netplay_session& bob = *p.s[1];
    netplay_session& cy = *p.s[2];
    ann.close();
    ASSERT_TRUE(pump(p.all(), [&] { return bob.is_host() && cy.player_count() == 2; }));
    ASSERT_TRUE(ann.start(false, "Ann", "127.0.0.1", port_of(bob).c_str()));
    ASSERT_TRUE(pump(p.all(), [&] {
        return ann.active() && bob.player_count() == 3 && cy.player_count() == 3 && ann.player_count() == 3;
    }));
    EXPECT_STREQ(cy.find_player_name(ann.local_id()), "Ann");
    EXPECT_STREQ(bob.find_player_name(ann.local_id()), "Ann");
}

// The same while the third copy serves nothing (a copy busy loading): it
// learns of the old host's leaving, the new host's word about the newcomer
// and the newcomer's introduction all at once, and admits it.
TEST(NetplaySession, TheHostThatLeftJoinsAgainWhileAnotherCopyIsBusy) {
    party p;
    ASSERT_TRUE(p.host("Ann"));
    ASSERT_TRUE(p.join("Bob"));
    ASSERT_TRUE(p.join("Cy"));
    ASSERT_TRUE(p.everyone_sees(3));
    netplay_session& ann = *p.s[0];
    netplay_session& bob = *p.s[1];
    netplay_session& cy = *p.s[2];
    ann.close();
    ASSERT_TRUE(pump({&ann, &bob}, [&] { return bob.is_host(); }));
    ASSERT_TRUE(ann.start(false, "Ann", "127.0.0.1", port_of(bob).c_str()));
    ASSERT_TRUE(pump({&ann, &bob}, [&] { return ann.active() && bob.player_count() == 3; }));
    ASSERT_TRUE(pump(p.all(), [&] { return cy.player_count() == 3 && cy.find_player_name(ann.local_id()); }, 20000));
    EXPECT_STREQ(cy.find_player_name(ann.local_id()), "Ann");
}

TEST(NetplaySession, NothingIsSentWithoutASession) {
    auto s = make_session();
    netplay_msg_chat chat;
    EXPECT_FALSE(s->send(0, chat));
    ASSERT_TRUE(s->start(true, "Solo", "", "0"));
    // Alone: nobody to send to.
    EXPECT_FALSE(s->send(0, chat));
    s->close();
    s->close();
    EXPECT_FALSE(s->active());
    EXPECT_EQ(s->player_count(), 0);
}

// A raw client floods the host with random packets on every channel, before
// and after a valid hello: the host keeps running and accepts nothing.
TEST(NetplaySession, ARawFloodChangesNothing) {
    party p;
    ASSERT_TRUE(p.host());
    ASSERT_TRUE(p.join("A"));
    ASSERT_TRUE(p.everyone_sees(2));
    netplay_session& host = *p.s[0];
    for (auto& r : host.flags().received)
        r = 0;

    ENetHost* raw = raw_host(1);
    ASSERT_NE(raw, nullptr);
    const ENetAddress a = loopback(host.bound_port());
    ENetPeer* peer = enet_host_connect(raw, &a, 3, 0);
    ASSERT_NE(peer, nullptr);
    bool connected = false;
    ASSERT_TRUE(pump(p.all(), [&] {
        ENetEvent ev;
        while (enet_host_service(raw, &ev, 0) > 0)
            if (ev.type == ENET_EVENT_TYPE_CONNECT)
                connected = true;
            else if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
        return connected;
    }));
    std::mt19937 rng(47);
    log_clear();
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> data(1 + rng() % 1400);
        for (auto& b : data)
            b = static_cast<uint8_t>(rng());
        if (i % 3 == 0 && data.size() >= 4) {
            // Valid kinds with wrong sizes or contents.
            data[0] = static_cast<uint8_t>(10 + rng() % 7);
            data[1] = data[2] = data[3] = 0;
        }
        ENetPacket* pk = enet_packet_create(data.data(), data.size(), i % 2 ? ENET_PACKET_FLAG_RELIABLE : 0);
        enet_peer_send(peer, static_cast<uint8_t>(i % 3), pk);
        if (i % 50 == 0) {
            enet_host_flush(raw);
            for (auto* s : p.all())
                s->service();
        }
    }
    enet_host_flush(raw);
    pump(p.all(), [] { return false; }, 300);
    EXPECT_TRUE(host.active());
    EXPECT_EQ(host.player_count(), 2);
    // Drops are logged at most once a second per connection.
    int drops = 0;
    for (const char* p = log_text; (p = std::strstr(p, "was dropped")); ++p)
        ++drops;
    EXPECT_GE(drops, 1);
    EXPECT_LE(drops, 4);
    for (int k = 10; k <= 16; ++k)
        EXPECT_EQ(host.flags().received[k], 0) << k;
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(raw);
    // The session still works.
    netplay_msg_chat chat;
    std::strcpy(chat.text, "still here");
    ASSERT_TRUE(p.s[1]->send(0, chat));
    ASSERT_TRUE(pump(p.all(), [&] { return host.flags().received[10] != 0; }));
    EXPECT_STREQ(host.inbox().chat.text, "still here");
}

// A raw ENet client or host that speaks the control records by hand.
struct raw_copy {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;
    std::vector<std::vector<uint8_t>> received;
    std::vector<ENetPeer*> received_from;  // the connection each came on
    explicit raw_copy(bool listen) : host(raw_host(4, listen ? "127.0.0.1" : nullptr)) {}
    ~raw_copy() {
        if (host)
            enet_host_destroy(host);
    }
    void connect_to(uint16_t port) {
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        peer = enet_host_connect(host, &a, 3, 0);
    }
    void service() {
        ENetEvent ev;
        while (enet_host_service(host, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
                if (!peer)
                    peer = ev.peer;
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                received.emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                received_from.push_back(ev.peer);
                enet_packet_destroy(ev.packet);
            }
        }
    }
    void send(const std::vector<uint8_t>& rec, ENetPeer* to = nullptr) {
        enet_peer_send(to ? to : peer, 0, enet_packet_create(rec.data(), rec.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }
    // The connection whose first record was a hello (1) with this name.
    ENetPeer* hello_from(const char* name) const {
        for (size_t i = 0; i < received.size(); ++i)
            if (received[i].size() > 21 + std::strlen(name) && received[i][0] == 1 &&
                std::memcmp(received[i].data() + 21, name, std::strlen(name) + 1) == 0)
                return received_from[i];
        return nullptr;
    }
};

// A copy (J) joining the raw host: null unless the host has its hello.
session_ptr join_the_raw_host(raw_copy& fake) {
    auto j = make_session();
    if (!j->start(false, "J", "127.0.0.1", std::to_string(fake.host->address.port).c_str()))
        return nullptr;
    std::vector<netplay_session*> all = {j.get()};
    if (!pump(all, [&] {
            fake.service();
            return !fake.received.empty();
        }))
        return nullptr;
    return j;
}

void put_le32(std::vector<uint8_t>& r, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        r.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A hello (1) or peer_hello (4) record of this program's version.
std::vector<uint8_t> hello_record(uint8_t kind, const char* name, int32_t id) {
    std::vector<uint8_t> r = {kind, 0x9E, 0xBC, 0x88, 0x20, 0x5D, 0x55, 0x4C, 0xAC,
                              0xAE, 0x08, 0x28, 0xBB, 0xC7, 0xFC, 0x76, 0x6C};
    put_le32(r, 2);  // this program's version of the handshake
    std::vector<uint8_t> n(40, 0);
    std::memcpy(n.data(), name, std::strlen(name));
    r.insert(r.end(), n.begin(), n.end());
    if (kind == 4)
        put_le32(r, static_cast<uint32_t>(id));
    return r;
}

// A welcome (2) from a host: the joiner's id, the host's id and the players
// listed with the addresses where the others reach them.
struct listed {
    int32_t id;
    const char* name;
    ENetAddress at;
};
std::vector<uint8_t> welcome_record(int32_t id, int32_t host_id, const std::vector<listed>& players) {
    std::vector<uint8_t> w = {2};
    put_le32(w, static_cast<uint32_t>(id));
    put_le32(w, static_cast<uint32_t>(host_id));
    w.push_back(static_cast<uint8_t>(players.size()));
    for (const listed& p : players) {
        put_le32(w, static_cast<uint32_t>(p.id));
        std::vector<uint8_t> entry(46, 0);
        std::memcpy(entry.data(), p.name, std::strlen(p.name));
        std::memcpy(entry.data() + 40, &p.at.host, 4);  // network order
        entry[44] = static_cast<uint8_t>(p.at.port);
        entry[45] = static_cast<uint8_t>(p.at.port >> 8);
        w.insert(w.end(), entry.begin(), entry.end());
    }
    return w;
}

// The host's word (5) that the player with this id joined from there.
std::vector<uint8_t> announce_record(int32_t id, const ENetAddress& at) {
    std::vector<uint8_t> r = {5};
    put_le32(r, static_cast<uint32_t>(id));
    const uint8_t* h = reinterpret_cast<const uint8_t*>(&at.host);
    r.insert(r.end(), h, h + 4);
    r.push_back(static_cast<uint8_t>(at.port));
    r.push_back(static_cast<uint8_t>(at.port >> 8));
    return r;
}

// A chat line from a peer reaches the log and the message line with its
// control characters shown as '?': it cannot forge a log line or drive the
// terminal.
TEST(NetplaySession, ChatControlCharactersAreReplaced) {
    party p;
    ASSERT_TRUE(p.host());
    ASSERT_TRUE(p.join("A"));
    ASSERT_TRUE(p.everyone_sees(2));
    netplay_session& host = *p.s[0];
    netplay_msg_chat chat;
    std::strcpy(chat.text, "hi\nnetplay: forged line\x1b[2J\r\x7f\tend");
    log_clear();
    ASSERT_TRUE(p.s[1]->send(0, chat));
    ASSERT_TRUE(pump(p.all(), [&] { return host.flags().received[10] != 0; }));
    const char* shown = "A - hi?netplay: forged line?[2J???end";
    EXPECT_STREQ(host.message(), shown);
    EXPECT_STREQ(host.inbox().chat.text, "hi?netplay: forged line?[2J???end");
    EXPECT_NE(std::strstr(log_text, shown), nullptr) << log_text;
    EXPECT_EQ(std::strstr(log_text, "\nnetplay: forged"), nullptr);
    EXPECT_EQ(std::strchr(log_text, '\x1b'), nullptr);
}

// A copy that names its player with nothing (a start of this program
// refuses that; a copy of another make or a forged record does not) is
// known by its id: nobody sees " has joined the game" or a blank row. The
// host hears it in the hello; a joiner in the host's table of players.
TEST(NetplaySession, APeersBlankNameIsShownAsItsId) {
    for (const char* name : {"", " ", "\xA0 \xA0"}) {
        SCOPED_TRACE(std::string("\"") + name + "\"");
        party p;
        ASSERT_TRUE(p.host("Ann"));
        netplay_session& host = *p.s[0];
        raw_copy peer(false);
        ASSERT_NE(peer.host, nullptr);
        peer.connect_to(host.bound_port());
        ASSERT_TRUE(pump(p.all(), [&] {
            peer.service();
            return peer.connected;
        }));
        log_clear();
        peer.send(hello_record(1, name, 0));
        ASSERT_TRUE(pump(p.all(), [&] {
            peer.service();
            return host.player_count() == 2;
        }));
        int32_t id = 0;
        for (int i = 0; i < max_netplay_players; ++i)
            if (host.players()[i].id != 0 && host.players()[i].id != host.local_id())
                id = host.players()[i].id;
        const std::string shown = "Player " + std::to_string(id);
        EXPECT_STREQ(host.find_player_name(id), shown.c_str());
        EXPECT_EQ(std::string(host.message()), shown + " has joined the game");
        EXPECT_NE(std::strstr(log_text, ("player " + std::to_string(id) + " gave a blank name").c_str()), nullptr)
            << log_text;

        // A host whose table lists a blank name.
        raw_copy fake(true);
        ASSERT_NE(fake.host, nullptr);
        auto j = join_the_raw_host(fake);
        ASSERT_NE(j, nullptr);
        std::vector<netplay_session*> all = {j.get()};
        fake.send(welcome_record(5, 1, {{1, name, loopback(fake.host->address.port)}}));
        ASSERT_TRUE(pump(all, [&] {
            fake.service();
            return j->active();
        }));
        EXPECT_STREQ(j->find_player_name(1), "Player 1");
        EXPECT_STREQ(j->message(), "Player 1 has joined the game");
        j->close();
    }
}

// A copy that joined accepts introductions only from the players its host
// announced: an outsider's peer_hello, whatever id it claims, is not taken
// (and its connection is closed), while a real newcomer gets in.
TEST(NetplaySession, AnOutsiderCannotJoinACopyThatJoined) {
    party p;
    ASSERT_TRUE(p.host());
    ASSERT_TRUE(p.join("A"));
    ASSERT_TRUE(p.everyone_sees(2));
    netplay_session& a = *p.s[1];
    a.hello_timeout_ms = 300;
    log_clear();
    for (int32_t id : {3, 77, 2147483647}) {
        SCOPED_TRACE(id);
        raw_copy outsider(false);
        ASSERT_NE(outsider.host, nullptr);
        outsider.connect_to(a.bound_port());
        ASSERT_TRUE(pump(p.all(), [&] {
            outsider.service();
            return outsider.connected;
        }));
        outsider.send(hello_record(4, "Mallory", id));
        pump(p.all(), [&] {
            outsider.service();
            return false;
        }, 500);
        EXPECT_EQ(a.player_count(), 2);
        EXPECT_EQ(a.find_player_name(id), nullptr);
        EXPECT_STRNE(a.message(), "Mallory has joined the game");
    }
    EXPECT_NE(std::strstr(log_text, "player id 77 is not announced by the host"), nullptr) << log_text;
    EXPECT_NE(std::strstr(log_text, "did not introduce itself was closed"), nullptr) << log_text;
    // A newcomer the host admits reaches A too.
    ASSERT_TRUE(p.join("B"));
    ASSERT_TRUE(p.everyone_sees(3));
    EXPECT_STREQ(a.find_player_name(p.s[2]->local_id()), "B");
}

// A welcome that lists ids beyond the table's range: those are left out; the
// joiner's own id at the top of the range does not overflow when it becomes
// the host, and its newcomers get ids within the range.
TEST(NetplaySession, WelcomeIdsAreCheckedAndTheNextIdDoesNotOverflow) {
    raw_copy fake(true);
    ASSERT_NE(fake.host, nullptr);
    auto j = join_the_raw_host(fake);
    ASSERT_NE(j, nullptr);
    std::vector<netplay_session*> all = {j.get()};
    ASSERT_EQ(fake.received[0][0], 1);  // the hello
    const ENetAddress at = loopback(fake.host->address.port);
    log_clear();
    fake.send(welcome_record(netplay_max_player_id, 1, {{1, "Fake", at}, {2147483647, "Fake", at}}));
    ASSERT_TRUE(pump(all, [&] {
        fake.service();
        return j->active();
    }));
    EXPECT_EQ(j->local_id(), netplay_max_player_id);
    EXPECT_EQ(j->player_count(), 2);
    EXPECT_EQ(j->find_player_name(2147483647), nullptr);
    EXPECT_NE(std::strstr(log_text, "player id 2147483647, out of range"), nullptr) << log_text;
    // The host goes: J hosts, and hands out an id within the range.
    enet_peer_disconnect_now(fake.peer, 0);
    enet_host_flush(fake.host);
    ASSERT_TRUE(pump(all, [&] { return j->is_host() && j->player_count() == 1; }));
    auto c = make_session();
    ASSERT_TRUE(c->start(false, "C", "127.0.0.1", port_of(*j).c_str()));
    all.push_back(c.get());
    ASSERT_TRUE(pump(all, [&] { return c->active() && j->player_count() == 2; }));
    EXPECT_GE(c->local_id(), 1);
    EXPECT_LE(c->local_id(), netplay_max_player_id);
    EXPECT_NE(c->local_id(), j->local_id());
}

// Spoofed connects that never complete (more of them than the session has
// places for connections) free their places in a short time: a real player
// joins right after them.
TEST(NetplaySession, ConnectsThatNeverCompleteDoNotKeepPlayersOut) {
    party p;
    ASSERT_TRUE(p.host());
    netplay_session& host = *p.s[0];
    host.half_open_timeout_ms = 300;
    std::vector<ENetHost*> spoofers;
    for (int i = 0; i < 140; ++i) {
        ENetHost* h = raw_host(1);
        ASSERT_NE(h, nullptr);
        const ENetAddress a = loopback(host.bound_port());
        ASSERT_NE(enet_host_connect(h, &a, 3, 0), nullptr);
        enet_host_flush(h);  // the connect goes out, and nothing more
        spoofers.push_back(h);
    }
    log_clear();
    pump(p.all(), [] { return false; }, 100);
    ASSERT_TRUE(p.join("A"));
    EXPECT_TRUE(p.s[1]->active()) << p.s[1]->status();
    ASSERT_TRUE(p.everyone_sees(2));
    EXPECT_NE(std::strstr(log_text, "a connect that was never completed was dropped"), nullptr) << log_text;
    for (ENetHost* h : spoofers)
        enet_host_destroy(h);
}

// On a busy machine the copies may serve their sessions only every few
// hundred milliseconds, longer than the limits for an unfinished handshake
// and for a silent connection: a real join still gets in, whether both
// copies are slow or only the joiner (whose answer to the handshake then
// comes after many of the host's services).
TEST(NetplaySession, AJoinGetsInWhenACopyServesSlowly) {
    struct pace {
        uint32_t host_ms, joiner_ms;
    };
    for (const pace& c : {pace{60, 60}, pace{5, 400}}) {
        SCOPED_TRACE(testing::Message() << "host every " << c.host_ms << " ms, joiner every " << c.joiner_ms);
        party p;
        ASSERT_TRUE(p.host());
        netplay_session& host = *p.s[0];
        host.half_open_timeout_ms = 20;
        host.hello_timeout_ms = 20;
        p.s.push_back(make_session());
        netplay_session& a = *p.s.back();
        ASSERT_TRUE(a.start(false, "A", "127.0.0.1", port_of(host).c_str()));
        log_clear();
        bool in = false;
        for (uint32_t waited = 0; waited < 6000 && !in;) {
            a.poll();
            for (uint32_t t = 0; t < c.joiner_ms; t += c.host_ms) {
                plat::sleep_ms(c.host_ms);
                host.poll();
            }
            waited += c.joiner_ms;
            in = a.active() && host.player_count() == 2;
        }
        EXPECT_TRUE(in) << a.status();
        EXPECT_EQ(std::strstr(log_text, "was dropped"), nullptr) << log_text;
        EXPECT_EQ(std::strstr(log_text, "was closed"), nullptr) << log_text;
    }
}

// A flood of garbage datagrams while a player joins: the session reads
// through it and the join gets in.
TEST(NetplaySession, AJoinGetsThroughAFloodOfGarbage) {
    party p;
    ASSERT_TRUE(p.host());
    netplay_session& host = *p.s[0];
    const ENetSocket flood = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_NE(flood, ENET_SOCKET_NULL);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = host.bound_port();
    std::mt19937 rng(99);
    int sent = 0;
    auto send_garbage = [&](int n) {
        for (int k = 0; k < n && sent < 100000; ++k, ++sent) {
            uint8_t bytes[96];
            const size_t len = 1 + rng() % sizeof bytes;
            for (size_t i = 0; i < len; ++i)
                bytes[i] = static_cast<uint8_t>(rng());
            ENetBuffer b{bytes, len};
            enet_socket_send(flood, &to, &b, 1);
        }
    };
    send_garbage(20000);
    p.s.push_back(make_session());
    netplay_session& a = *p.s.back();
    ASSERT_TRUE(a.start(false, "A", "127.0.0.1", port_of(host).c_str()));
    EXPECT_TRUE(pump(p.all(), [&] {
        send_garbage(2000);
        return a.active() && host.player_count() == 2;
    })) << a.status();
    enet_socket_destroy(flood);
}

TEST(NetplaySession, AConnectionThatSaysNothingIsClosed) {
    party p;
    ASSERT_TRUE(p.host());
    p.s[0]->hello_timeout_ms = 200;
    ENetHost* raw = raw_host(1);
    ASSERT_NE(raw, nullptr);
    const ENetAddress a = loopback(p.s[0]->bound_port());
    ASSERT_NE(enet_host_connect(raw, &a, 3, 0), nullptr);
    bool connected = false, closed = false;
    EXPECT_TRUE(pump(p.all(), [&] {
        ENetEvent ev;
        while (enet_host_service(raw, &ev, 0) > 0) {
            connected = connected || ev.type == ENET_EVENT_TYPE_CONNECT;
            closed = closed || ev.type == ENET_EVENT_TYPE_DISCONNECT;
        }
        return closed;
    }));
    EXPECT_TRUE(connected);
    EXPECT_EQ(p.s[0]->player_count(), 1);
    enet_host_destroy(raw);
}

// Joins copies to the host one after another while flood() keeps its
// attack going (called in every pass): each gets in within the program's
// five seconds, and the host lists nobody but them.
void joins_get_in_under(party& p, const std::function<void()>& flood, int joins = 3) {
    netplay_session& host = *p.s[0];
    for (int k = 0; k < joins; ++k) {
        SCOPED_TRACE(k);
        p.s.push_back(make_session());
        netplay_session& j = *p.s.back();
        j.join_timeout_ms = 5000;
        const uint32_t start = plat::tick_count();
        ASSERT_TRUE(j.start(false, ("Real" + std::to_string(k)).c_str(), "127.0.0.1", port_of(host).c_str()));
        ASSERT_TRUE(pump(p.all(), [&] {
            flood();
            return !j.joining();
        }));
        std::printf("join %d under the flood: %s after %u ms\n", k, j.active() ? "in" : "out",
                    static_cast<unsigned>(plat::tick_count() - start));
        ASSERT_TRUE(j.active()) << j.status();
        ASSERT_TRUE(pump(p.all(), [&] {
            flood();
            return host.player_count() == static_cast<int32_t>(p.s.size());
        }));
    }
    EXPECT_EQ(host.player_count(), static_cast<int32_t>(p.s.size()));
}

// 128 handshakes from one socket that never say hello, each made again as
// soon as it is closed: the socket holds a couple of places at most, its
// silent connections are closed and it is heard less and less, and real
// players join.
TEST(NetplaySession, SilentHandshakesFromOneSocketDoNotKeepPlayersOut) {
    party p;
    ASSERT_TRUE(p.host());
    netplay_session& host = *p.s[0];
    ENetHost* attacker = raw_host(128);
    ASSERT_NE(attacker, nullptr);
    const ENetAddress to = loopback(host.bound_port());
    for (int i = 0; i < 128; ++i)
        ASSERT_NE(enet_host_connect(attacker, &to, 3, 0), nullptr);
    int connected = 0, reconnects = 0;
    auto flood = [&] {
        ENetEvent ev;
        while (enet_host_service(attacker, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                ++connected;
            } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                ++reconnects;
                enet_host_connect(attacker, &to, 3, 0);
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(ev.packet);
            }
        }
    };
    // The flood runs until the attacker's handshakes were closed and made
    // again.
    log_clear();
    ASSERT_TRUE(pump(p.all(), [&] {
        flood();
        return reconnects > 0;
    }));
    joins_get_in_under(p, flood);
    EXPECT_GT(connected, 0);
    EXPECT_NE(std::strstr(log_text, "did not introduce itself was closed"), nullptr) << log_text;
    EXPECT_NE(std::strstr(log_text, "was not heard"), nullptr) << log_text;
    enet_host_destroy(attacker);
}

// A datagram that asks for a new connection (an ENet CONNECT with a valid
// checksum) and is never followed up.
std::vector<uint8_t> bare_connect(uint32_t connect_id) {
    std::vector<uint8_t> d(8 + sizeof(ENetProtocolConnect), 0);
    const uint16_t word = static_cast<uint16_t>(ENET_PROTOCOL_MAXIMUM_PEER_ID) | static_cast<uint16_t>(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME);
    d[0] = static_cast<uint8_t>(word >> 8);
    d[1] = static_cast<uint8_t>(word);
    ENetProtocolConnect c{};
    c.header.command = static_cast<uint8_t>(ENET_PROTOCOL_COMMAND_CONNECT) | static_cast<uint8_t>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
    c.header.channelID = 0xFF;
    c.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
    c.outgoingPeerID = ENET_HOST_TO_NET_16(0);
    c.incomingSessionID = c.outgoingSessionID = 0xFF;
    c.mtu = ENET_HOST_TO_NET_32(1392);
    c.windowSize = ENET_HOST_TO_NET_32(32768);
    c.channelCount = ENET_HOST_TO_NET_32(3);
    c.packetThrottleInterval = ENET_HOST_TO_NET_32(5000);
    c.packetThrottleAcceleration = ENET_HOST_TO_NET_32(2);
    c.packetThrottleDeceleration = ENET_HOST_TO_NET_32(2);
    c.connectID = connect_id;
    std::memcpy(d.data() + 8, &c, sizeof c);
    ENetBuffer b;
    b.data = d.data();
    b.dataLength = d.size();
    const enet_uint32 sum = enet_crc32(&b, 1);
    std::memcpy(d.data() + 4, &sum, sizeof sum);
    return d;
}

// Bare connects at 1000 a second, from one socket or from 64 sockets of
// another address: real players join.
TEST(NetplaySession, AFloodOfBareConnectsDoesNotKeepPlayersOut) {
    struct source {
        const char* what;
        const char* ip;
        int sockets;
    };
    for (const source& from : {source{"one socket", "127.0.0.1", 1}, source{"64 sockets", "127.0.0.2", 64}}) {
        SCOPED_TRACE(from.what);
        party p;
        ASSERT_TRUE(p.host());
        const ENetAddress to = loopback(p.s[0]->bound_port());
        std::vector<ENetSocket> sockets;
        for (int i = 0; i < from.sockets; ++i) {
            const ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
            ASSERT_NE(sock, ENET_SOCKET_NULL);
            ENetAddress at{};
            enet_address_set_host_ip(&at, from.ip);
            ASSERT_EQ(enet_socket_bind(sock, &at), 0);
            sockets.push_back(sock);
        }
        std::mt19937 rng(7);
        const uint32_t start = plat::tick_count();
        uint32_t sent = 0;
        auto flood = [&] {
            for (const uint32_t due = plat::tick_count() - start; sent < due; ++sent) {
                const std::vector<uint8_t> d = bare_connect(static_cast<uint32_t>(rng()));
                ENetBuffer b;
                b.data = const_cast<uint8_t*>(d.data());
                b.dataLength = d.size();
                enet_socket_send(sockets[sent % sockets.size()], &to, &b, 1);
            }
        };
        log_clear();
        ASSERT_TRUE(pump(p.all(), [&] {
            flood();
            return sent >= 3000;
        }));
        joins_get_in_under(p, flood);
        std::printf("%s: %u connects sent\n", from.what, static_cast<unsigned>(sent));
        for (ENetSocket sock : sockets)
            enet_socket_destroy(sock);
    }
}

// Connect requests at 1000 a second, each from a sender of its own (an
// address of the loopback net other than the players' and a fresh port: a
// socket bound there for its one datagram), as a flood with forged sender
// addresses comes: the places fill with handshakes that never complete,
// and real players still join, each within five seconds, five times out
// of five.
TEST(NetplaySession, AFloodFromForgedSendersDoesNotKeepPlayersOut) {
    party p;
    ASSERT_TRUE(p.host());
    const ENetAddress to = loopback(p.s[0]->bound_port());
    std::mt19937 rng(11);
    const uint32_t start = plat::tick_count();
    uint32_t sent = 0, unsent = 0;
    auto flood = [&] {
        for (const uint32_t due = plat::tick_count() - start; sent < due; ++sent) {
            const ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
            if (sock == ENET_SOCKET_NULL) {
                ++unsent;
                continue;
            }
            // 127.1.0.1 to 127.254.255.254: never 127.0.0.x, where the
            // players are.
            const uint32_t r = static_cast<uint32_t>(rng());
            char ip[32];
            std::snprintf(ip, sizeof ip, "127.%u.%u.%u", 1 + (r >> 16) % 254, (r >> 8) & 0xFF, 1 + (r & 0xFF) % 254);
            ENetAddress at{};
            enet_address_set_host_ip(&at, ip);
            const std::vector<uint8_t> d = bare_connect(static_cast<uint32_t>(rng()));
            ENetBuffer b;
            b.data = const_cast<uint8_t*>(d.data());
            b.dataLength = d.size();
            if (enet_socket_bind(sock, &at) != 0 || enet_socket_send(sock, &to, &b, 1) <= 0)
                ++unsent;
            enet_socket_destroy(sock);
        }
    };
    log_clear();
    ASSERT_TRUE(pump(p.all(), [&] {
        flood();
        return sent >= 3000;
    }));
    joins_get_in_under(p, flood, 5);
    const uint32_t seconds = (plat::tick_count() - start) / 1000 + 1;
    std::printf("%u connects sent from as many senders (%u could not be sent)\n", static_cast<unsigned>(sent),
                static_cast<unsigned>(unsent));
    EXPECT_LT(unsent, sent / 100);
    // The flood filled the places and took them from one another; the
    // places say so at most once a second.
    int place_lines = 0;
    for (const std::string& line : testing_support::lines_of(log_text))
        place_lines += line.find("for a newer one") != std::string::npos || line.find("was not heard") != std::string::npos;
    EXPECT_GE(place_lines, 1) << log_text;
    EXPECT_LE(place_lines, static_cast<int>(seconds)) << log_text;
}

// An ENet datagram from the host's address and port to a copy that joined
// it, forged by someone who sees none of their traffic: on the copy's
// connection to the host (place 0) in each of the four sessions, the next
// reliable record of the handshake's channel (2, after the welcome), with
// a guessed checksum.
std::vector<uint8_t> forged_record(uint16_t place, uint8_t session, const std::vector<uint8_t>& rec) {
    std::vector<uint8_t> d;
    const uint16_t word = place | static_cast<uint16_t>(session << ENET_PROTOCOL_HEADER_SESSION_SHIFT) |
                          ENET_PROTOCOL_HEADER_FLAG_SENT_TIME;
    d.push_back(static_cast<uint8_t>(word >> 8));
    d.push_back(static_cast<uint8_t>(word));
    d.push_back(0);
    d.push_back(1);  // sent time
    d.insert(d.end(), 4, 0);  // checksum
    d.push_back(static_cast<uint8_t>(ENET_PROTOCOL_COMMAND_SEND_RELIABLE) | static_cast<uint8_t>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
    d.push_back(0);  // channel
    d.push_back(0);
    d.push_back(2);  // reliable sequence number
    d.push_back(static_cast<uint8_t>(rec.size() >> 8));
    d.push_back(static_cast<uint8_t>(rec.size()));
    d.insert(d.end(), rec.begin(), rec.end());
    return d;
}

// A copy that joined a host (here a host of the test's own, so that the
// order of what the copy hears is the test's): the copy, the host's
// connection to it, and the copy's address.
struct joined_copy {
    raw_copy host{true};
    session_ptr copy = make_session();
    ENetPeer* to_copy = nullptr;
    bool join(std::vector<netplay_session*>& all) {
        if (!host.host || !copy->start(false, "Copy", "127.0.0.1", std::to_string(host.host->address.port).c_str()))
            return false;
        all.push_back(copy.get());
        if (!pump(all, [&] {
                host.service();
                return host.hello_from("Copy") != nullptr;
            }))
            return false;
        to_copy = host.hello_from("Copy");
        host.send(welcome_record(2, 1, {{1, "Host", at_host()}}), to_copy);
        return pump(all, [&] {
            host.service();
            return copy->active();
        });
    }
    ENetAddress at_host() const { return loopback(host.host->address.port); }
    ENetAddress at_copy() const { return loopback(copy->bound_port()); }
    // A newcomer joins the host, which gives it the id 3 and the copy's
    // address, and announces it to the copy: before the newcomer comes to
    // the copy, or (hello_first) once the copy holds its introduction.
    // True when the copy lists it within five seconds.
    bool newcomer_joins(std::vector<netplay_session*>& all, netplay_session& n, bool hello_first) {
        log_clear();
        if (!n.start(false, "New", "127.0.0.1", std::to_string(host.host->address.port).c_str()))
            return false;
        all.push_back(&n);
        if (!pump(all, [&] {
                host.service();
                return host.hello_from("New") != nullptr;
            }))
            return false;
        ENetPeer* to_new = host.hello_from("New");
        if (!hello_first)
            host.send(announce_record(3, to_new->address), to_copy);
        host.send(welcome_record(3, 1, {{1, "Host", at_host()}, {2, "Copy", at_copy()}}), to_new);
        if (hello_first) {
            // The copy holds the newcomer's introduction before the host's
            // word about it comes.
            if (!pump(all, [&] {
                    host.service();
                    return std::strstr(log_text, "player id 3 is not announced by the host; held") != nullptr;
                }))
                return false;
            host.send(announce_record(3, to_new->address), to_copy);
        }
        return pump(
            all,
            [&] {
                host.service();
                return copy->find_player_name(3) != nullptr && n.player_count() == 3;
            },
            5000);
    }
};

// 64 forged datagrams carrying an announcement of an outsider from the
// host's address and port: the copy takes none of them (their checksum
// does not cover its connection's id), admits no outsider, and the host's
// next real announcement still gets a newcomer in.
TEST(NetplaySession, ForgedAnnouncementsAdmitNoOutsider) {
    std::vector<netplay_session*> all;
    joined_copy j;
    ASSERT_TRUE(j.join(all));
    netplay_session& copy = *j.copy;
    raw_copy outsider(true);  // bound, so that its port is known
    ASSERT_NE(outsider.host, nullptr);
    const ENetAddress outsider_at = loopback(outsider.host->address.port);
    const ENetAddress to = j.at_copy();
    for (uint16_t place = 0; place < 16; ++place) {
        for (uint8_t session = 0; session < 4; ++session) {
            const std::vector<uint8_t> d = forged_record(place, session, announce_record(99, outsider_at));
            ENetBuffer b;
            b.data = const_cast<uint8_t*>(d.data());
            b.dataLength = d.size();
            ASSERT_EQ(enet_socket_send(j.host.host->socket, &to, &b, 1), static_cast<int>(d.size()));
        }
    }
    outsider.connect_to(copy.bound_port());
    ASSERT_TRUE(pump(all, [&] {
        j.host.service();
        outsider.service();
        return outsider.connected;
    }));
    log_clear();
    outsider.send(hello_record(4, "Mallory", 99));
    ASSERT_TRUE(pump(all, [&] {
        j.host.service();
        outsider.service();
        return std::strstr(log_text, "player id 99 is not announced by the host") != nullptr ||
               copy.find_player_name(99) != nullptr;
    }));
    EXPECT_EQ(copy.find_player_name(99), nullptr);
    session_ptr newcomer = make_session();
    ASSERT_TRUE(j.newcomer_joins(all, *newcomer, false));
    EXPECT_EQ(copy.find_player_name(99), nullptr);
    EXPECT_EQ(copy.player_count(), 3);
}

// 24 outsiders introduce themselves to a copy that joined, each from a
// socket of its own: a real newcomer whose introduction comes before the
// host's word about it is still held, and admitted when the word comes.
TEST(NetplaySession, OutsiderIntroductionsDoNotCrowdOutARealNewcomer) {
    std::vector<netplay_session*> all;
    joined_copy j;
    ASSERT_TRUE(j.join(all));
    netplay_session& copy = *j.copy;
    std::vector<std::unique_ptr<raw_copy>> outsiders;
    for (int i = 0; i < 24; ++i) {
        outsiders.push_back(std::make_unique<raw_copy>(false));
        ASSERT_NE(outsiders.back()->host, nullptr);
        outsiders.back()->connect_to(copy.bound_port());
    }
    auto serve_outsiders = [&] {
        j.host.service();
        int connected = 0;
        for (auto& o : outsiders) {
            o->service();
            connected += o->connected;
        }
        return connected;
    };
    ASSERT_TRUE(pump(all, [&] { return serve_outsiders() == 24; }));
    log_clear();
    for (int i = 0; i < 24; ++i)
        outsiders[static_cast<size_t>(i)]->send(hello_record(4, "Mallory", 3 + i));
    ASSERT_TRUE(pump(all, [&] {
        serve_outsiders();
        return std::strstr(log_text, "player id 26 is not announced by the host; held") != nullptr;
    }));
    session_ptr newcomer = make_session();
    ASSERT_TRUE(j.newcomer_joins(all, *newcomer, true));
    EXPECT_EQ(copy.player_count(), 3);
    EXPECT_STREQ(copy.find_player_name(3), "New");
}

}  // namespace
