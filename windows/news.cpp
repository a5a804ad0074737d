// The start screen's news: the page fetched off the window's thread, its
// markup stripped for the news view.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "core/log.h"
#include "gui/gui.h"
#include "platform/http.h"
#include "windows/news.h"

size_t strip_news_markup(char* text, int32_t max_paragraphs) {
    if (!text)
        return 0;
    size_t out = 0;
    int32_t paragraphs = 0;
    const char* in = text;
    while (*in) {
        if (*in != '<') {
            text[out++] = *in == '\n' ? ' ' : *in;
            ++in;
            continue;
        }
        // A tag: everything to its ">" (or the end) is dropped.
        const char* end = in + 1;
        while (*end && *end != '>')
            ++end;
        const bool one_character = end == in + 2 && *end == '>';
        in = *end ? end + 1 : end;
        if (!one_character)
            continue;
        // A paragraph-like tag: two line feeds (never longer than the
        // three characters it replaces, so in place is safe).
        text[out++] = '\n';
        text[out++] = '\n';
        if (paragraphs++ > max_paragraphs)
            break;
    }
    text[out] = '\0';
    return out;
}

char news_page_url[256] = "https://www.brinemark.org/qx/qx_news.htm";

bool fetch_url_text(const char* url, char* buffer, size_t size, int32_t max_paragraphs) {
    if (!url || !buffer || size == 0)
        return false;
    plat::http_request request;
    request.url = url;
    request.timeout_ms = news_timeout_ms;
    request.capacity = size - 1;
    plat::http_reply reply;
    if (!plat::http_get(request, &reply)) {
        // An error page (404, 500) is no news.
        if (reply.answered)
            log_printf("News: %s answered %ld", url, reply.status);
        else
            log_printf("News: %s cannot be read (%s)", url, reply.error.c_str());
        return false;
    }
    std::memset(buffer, 0, size);
    std::memcpy(buffer, reply.body.data(), std::min(reply.body.size(), size - 1));
    if (std::strstr(buffer, "<!DOCTYPE")) {
        std::memset(buffer, 0, size);
        return false;
    }
    strip_news_markup(buffer, max_paragraphs);
    return true;
}

namespace {

// One fetch at a time and its result, shared with the worker thread. A
// request while a fetch runs is taken up by the same worker when that
// fetch ends (each fetch ends within its time-out).
struct news_worker {
    std::mutex m;
    std::thread thread;
    bool running = false;
    bool pending = false;  // a newer request waits for the running fetch
    bool ready = false;    // a page arrived for `generation`
    uint32_t generation = 0;
    std::string url;
    std::unique_ptr<char[]> text;

    // A fetch still running at exit ends within its time-out.
    ~news_worker() {
        if (thread.joinable())
            thread.join();
    }

    void run() {
        std::unique_lock lock(m);
        for (;;) {
            const uint32_t asked = generation;
            const std::string page_url = url;
            pending = false;
            lock.unlock();
            std::unique_ptr<char[]> page(new (std::nothrow) char[news_text_size]());
            const bool ok =
                page && fetch_url_text(page_url.c_str(), page.get(), news_text_size, news_max_paragraphs);
            lock.lock();
            if (pending)
                continue;
            running = false;
            if (ok && asked == generation) {
                text = std::move(page);
                ready = true;
            }
            return;
        }
    }
};

news_worker& news() {
    static news_worker w;
    return w;
}

// The hold and the request it keeps (the main thread's only).
bool news_held = false;
bool news_waiting = false;
uint32_t news_waiting_generation = 0;

}  // namespace

void hold_news(bool hold) {
    news_held = hold;
    if (hold || !news_waiting)
        return;
    news_waiting = false;
    request_news(news_waiting_generation);
}

void request_news(uint32_t generation) {
    if (news_held) {
        news_waiting = true;
        news_waiting_generation = generation;
        // A page of an earlier request is no longer for this screen.
        news_worker& w = news();
        std::lock_guard lock(w.m);
        w.ready = false;
        w.generation = generation;
        return;
    }
    news_worker& w = news();
    std::unique_lock lock(w.m);
    w.ready = false;
    w.generation = generation;
    w.url = news_page_url;
    if (w.running) {
        w.pending = true;
        return;
    }
    // The last worker has finished: join it before starting the next.
    std::thread done = std::move(w.thread);
    w.running = true;
    w.thread = std::thread([&w] { w.run(); });
    lock.unlock();
    if (done.joinable())
        done.join();
}

bool take_news(uint32_t generation, char* text, size_t size) {
    news_worker& w = news();
    std::lock_guard lock(w.m);
    if (!w.ready || w.generation != generation || !text || size == 0 || !w.text)
        return false;
    w.ready = false;
    const size_t n = std::min(std::strlen(w.text.get()), size - 1);
    std::memcpy(text, w.text.get(), n);
    text[n] = 0;
    w.text.reset();
    return true;
}

void shutdown_news() {
    news_waiting = false;
    news_worker& w = news();
    std::unique_lock lock(w.m);
    w.generation = 0;
    w.pending = false;
    w.ready = false;
    std::thread t = std::move(w.thread);
    lock.unlock();
    if (t.joinable())
        t.join();
}
