#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class netplay_session;

// The web session list: a hosting copy announces its session on a web
// server's script ("/cgi-bin/online.cgi") and withdraws it when the session
// ends; the netplay window downloads the list page. The requests run on one
// worker thread with short time-outs, never on the main thread.

constexpr size_t netplay_list_page_capacity = 16384;
constexpr int netplay_max_session_rows = 255;

struct netplay_session_row {
    char text[256] = {};
    char address[20] = {};
    char port[10] = {};
};

// The web server's host (and port), e.g. "example.org" or "127.0.0.1:8080";
// empty: nothing is sent.
extern std::string netplay_web_server;
// Time-out of each request.
extern uint32_t netplay_web_timeout_ms;

// The script's address on the current server; "" without a server.
std::string netplay_web_script_url();

// Announces the session (with the session active) or withdraws it, when the
// session publishes its address and this copy hosts. port is the hosting
// port text (null or empty: "no_port"); the scenery name comes from
// netplay_web_scenery_name (empty: "no_scenery").
void netplay_publish_session(netplay_session& s, const char* port);
extern const char* (*netplay_web_scenery_name)();

// Starts a download of the list page; netplay_take_session_list hands the
// rows over once it arrived (true then, once per download). False, with
// nothing started, when no session list server is set.
bool netplay_request_session_list();
bool netplay_take_session_list(std::vector<netplay_session_row>& rows);

// Downloads url into page (at most 16,384 bytes), blocking; the worker's
// step. False on a failure or a status outside 2xx: the reason goes to
// error when given, else to the log.
bool netplay_http_get(const std::string& url, std::string* page, std::string* error = nullptr);
// Logs what the worker found wrong since the last call (main thread).
void netplay_web_log_errors();

// Reads a list page: rows after "<pre>", one per line, up to 255.
std::vector<netplay_session_row> netplay_parse_session_list(std::string_view page);

// Waits until the worker has nothing left to do, at most timeout_ms; true
// when it is idle.
bool netplay_web_wait_idle(uint32_t timeout_ms);
// At exit: drops queued announcements, lets a queued withdrawal run (each
// request is bounded by its time-out) and stops the worker.
void netplay_web_shutdown();
