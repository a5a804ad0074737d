#include <gtest/gtest.h>

#include <string>

#include "gui/gui.h"
#include "windows/news.h"
#include "windows/start_screen.h"

namespace {

std::string stripped(std::string page, int32_t max_paragraphs = 256) {
    page.push_back('\0');
    const size_t n = strip_news_markup(page.data(), max_paragraphs);
    EXPECT_EQ(n, std::string(page.c_str()).size());
    return page.c_str();
}

TEST(NewsMarkup, StripsTagsAndTurnsParagraphsIntoLineFeeds) {
    struct row {
        const char* page;
        const char* text;
    };
    const row rows[] = {
        {"", ""},
        {"plain", "plain"},
        {"<b>bold</b> text", "\n\nbold text"},  // "<b>" is one character, "</b>" is not
        {"<h1>Title</h1><p>One\nline", "Title\n\nOne line"},
        {"a<br/>b", "ab"},
        {"before <unclosed", "before "},
        {"x<>y", "xy"},
        {"a\r\nb", "a\r b"},
    };
    for (const row& r : rows)
        EXPECT_EQ(stripped(r.page), r.text) << r.page;
}

TEST(NewsMarkup, CutRightAfterTheTagThatFollowsMoreThanTheMaximum) {
    std::string page;
    for (int i = 1; i <= 300; ++i)
        page += "<p>" + std::to_string(i);
    const std::string text = stripped(page, 256);
    // The 258th tag is the first met after more than 256 were counted.
    EXPECT_EQ(text.size(), text.rfind("257") + 3 + 2);
    EXPECT_EQ(text.substr(text.size() - 5), "257\n\n");
    EXPECT_EQ(text.find("258"), std::string::npos);
    // Three paragraphs with a maximum of one: cut after the third tag.
    EXPECT_EQ(stripped("<p>a<p>b<p>c<p>d", 1), "\n\na\n\nb\n\n");
}

}  // namespace

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

// The opener gets the page as one argument, untouched by any shell.
TEST(OpenWithSystem, RecordingOpenerReceivesTheTargetAsOneArgument) {
    testing_support::temp_dir d;
    const std::string record = d.file("record.txt");
    const std::string opener = d.file("xdg-open");
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record << ".tmp'\nmv '" << record
                          << ".tmp' '" << record << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    setenv("PATH", (d.path() + ":" + saved).c_str(), 1);
    const std::string target = "/tmp/help dir/index.htm; touch /tmp/qx_never";
    EXPECT_TRUE(open_with_system(target.c_str()));
    for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "1|" + target);
    EXPECT_FALSE(std::filesystem::exists("/tmp/qx_never"));
    // No opener on the path: false, no crash.
    setenv("PATH", d.file("nothing").c_str(), 1);
    EXPECT_FALSE(open_with_system("x"));
    setenv("PATH", saved.c_str(), 1);
}

}  // namespace

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// A news server on 127.0.0.1: serves one page with one status, records the
// agents it saw; a stalled server holds each request until it is stopped
// (or 10 s).
class news_server {
public:
    news_server(std::string page, int status, bool stall = false)
        : page_(std::move(page)), status_(status), stall_(stall) {
        server_.Get("/qx/qx_news.htm", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(m_);
            agents_.push_back(req.get_header_value("User-Agent"));
            if (stall_)
                cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
            res.status = status_;
            res.set_content(page_, "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~news_server() {
        {
            std::lock_guard lock(m_);
            released_ = true;
        }
        cv_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/qx/qx_news.htm"; }
    std::vector<std::string> agents() {
        std::lock_guard lock(m_);
        return agents_;
    }

private:
    httplib::Server server_;
    std::string page_;
    int status_;
    bool stall_;
    bool released_ = false;
    int port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> agents_;
};

TEST(NewsFetch, PagesStatusesAndDocuments) {
    struct row {
        const char* page;
        int status;
        bool ok;
        const char* text;  // the buffer afterwards
    };
    const row rows[] = {
        {"<h1>Regatta</h1><p>Saturday\nat ten", 200, true, "Regatta\n\nSaturday at ten"},
        {"<p>Not here", 404, false, "untouched"},
        {"<p>Broken", 500, false, "untouched"},
        {"<!DOCTYPE html><html><body>x</body></html>", 200, false, ""},
    };
    for (const row& r : rows) {
        news_server server(r.page, r.status);
        char buffer[64] = "untouched";
        EXPECT_EQ(fetch_url_text(server.url().c_str(), buffer, sizeof buffer, 256), r.ok) << r.page;
        EXPECT_STREQ(buffer, r.text) << r.page;
        EXPECT_EQ(server.agents(), std::vector<std::string>{"InetURL/1.0"});
    }
    // At most size - 1 bytes of the page are read.
    news_server long_page(std::string(1000, 'n'), 200);
    char small[16];
    EXPECT_TRUE(fetch_url_text(long_page.url().c_str(), small, sizeof small, 256));
    EXPECT_EQ(std::string(small), std::string(15, 'n'));
    // Nobody listening: false, the buffer untouched.
    char none[8] = "keep";
    EXPECT_FALSE(fetch_url_text("http://127.0.0.1:1/qx/qx_news.htm", none, sizeof none, 256));
    EXPECT_STREQ(none, "keep");
}

TEST(NewsFetch, StalledServerEndsWithinTheTimeOut) {
    news_server server("<p>late", 200, true);
    char buffer[32] = "untouched";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetch_url_text(server.url().c_str(), buffer, sizeof buffer, 256));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_LT(waited, std::chrono::milliseconds(news_timeout_ms) + std::chrono::seconds(4));
}

TEST(NewsFetch, WorkerHandsThePageOnlyToTheScreenThatAsked) {
    news_server server("<p>Fair winds", 200);
    std::snprintf(news_page_url, sizeof news_page_url, "%s", server.url().c_str());
    char text[64] = "";
    request_news(7);
    bool got = false;
    for (int i = 0; i < 1000 && !got; ++i) {
        got = take_news(7, text, sizeof text);
        if (!got)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(got);
    EXPECT_STREQ(text, "\n\nFair winds");
    EXPECT_FALSE(take_news(7, text, sizeof text));  // once
    // A screen built again while its fetch runs gets the newer page; the
    // earlier build gets nothing.
    request_news(8);
    request_news(9);
    got = false;
    for (int i = 0; i < 1000 && !got; ++i) {
        EXPECT_FALSE(take_news(8, text, sizeof text));
        got = take_news(9, text, sizeof text);
        if (!got)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(got);
    shutdown_news();
    std::snprintf(news_page_url, sizeof news_page_url, "https://www.brinemark.org/qx/qx_news.htm");
}

// The program holds the news until its first frame: a request made while
// held (the screen built, then built again) is not lost, the last one is
// fetched when the hold ends and handed only to that build, and a page
// ready for an earlier build is not handed over once a held request came.
TEST(NewsFetch, HeldRequestsStartWhenTheHoldEnds) {
    news_server server("<p>Held back", 200);
    std::snprintf(news_page_url, sizeof news_page_url, "%s", server.url().c_str());
    char text[64] = "";
    request_news(20);
    bool got = false;
    for (int i = 0; i < 1000 && !got; ++i) {
        got = take_news(20, text, sizeof text);
        if (!got)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(got);
    // A page for 21 arrives, then the screen is built again while held.
    request_news(21);
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (server.agents().size() >= 2)
            break;
    }
    shutdown_news();  // the fetch for 21 has ended
    hold_news(true);
    request_news(22);
    request_news(23);
    EXPECT_FALSE(take_news(21, text, sizeof text));
    EXPECT_FALSE(take_news(23, text, sizeof text));
    hold_news(false);
    got = false;
    for (int i = 0; i < 1000 && !got; ++i) {
        EXPECT_FALSE(take_news(22, text, sizeof text));
        got = take_news(23, text, sizeof text);
        if (!got)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(got);
    EXPECT_STREQ(text, "\n\nHeld back");
    shutdown_news();
    std::snprintf(news_page_url, sizeof news_page_url, "https://www.brinemark.org/qx/qx_news.htm");
}

}  // namespace
