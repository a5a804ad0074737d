/*
 * Publishes a hosted session to a web session list, withdraws it, and fetches and parses that
 * list, all by HTTP GET on one background thread. Callers queue jobs through
 * netplay_publish_session and netplay_request_session_list, and the worker runs them in order. It
 * keeps the parsed rows and any errors under its mutex until the main thread collects them with
 * netplay_take_session_list and netplay_web_log_errors. netplay_web_wait_idle waits until the
 * queue has drained. netplay_web_shutdown drops pending jobs except the last withdrawal, joins the
 * thread and logs the collected errors.
 */
#include "netplay/netplay_web.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "platform/http.h"
#include "netplay/netplay_session.h"

// When this is empty there is no script URL, so nothing is published or fetched.
std::string netplay_web_server;
uint32_t netplay_web_timeout_ms = 3000;
// Optional hook for the scenery name sent on publish; a null hook or an empty name sends
// "no_scenery".
const char* (*netplay_web_scenery_name)() = nullptr;

namespace {

// A fetch job's page is parsed into the worker's list; a withdraw job is the one kind kept by
// shutdown.
struct job {
    std::string url;
    bool fetch = false;
    bool withdraw = false;
};

// Every field is guarded by m; post starts the thread on first use.
struct worker {
    std::mutex m;
    std::condition_variable cv;
    std::deque<job> queue;
    bool busy = false;
    bool stop = false;
    std::thread thread;
    bool have_list = false;
    std::vector<netplay_session_row> list;
    std::vector<std::string> errors;  // logged by the main thread

    void run() {
        std::unique_lock lock(m);
        for (;;) {
            // After stop the loop still runs whatever is queued and returns only once the queue is
            // empty, so a kept withdrawal is sent before the thread ends.
            cv.wait(lock, [&] { return stop || !queue.empty(); });
            if (queue.empty())
                return;
            job j = std::move(queue.front());
            queue.pop_front();
            busy = true;
            // The lock is released during the request, so post and take do not block for up to the
            // request timeout.
            lock.unlock();
            std::string page, error;
            const bool ok = netplay_http_get(j.url, j.fetch ? &page : nullptr, &error);
            std::vector<netplay_session_row> rows;
            if (ok && j.fetch)
                rows = netplay_parse_session_list(page);
            lock.lock();
            // At most 16 errors wait for the main thread; later ones are dropped.
            if (!ok && errors.size() < 16)
                errors.push_back(std::move(error));
            // A failed fetch still sets have_list, with no rows, so a caller waiting on the list
            // sees an empty one.
            if (j.fetch) {
                list = std::move(rows);
                have_list = true;
            }
            busy = false;
            // Also wakes netplay_web_wait_idle, whose predicate checks busy and the queue.
            cv.notify_all();
        }
    }

    void post(job j) {
        std::lock_guard lock(m);
        // Restarts the thread after a shutdown joined it; stop is cleared first so the new thread
        // does not exit at once.
        if (!thread.joinable()) {
            stop = false;
            thread = std::thread([this] { run(); });
        }
        queue.push_back(std::move(j));
        cv.notify_all();
    }

    ~worker() { shutdown(); }

    void shutdown() {
        {
            std::lock_guard lock(m);
            // Only a withdrawal still matters at exit.
            std::deque<job> keep;
            // Each withdrawal replaces the previous one kept, so at most the last one survives.
            for (auto& j : queue)
                if (j.withdraw)
                    keep = {j};
            queue = std::move(keep);
            stop = true;
            cv.notify_all();
        }
        if (thread.joinable())
            thread.join();
    }
};

worker& the_worker() {
    // Created on first use; its destructor shuts the worker down at program exit.
    static worker w;
    return w;
}

// Percent-encodes every byte except letters, digits and "-_.~"; for example a space becomes "%20".
std::string escape(const char* text) {
    std::string out;
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char c : std::string_view(text)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Copies at most cap - 1 characters of [b, e).
void copy_cut(char* out, size_t cap, std::string_view v) {
    // cap must be at least 1, or cap - 1 wraps around.
    const size_t n = std::min(v.size(), cap - 1);
    std::memcpy(out, v.data(), n);
    out[n] = 0;
}

}  // namespace

std::string netplay_web_script_url() {
    if (netplay_web_server.empty())
        return {};
    return "http://" + netplay_web_server + "/cgi-bin/online.cgi";
}

// The body is moved into page only when page is given. On failure the message goes to error when
// given, else it is logged here.
bool netplay_http_get(const std::string& url, std::string* page, std::string* error) {
    plat::http_request request;
    request.url = url.c_str();
    request.timeout_ms = netplay_web_timeout_ms;
    request.capacity = netplay_list_page_capacity;
    plat::http_reply reply;
    if (plat::http_get(request, &reply)) {
        if (page)
            *page = std::move(reply.body);
        return true;
    }
    const std::string why = reply.answered
                                ? "netplay: the session list server answered " + std::to_string(reply.status)
                                : "netplay: the session list server did not answer (" + reply.error + ")";
    if (error)
        *error = why;
    else
        log_printf("%s", why.c_str());
    return false;
}

void netplay_publish_session(netplay_session& s, const char* port) {
    // Only a host with publish_ip set publishes; an inactive session sends "?End" instead.
    if (!s.publish_ip || !s.is_host())
        return;
    const std::string script = netplay_web_script_url();
    if (script.empty()) {
        log_printf("netplay: no session list server is set, the session is not published");
        return;
    }
    job j;
    if (s.active()) {
        const char* name = s.find_player_name(s.local_id());
        const char* scenery = netplay_web_scenery_name ? netplay_web_scenery_name() : nullptr;
        // The URL takes the form script?Start&name&scenery&port, each part escaped; a missing name
        // is sent empty.
        j.url = script + "?Start&" + escape(name ? name : "") + "&" +
                escape(scenery && *scenery ? scenery : "no_scenery") + "&" + escape(port && *port ? port : "no_port");
    } else {
        j.url = script + "?End";
        j.withdraw = true;
    }
    the_worker().post(std::move(j));
}

bool netplay_request_session_list() {
    const std::string script = netplay_web_script_url();
    if (script.empty()) {
        log_printf("netplay: no session list server is set");
        return false;
    }
    job j;
    j.url = script;
    j.fetch = true;
    the_worker().post(std::move(j));
    return true;
}

// Moves the rows out and clears have_list, so each fetched list is taken once.
bool netplay_take_session_list(std::vector<netplay_session_row>& rows) {
    worker& w = the_worker();
    std::lock_guard lock(w.m);
    if (!w.have_list)
        return false;
    rows = std::move(w.list);
    w.list.clear();
    w.have_list = false;
    return true;
}

bool netplay_web_wait_idle(uint32_t timeout_ms) {
    worker& w = the_worker();
    std::unique_lock lock(w.m);
    // True when the queue empties and no job runs within the timeout; false when time runs out.
    return w.cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return w.queue.empty() && !w.busy; });
}

void netplay_web_shutdown() {
    the_worker().shutdown();
    netplay_web_log_errors();
}

void netplay_web_log_errors() {
    worker& w = the_worker();
    std::vector<std::string> errors;
    {
        std::lock_guard lock(w.m);
        errors.swap(w.errors);
    }
    for (const auto& e : errors)
        log_printf("%s", e.c_str());
}

// Rows come from the text after the first "<pre>", one per non-empty line. Parsing stops at a line
// containing '<' or after netplay_max_session_rows rows.
std::vector<netplay_session_row> netplay_parse_session_list(std::string_view page) {
    std::vector<netplay_session_row> rows;
    const size_t pre = page.find("<pre>");
    if (pre == std::string_view::npos)
        return rows;
    std::string_view rest = page.substr(pre + 5);
    // A terminator inside the page ends it.
    rest = rest.substr(0, std::min(rest.size(), rest.find('\0')));
    while (!rest.empty() && static_cast<int>(rows.size()) < netplay_max_session_rows) {
        const size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.find('<') != std::string_view::npos)
            break;
        // Field k starts after the k-th TAB (the first 15 TABs within the
        // line's first 254 characters); a missing field is the line itself.
        std::string_view fields[16];
        // Each field starts as the text before the first TAB, the value a missing field keeps.
        for (auto& f : fields)
            f = line.substr(0, line.find('\t'));
        size_t pos = 0;
        for (int k = 1; k < 16; ++k) {
            const size_t tab = line.find('\t', pos);
            if (tab == std::string_view::npos || tab >= 254)
                break;
            pos = tab + 1;
            const size_t end = line.find('\t', pos);
            // For example "a\tb\tc" gives fields[1] = "b", fields[2] = "c" and fields[3] to
            // fields[15] = "a".
            fields[k] = line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        }
        netplay_session_row r;
        // The display text joins fields 1 and 2 with ":", then " GMT" and fields 6, 5, 3 and 7
        // separated by " - ". snprintf cuts it to the size of text.
        std::snprintf(r.text, sizeof r.text, "%.*s:%.*s GMT - %.*s - %.*s - %.*s - %.*s",
                      static_cast<int>(fields[1].size()), fields[1].data(), static_cast<int>(fields[2].size()),
                      fields[2].data(), static_cast<int>(fields[6].size()), fields[6].data(),
                      static_cast<int>(fields[5].size()), fields[5].data(), static_cast<int>(fields[3].size()),
                      fields[3].data(), static_cast<int>(fields[7].size()), fields[7].data());
        // The address comes from field 3 and the port from field 7, the same values shown in the
        // text.
        copy_cut(r.address, sizeof r.address, fields[3]);
        copy_cut(r.port, sizeof r.port, fields[7]);
        rows.push_back(r);
    }
    return rows;
}
