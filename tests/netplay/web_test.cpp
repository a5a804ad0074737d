#include <gtest/gtest.h>

#include <httplib.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "netplay/netplay_session.h"
#include "netplay/netplay_web.h"

namespace {

// A session list server on 127.0.0.1 that records the queries it gets.
class list_server {
public:
    explicit list_server(std::string page = "", int status = 200) : page_(std::move(page)), status_(status) {
        // Records everything from the '?' onward, or an empty string when there is none. An
        // announce is stored as "?Start&..." and a plain list fetch as "".
        server_.Get("/cgi-bin/online.cgi", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_);
            std::string target = req.target;
            const size_t q = target.find('?');
            queries_.push_back(q == std::string::npos ? "" : target.substr(q));
            agents_.push_back(req.get_header_value("User-Agent"));
            res.status = status_;
            res.set_content(page_, "text/html");
        });
        // A free port keeps tests from colliding. The spin loop holds construction until the
        // listener runs, so a request sent right after construction cannot race server startup.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        netplay_web_server = "127.0.0.1:" + std::to_string(port_);
    }
    ~list_server() {
        // The server must stop before the join, or listen_after_bind never returns and the join
        // blocks forever.
        server_.stop();
        thread_.join();
        netplay_web_server.clear();
    }
    std::vector<std::string> queries() {
        // Waits up to 5000 ms for the worker; on a timeout the expectation fails but the test goes
        // on with whatever arrived.
        EXPECT_TRUE(netplay_web_wait_idle(5000));
        std::lock_guard lock(m_);
        return queries_;
    }
    // Does not wait for the worker, so the tests call it after queries().
    std::vector<std::string> agents() {
        std::lock_guard lock(m_);
        return agents_;
    }

private:
    httplib::Server server_;
    std::string page_;
    int status_;
    int port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::vector<std::string> queries_;
    std::vector<std::string> agents_;
};

// In these tests publish_ip decides whether a host announces itself to the list server.
std::unique_ptr<netplay_session> make_session(bool publish) {
    auto s = std::make_unique<netplay_session>();
    s->bind_address = "127.0.0.1";
    s->publish_ip = publish;
    return s;
}

// The space and the ampersand check the encoding: "Isle & Co" must arrive as "Isle%20%26%20Co".
const char* scenery_isle() { return "Isle & Co"; }

TEST(NetplayWeb, AHostAnnouncesAndWithdrawsItsSession) {
    list_server server;
    netplay_web_scenery_name = scenery_isle;
    auto host = make_session(true);
    ASSERT_TRUE(host->start(true, "Ann B", "", "0"));
    host->close();
    // The hook is reset so that later tests in the process see no scenery.
    netplay_web_scenery_name = nullptr;
    const auto q = server.queries();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0], "?Start&Ann%20B&Isle%20%26%20Co&0");
    EXPECT_EQ(q[1], "?End");
    EXPECT_EQ(server.agents()[0], "InetURL/1.0");
}

TEST(NetplayWeb, DefaultsAndSilentCases) {
    list_server server;
    {
        // No port and no scenery.
        auto host = make_session(true);
        // An empty port and no scenery hook are sent as the words no_port and no_scenery.
        ASSERT_TRUE(host->start(true, "Ann", "", ""));
        host->close();
    }
    {
        // Publishing off.
        auto host = make_session(false);
        ASSERT_TRUE(host->start(true, "Ann", "", "0"));
        host->close();
    }
    // The host with publishing off adds no queries, so exactly the first host's Start and End
    // arrive.
    const auto q = server.queries();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0], "?Start&Ann&no_scenery&no_port");
    EXPECT_EQ(q[1], "?End");
}

// A copy that hosts after its host left announces the session at the port
// its socket really has (the one picked when it joined), and withdraws it
// when it closes.
TEST(NetplayWeb, AJoinerSendsNothingAndAMigratedHostAnnouncesItsPortThenWithdraws) {
    // This host exists before the list server and has publishing off, so nothing it does is
    // recorded.
    auto host = make_session(false);
    ASSERT_TRUE(host->start(true, "Ann", "", "0"));
    list_server server;
    auto joiner = make_session(true);
    ASSERT_TRUE(joiner->start(false, "Bob", "127.0.0.1", std::to_string(host->bound_port()).c_str()));
    // Both sessions are pumped by hand, for at most 2000 rounds of 2 ms, until the join has
    // finished on both sides.
    for (int i = 0; i < 2000 && !(joiner->active() && host->player_count() == 2); ++i) {
        host->service();
        joiner->service();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(joiner->active());
    EXPECT_TRUE(server.queries().empty());
    host->close();
    // Only the joiner is serviced now, until it notices the host is gone and takes the host role.
    for (int i = 0; i < 2000 && !joiner->is_host(); ++i) {
        joiner->service();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(joiner->is_host());
    const std::string port = std::to_string(joiner->bound_port());
    EXPECT_NE(port, "0");
    joiner->close();
    const auto q = server.queries();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0], "?Start&Bob&no_scenery&" + port);
    EXPECT_EQ(q[1], "?End");
}

TEST(NetplayWeb, WithoutAServerNothingIsSent) {
    // With no server set, no list is ever produced, so there is nothing to take.
    netplay_web_server.clear();
    auto host = make_session(true);
    ASSERT_TRUE(host->start(true, "Ann", "", "0"));
    host->close();
    EXPECT_TRUE(netplay_web_wait_idle(1000));
    std::vector<netplay_session_row> rows;
    EXPECT_FALSE(netplay_take_session_list(rows));
}

TEST(NetplayWeb, TheListIsDownloadedAndParsed) {
    // Tab-separated fields: "12" and "30" become "12:30 GMT", then come name, scenery, address and
    // port.
    list_server server("<html><pre>\nx\t12\t30\t10.0.0.5\tx\tIsle\tAnn\t2502\n</pre>");
    netplay_request_session_list();
    ASSERT_TRUE(netplay_web_wait_idle(5000));
    std::vector<netplay_session_row> rows;
    ASSERT_TRUE(netplay_take_session_list(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].text, "12:30 GMT - Ann - Isle - 10.0.0.5 - 2502");
    EXPECT_STREQ(rows[0].address, "10.0.0.5");
    EXPECT_STREQ(rows[0].port, "2502");
    EXPECT_EQ(server.queries(), std::vector<std::string>{""});
}

TEST(NetplayWeb, AServerErrorGivesAnEmptyList) {
    // A 500 answer drops the body even though it holds a valid-looking row. A list still counts as
    // taken, just empty.
    list_server server("<pre>\nx\t1\t2\t3\t4\t5\t6\t7\n", 500);
    netplay_request_session_list();
    ASSERT_TRUE(netplay_web_wait_idle(5000));
    std::vector<netplay_session_row> rows;
    ASSERT_TRUE(netplay_take_session_list(rows));
    EXPECT_TRUE(rows.empty());
    // The worker's reason reaches the log on this thread.
    log_clear();
    netplay_web_log_errors();
    EXPECT_NE(std::strstr(log_text, "netplay: the session list server answered 500"), nullptr);
}

TEST(NetplayWeb, ALongPageIsReadToItsCap) {
    // Each line is 14 bytes, so the page passes 40000 bytes. The received size equals
    // netplay_list_page_capacity.
    std::string page = "<pre>\n";
    while (page.size() < 40000)
        page += "x\t1\t2\t3\t4\t5\t6\t7\n";
    list_server server(page);
    std::string got;
    ASSERT_TRUE(netplay_http_get(netplay_web_script_url(), &got));
    EXPECT_EQ(got.size(), netplay_list_page_capacity);
}

TEST(NetplayWebParser, Cases) {
    EXPECT_TRUE(netplay_parse_session_list("x\t1\t2\t3\t4\t5\t6\t7\n").empty());  // no <pre>

    // Of 300 rows only 255 are kept. The last one has port "254", so the first rows are kept in
    // order.
    std::string many = "<pre>";
    for (int i = 0; i < 300; ++i)
        many += "\nf0\t1\t2\t3\t4\t5\t6\t" + std::to_string(i);
    const auto rows = netplay_parse_session_list(many);
    ASSERT_EQ(rows.size(), 255u);
    EXPECT_STREQ(rows[254].port, "254");

    // Empty lines are skipped, "<" ends the list, missing fields read as the line's start.
    const auto r = netplay_parse_session_list("<pre>\n\nA\t9\t8\r\nB\t1\n</pre>\nC\t1\t2\t3\t4\t5\t6\t7\n");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_STREQ(r[0].text, "9:8 GMT - A - A - A - A");
    EXPECT_STREQ(r[0].address, "A");
    EXPECT_STREQ(r[1].text, "1:B GMT - B - B - B - B");

    // Long fields are cut to fit.
    const std::string long_addr(40, '1'), long_port(30, '2'), long_name(200, 'n');
    const auto c = netplay_parse_session_list("<pre>\n0\t1\t2\t" + long_addr + "\t4\t5\t" + long_name + "\t" +
                                              long_port + "\n");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(std::string(c[0].address), long_addr.substr(0, 19));
    EXPECT_EQ(std::string(c[0].port), long_port.substr(0, 9));
    EXPECT_EQ(std::strlen(c[0].text), 255u);
}

}  // namespace
