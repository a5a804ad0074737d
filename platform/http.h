#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// One HTTP GET over libcurl with the system's proxy settings (the usual
// proxy environment variables), bounded in time and size.
struct http_request {
    const char* url = "";
    const char* agent = "InetURL/1.0";
    uint32_t timeout_ms = 3000;  // the whole request, connection included
    size_t capacity = 16384;     // bytes of the body kept (the rest is read and dropped)
};

struct http_reply {
    bool answered = false;  // the server answered (any status)
    long status = 0;        // the HTTP status, 0 without an answer
    std::string body;       // at most capacity bytes
    std::string error;      // why there was no answer
};

// Blocking; safe on any thread. True when the server answered with a
// status of 200-299.
bool http_get(const http_request& request, http_reply* reply);

}  // namespace plat
