// The netplay window on a stand-in desktop: its texts follow the session
// state, the player name, a real session hosted and closed from its
// buttons, and the session list served by a local page.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "core/netplay_flags.h"
#include "gui/gui.h"
#include "windows/netplay_dialog.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "netplay/netplay_web.h"
#include "state/program_state.h"
#include "tests/support/temp_dir.h"

namespace {

const char* login_none() { return nullptr; }
const char* login_empty() { return ""; }
const char* login_ann() { return "ann"; }
const char* login_long() {
    static const std::string name(60, 'L');
    return name.c_str();
}

class NetplayDialog : public ::testing::Test {
protected:
    gui_window root;
    gui_window* w = nullptr;
    const char* (*saved_login)() = netplay_login_name;

    void SetUp() override { root.create(-1, -1, 1, 1, style_menu_bar, false); }
    void TearDown() override {
        root.clear();
        netplay_close();
        netplay_flags.session_active = 0;
        netplay_login_name = saved_login;
        netplay_session_table_count = 0;
        netplay_entries = netplay_window_entries{};
        clear_notices();
    }
    // The close button as the user presses it: the window is hidden.
    void hide() {
        w->visible = 0;
        gui_send(w, msg_closed);
    }
    // Opened again from the menu: a hidden window is shown as it was left.
    void show_again() {
        root.open_dialog(netplay_dialog);
        ASSERT_EQ(root.last_window(), w);
        ASSERT_TRUE(w->visible);
    }
    std::vector<std::string> fields() const {
        std::vector<std::string> out;
        for (int n = 0; n < 4; ++n)
            out.emplace_back(field(n) && field(n)->text ? field(n)->text : "");
        return out;
    }
    void type(int n, const char* text) {
        field(n)->set_text(text);
        gui_send(w, msg_tick);  // a frame with the window open
    }
    std::string own_address() const {
        const gui_rect* r = w->find_rect_by_kind(kind_inactive_caption);
        return r && r->text ? r->text : "";
    }
    void open() {
        root.close_dialog(netplay_dialog);
        root.open_dialog(netplay_dialog);
        w = root.last_window();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->handler, netplay_dialog);
    }
    std::string caption() const {
        const gui_rect* c = w->find_rect_by_kind(kind_caption);
        return c && c->text ? c->text : "";
    }
    // The push buttons' texts in the order built: host, join, find.
    std::vector<std::string> buttons() const {
        std::vector<std::string> out;
        for (int32_t i = 1; i <= w->rect_count; ++i)
            if (w->rect_at(i)->kind == kind_push_button && w->rect_at(i)->text)
                out.emplace_back(w->rect_at(i)->text);
        return out;
    }
    // The long-text fields in the order built: my port, player name,
    // remote address, remote port.
    gui_rect* field(int n) const {
        for (int32_t i = 1; i <= w->rect_count; ++i)
            if (w->rect_at(i)->kind == kind_long_text && n-- == 0)
                return w->rect_at(i);
        return nullptr;
    }
    void click(const char* text) {
        for (int32_t i = 1; i <= w->rect_count; ++i)
            if (w->rect_at(i)->text && std::strcmp(w->rect_at(i)->text, text) == 0) {
                w->clicked_rect_number = i;
                gui_send(w, msg_click);
                w->clicked_rect_number = 0;
                return;
            }
        ADD_FAILURE() << "no control " << text;
    }
    gui_window* list() const { return w->find_window_by_style(style_list); }
};

TEST_F(NetplayDialog, TextsFollowTheSessionStateFromOneFrameToTheNext) {
    netplay_flags.session_active = 1;
    open();
    EXPECT_EQ(caption(), "Netplay session is active");
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Disconnect and close session", "Disconnect and close session",
                                                   "Find sessions"}));
    EXPECT_EQ(w->custom_draw, 1);
    netplay_flags.session_active = 0;
    gui_send(w, msg_draw);
    EXPECT_EQ(caption(), "Start a netplay session");
    EXPECT_EQ(buttons(),
              (std::vector<std::string>{"Host a new session", "Join an existing session", "Find sessions"}));
    netplay_flags.session_active = 1;
    gui_send(w, msg_draw);
    EXPECT_EQ(caption(), "Netplay session is active");
}

TEST_F(NetplayDialog, FieldsAndThePlayerName) {
    struct name_case {
        const char* (*source)();
        std::string expected;
    };
    const name_case cases[] = {
        {login_none, "Vadovi Dedoda"},
        {login_empty, "Vadovi Dedoda"},
        {login_ann, "ann"},
        {login_long, std::string(netplay_name_size - 1, 'L')},
    };
    for (const name_case& c : cases) {
        netplay_login_name = c.source;
        open();
        ASSERT_NE(field(3), nullptr);
        EXPECT_STREQ(field(1)->text, c.expected.c_str());
    }
    EXPECT_STREQ(field(0)->text, "2502");
    EXPECT_STREQ(field(2)->text, "127.0.0.1");
    EXPECT_STREQ(field(3)->text, "2502");
    // The own address: the local address, or the loopback address when the
    // host name has none.
    const gui_rect* own = w->find_rect_by_kind(kind_inactive_caption);
    ASSERT_NE(own, nullptr);
    char local[64] = "127.0.0.1";
    netplay_get_local_address(local, sizeof local);
    EXPECT_STREQ(own->text, local);
}

TEST_F(NetplayDialog, HostAndDisconnectFromTheButtonsAndPublishFromItsBox) {
    netplay_session& s = netplay_program_session();
    s.bind_address = "127.0.0.1";
    s.publish_ip = false;
    open();
    gui_rect* publish = nullptr;
    for (int32_t i = 1; i <= w->rect_count; ++i)
        if (w->rect_at(i)->kind == kind_latching_button)
            publish = w->rect_at(i);
    ASSERT_NE(publish, nullptr);
    EXPECT_STREQ(publish->text, "Publish my IP");
    EXPECT_FALSE(publish->flag(flag_on));
    field(0)->set_text("0");  // any free port
    click("Host a new session");
    EXPECT_EQ(netplay_flags.session_active, 1);
    EXPECT_TRUE(s.is_host());
    gui_send(w, msg_draw);
    EXPECT_EQ(caption(), "Netplay session is active");
    click("Disconnect and close session");
    EXPECT_EQ(netplay_flags.session_active, 0);
    EXPECT_STREQ(status_text, "Session is closed");
    gui_send(w, msg_draw);
    EXPECT_EQ(buttons()[0], "Host a new session");
    // A failed host closes the half-made session and leaves no session.
    field(0)->set_text("not a port");
    click("Host a new session");
    EXPECT_EQ(netplay_flags.session_active, 0);
    // The box latches on its click; the setting follows it.
    publish->set_flag(flag_on, true);
    click("Publish my IP");
    EXPECT_TRUE(s.publish_ip);
    publish->set_flag(flag_on, false);
    click("Publish my IP");
    EXPECT_FALSE(s.publish_ip);
}

// A host or join the session refuses leaves no session and says why in
// the message box: a port that is no number, a port another socket holds,
// a host that cannot be found, a player name that shows as nothing.
TEST_F(NetplayDialog, ARefusedHostOrJoinSaysWhyInTheMessageBox) {
    netplay_session& s = netplay_program_session();
    s.bind_address = "127.0.0.1";
    s.publish_ip = false;
    netplay_session holder;
    holder.bind_address = "127.0.0.1";
    holder.publish_ip = false;
    ASSERT_TRUE(holder.start(true, "Holder", "", "0"));
    const std::string held = std::to_string(holder.bound_port());
    struct refusal {
        const char* button;
        int field;  // the port or address field typed into
        std::string typed;
        std::string said;
    };
    const std::string blank = "The player name is blank: enter the name the other players will know you by.";
    const refusal cases[] = {
        {"Host a new session", 0, "70000", "The port \"70000\" is not a number from 0 to 65535."},
        {"Host a new session", 0, "27613x", "The port \"27613x\" is not a number from 0 to 65535."},
        {"Host a new session", 0, held, "Port " + held + " cannot be opened: another program may be using it."},
        {"Join an existing session", 3, "-1", "The port \"-1\" is not a number from 0 to 65535."},
        {"Join an existing session", 2, "no.such.host.invalid", "The host \"no.such.host.invalid\" cannot be found."},
        {"Host a new session", 1, "", blank},
        {"Host a new session", 1, "   ", blank},
        {"Join an existing session", 1, "", blank},
        {"Join an existing session", 1, " \xA0 ", blank},  // a no-break space shows as blank too
    };
    open();
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.typed);
        field(0)->set_text("0");
        field(1)->set_text("Ann");
        field(2)->set_text("127.0.0.1");
        field(3)->set_text("2502");
        field(c.field)->set_text(c.typed.c_str());
        message_dialog_text[0] = 0;
        click(c.button);
        EXPECT_EQ(netplay_flags.session_active, 0);
        EXPECT_FALSE(s.joining());
        EXPECT_EQ(std::string(message_dialog_text), c.said);
        EXPECT_NE(std::strstr(message_caption, "Netplay session"), nullptr);
    }
    // A start that is taken says nothing.
    field(0)->set_text("0");
    field(1)->set_text("Ann");
    message_dialog_text[0] = 0;
    click("Host a new session");
    EXPECT_EQ(netplay_flags.session_active, 1);
    EXPECT_STREQ(message_dialog_text, "");
    EXPECT_STREQ(s.start_problem(), "");
}

// What the user typed is there the next time the window opens, whether it
// was closed and built again or hidden and shown again; a login name does
// not replace a typed name.
TEST_F(NetplayDialog, WhatTheUserEnteredIsShownAtTheNextOpening) {
    netplay_login_name = login_ann;
    open();
    EXPECT_EQ(fields(), (std::vector<std::string>{"2502", "ann", "127.0.0.1", "2502"}));
    type(0, "3100");
    type(1, "Bob");
    type(2, "10.0.0.7");
    type(3, "3200");
    const std::vector<std::string> typed{"3100", "Bob", "10.0.0.7", "3200"};
    open();  // built again
    EXPECT_EQ(fields(), typed);
    hide();
    show_again();
    EXPECT_EQ(fields(), typed);
    // Typed and closed at once, with no frame between.
    field(1)->set_text("Bo");
    hide();
    open();
    EXPECT_EQ(fields()[1], "Bo");
    // The last typed text counts, also when it was cut down to nothing.
    type(0, "");
    open();
    EXPECT_EQ(fields()[0], "");
    netplay_login_name = login_none;
    open();
    EXPECT_EQ(fields()[1], "Bo");
}

// "netplay.cfg" of the current folder, read at every opening and showing:
// what it says for a field shows when the file says something new there;
// what the user typed since stays while the file says the same; a key the
// file no longer holds takes its default (the session list's server goes).
TEST_F(NetplayDialog, NetplayCfgIsShownWhenItChanged) {
    testing_support::temp_dir d;
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(d.path());
    netplay_web_server.clear();
    std::ofstream("netplay.cfg") << "player_name=Cfg Name\nport=4100\nremote_address=10.1.1.1\nremote_port=4200\n"
                                    "web_server=127.0.0.1:9\n";
    open();
    EXPECT_EQ(fields(), (std::vector<std::string>{"4100", "Cfg Name", "10.1.1.1", "4200"}));
    EXPECT_EQ(netplay_web_server, "127.0.0.1:9");
    type(1, "Typed");
    type(2, "10.9.9.9");
    open();
    EXPECT_EQ(fields(), (std::vector<std::string>{"4100", "Typed", "10.9.9.9", "4200"}));
    // The file changes while the window is hidden: a new name, a port that
    // is no number (logged, left out), no server.
    hide();
    std::ofstream("netplay.cfg") << "player_name=Carl\nport=41x0\nremote_address=10.1.1.1\nremote_port=4200\n";
    show_again();
    EXPECT_EQ(fields(), (std::vector<std::string>{"4100", "Carl", "10.9.9.9", "4200"}));
    EXPECT_EQ(netplay_web_server, "");
    // Without a file nothing changes.
    std::filesystem::remove("netplay.cfg");
    type(1, "Dora");
    open();
    EXPECT_EQ(fields()[1], "Dora");
    std::filesystem::current_path(old);
}

// A copy that joined shows where it listens; when the host leaves it hosts
// there, says so on the message line after who left, and shows the same
// place; once the session is closed the row shows the user's own port
// again.
TEST_F(NetplayDialog, TheOwnRowShowsWhereTheSessionIsAfterTheHostLeft) {
    netplay_session& s = netplay_program_session();
    s.bind_address = "127.0.0.1";
    s.publish_ip = false;
    netplay_session host;
    host.bind_address = "127.0.0.1";
    host.publish_ip = false;
    ASSERT_TRUE(host.start(true, "Ann", "", "0"));
    const std::string host_port = std::to_string(host.bound_port());
    open();
    type(0, "2600");
    type(1, "Bob");
    type(2, "127.0.0.1");
    type(3, host_port.c_str());
    click("Join an existing session");
    const auto serve_until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            host.service();
            netplay_service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(serve_until([&] { return s.active() && host.player_count() == 2; }));
    gui_send(w, msg_draw);
    const std::string port = std::to_string(s.bound_port());
    EXPECT_NE(port, "0");
    EXPECT_EQ(fields()[0], port);
    EXPECT_EQ(own_address(), "127.0.0.1");
    host.close();
    ASSERT_TRUE(serve_until([&] { return s.is_host(); }));
    EXPECT_STREQ(status_text, "You are now the host");
    // The message log's lines wait in their order: the host met on
    // joining, the host gone, where the session is now.
    std::vector<std::string> waiting;
    for (char line[256] = {}; take_notice(line, sizeof line);)
        waiting.emplace_back(line);
    EXPECT_EQ(waiting, (std::vector<std::string>{"Ann has joined the game", "Ann has left the game",
                                                 "The session is now at 127.0.0.1:" + port + ", you host it"}));
    gui_send(w, msg_draw);
    EXPECT_EQ(fields()[0], port);
    EXPECT_EQ(caption(), "Netplay session is active");
    // A frame with the session's port shown keeps the user's own entry.
    gui_send(w, msg_tick);
    click("Disconnect and close session");
    gui_send(w, msg_draw);
    EXPECT_EQ(fields(), (std::vector<std::string>{"2600", "Bob", "127.0.0.1", host_port}));
    message_text[0] = 0;
    status_text[0] = 0;
}

// A list page of 300 sessions, served once the test lets it go.
class gated_list_server {
public:
    gated_list_server() {
        page_ = "<html><body><pre>\n";
        for (int i = 0; i < 300; ++i)
            page_ += "x\t12\t" + std::to_string(i % 60) + "\t10.0." + std::to_string(i / 256) + "." +
                     std::to_string(i % 256) + "\tx\tIsle\tPlayer" + std::to_string(i) + "\t" +
                     std::to_string(3000 + i) + "\n";
        page_ += "</pre></body></html>\n";
        server_.Get("/cgi-bin/online.cgi", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_);
            cv_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
            answered_ = true;
            res.set_content(page_, "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        netplay_web_server = "127.0.0.1:" + std::to_string(port_);
    }
    ~gated_list_server() {
        let_go();
        server_.stop();
        thread_.join();
        netplay_web_server.clear();
    }
    void let_go() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    bool answered() {
        std::lock_guard lock(m_);
        return answered_;
    }

private:
    httplib::Server server_;
    std::string page_;
    int port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    bool answered_ = false;
};

TEST_F(NetplayDialog, FindSessionsListsAtMost255RowsWithoutWaitingForThePage) {
    const uint32_t saved_timeout = netplay_web_timeout_ms;
    netplay_web_timeout_ms = 30000;
    {
        gated_list_server server;
        open();
        click("Find sessions");
        // The click came back while the server still holds the page: the
        // window never waits for the network.
        EXPECT_FALSE(server.answered());
        gui_send(w, msg_tick);
        EXPECT_EQ(list()->count_items(), 0);
        server.let_go();
        ASSERT_TRUE(netplay_web_wait_idle(20000));
        EXPECT_TRUE(server.answered());
        gui_send(w, msg_tick);
    }
    netplay_web_timeout_ms = saved_timeout;
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(list()->count_items(), 255);
    EXPECT_EQ(netplay_session_table_count, 255);
    // The row's text and, on a click, its address and port in the remote
    // fields.
    list()->select_item(254);
    EXPECT_STREQ(list()->get_selected_text(), "12:14 GMT - Player254 - Isle - 10.0.0.254 - 3254");
    w->clicked_child_number = w->child_number(list());
    gui_send(w, msg_child_clicked);
    EXPECT_STREQ(field(2)->text, "10.0.0.254");
    EXPECT_STREQ(field(3)->text, "3254");
    list()->select_item(3);
    w->clicked_child_number = w->child_number(list());
    gui_send(w, msg_child_clicked);
    EXPECT_STREQ(field(2)->text, "10.0.0.3");
    EXPECT_STREQ(field(3)->text, "3003");
}

// The window reads "netplay.cfg" of the current folder when it opens, so
// that "Find sessions" knows the session list's server before any Host or
// Join; without a server the list says so.
std::string find_with_config(bool with_config) {
    httplib::Server server;
    server.Get("/cgi-bin/online.cgi", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<pre>\nx\t9\t5\t10.1.2.3\tx\tIsle\tAnn\t2502\n</pre>", "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    testing_support::temp_dir d;
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(d.path());
    netplay_web_server.clear();
    if (with_config)
        std::ofstream("netplay.cfg") << "web_server=127.0.0.1:" << port << "\r\n";
    std::string text = "(no list)";
    {
        gui_window root;
        root.create(-1, -1, 1, 1, style_menu_bar, false);
        root.open_dialog(netplay_dialog);
        gui_window* w = root.last_window();
        for (int32_t i = 1; w && i <= w->rect_count; ++i)
            if (w->rect_at(i)->text && std::strcmp(w->rect_at(i)->text, "Find sessions") == 0) {
                w->clicked_rect_number = i;
                gui_send(w, msg_click);
                w->clicked_rect_number = 0;
            }
        netplay_web_wait_idle(10000);
        if (w)
            gui_send(w, msg_tick);
        const gui_window* list = w ? w->find_window_by_style(style_list) : nullptr;
        if (list && list->count_items() == 1) {
            const gui_rect* row = list->find_rect_by_kind(kind_list_item);
            text = row && row->text ? row->text : "";
        }
        root.clear();
    }
    std::filesystem::current_path(old);
    netplay_web_server.clear();
    netplay_session_table_count = 0;
    server.stop();
    t.join();
    return text;
}

TEST(NetplayDialogFirstUse, FindSessionsReadsTheServerFromNetplayCfgOrSaysThereIsNone) {
    EXPECT_EQ(find_with_config(true), "9:5 GMT - Ann - Isle - 10.1.2.3 - 2502");
    EXPECT_EQ(find_with_config(false), netplay_no_server_text);
}

}  // namespace
