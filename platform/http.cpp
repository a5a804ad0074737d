#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>

namespace plat {
namespace {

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
    // Started once, before any thread asks (curl_global_init is not
    // thread-safe; a function-local static is initialised exactly once).
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* c = ready ? curl_easy_init() : nullptr;
    if (!c) {
        out.error = "the web layer could not start";
        return false;
    }
    sink s{&out.body, request.capacity};
    const long timeout = static_cast<long>(std::max<uint32_t>(request.timeout_ms, 1));
    curl_easy_setopt(c, CURLOPT_URL, request.url ? request.url : "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, request.agent ? request.agent : "");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &s);
    const CURLcode r = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    curl_easy_cleanup(c);
    if (r != CURLE_OK) {
        out.error = curl_easy_strerror(r);
        return false;
    }
    out.answered = true;
    return out.status >= 200 && out.status <= 299;
}

}  // namespace plat
