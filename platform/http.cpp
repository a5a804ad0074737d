#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>

#include "platform/library.h"

namespace plat {
namespace {

// libcurl, and the TLS, Kerberos and directory libraries it brings, is
// loaded at the first request rather than with the program: loading them
// is a good part of the program's own loading time, and the start screen
// asks for its news page on a thread of its own.
struct curl_library {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    bool ready = false;  // loaded, every function found, curl_global_init done
};

curl_library load_curl() {
    curl_library c;
    void* library = plat::open_library("libcurl.so.4");
    if (!library)
        return c;
    if (!plat::find_symbol(library, "curl_global_init", c.global_init) ||
        !plat::find_symbol(library, "curl_easy_init", c.easy_init) ||
        !plat::find_symbol(library, "curl_easy_setopt", c.easy_setopt) ||
        !plat::find_symbol(library, "curl_easy_perform", c.easy_perform) ||
        !plat::find_symbol(library, "curl_easy_getinfo", c.easy_getinfo) ||
        !plat::find_symbol(library, "curl_easy_cleanup", c.easy_cleanup) ||
        !plat::find_symbol(library, "curl_easy_strerror", c.easy_strerror))
        return c;  // the library stays loaded: unloading TLS libraries is not safe
    // curl_global_init is not thread-safe: it runs here, once, inside the
    // initialisation of a function-local static.
    c.ready = c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return c;
}

const curl_library& curl() {
    static const curl_library library = load_curl();
    return library;
}

struct sink {
    std::string* body;
    size_t capacity;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<sink*>(user);
    const size_t n = size * count;
    const size_t room = s->capacity - std::min(s->body->size(), s->capacity);
    s->body->append(data, std::min(n, room));
    return n;  // read to the end, keep what fits
}

}  // namespace

bool http_get(const http_request& request, http_reply* reply) {
    http_reply local;
    http_reply& out = reply ? *reply : local;
    out = http_reply{};
    const curl_library& lib = curl();
    CURL* c = lib.ready ? lib.easy_init() : nullptr;
    if (!c) {
        out.error = "the web layer could not start";
        return false;
    }
    sink s{&out.body, request.capacity};
    const long timeout = static_cast<long>(std::max<uint32_t>(request.timeout_ms, 1));
    lib.easy_setopt(c, CURLOPT_URL, request.url ? request.url : "");
    lib.easy_setopt(c, CURLOPT_USERAGENT, request.agent ? request.agent : "");
    lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout);
    lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    lib.easy_setopt(c, CURLOPT_WRITEDATA, &s);
    const CURLcode r = lib.easy_perform(c);
    lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    lib.easy_cleanup(c);
    if (r != CURLE_OK) {
        out.error = lib.easy_strerror(r);
        return false;
    }
    out.answered = true;
    return out.status >= 200 && out.status <= 299;
}

}  // namespace plat
