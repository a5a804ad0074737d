#pragma once
// A display in between the program and an X server of the test's own: the
// program connects to it as to any X server (DISPLAY=":M"), and every byte
// goes on to the real server and back. It reads the requests the clients
// send, and it can end every connection at once, as the server's end
// does, at a request the test names (the n-th of one kind, or the first of
// a client) or when the test says so (from another process too): the
// display goes away at a step of the program, not at a moment of the
// clock.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace x_proxy_support {

class x_proxy {
public:
    // Between the clients and the X server at server_display (":N", on
    // this machine). display() is empty where no display number was free.
    explicit x_proxy(const std::string& server_display) {
        if (server_display.size() < 2 || server_display[0] != ':')
            return;
        server_path_ = "/tmp/.X11-unix/X" + server_display.substr(1);
        if (pipe2(wake_, O_CLOEXEC) != 0 || pipe2(remote_cut_, 0) != 0 || pipe2(remote_done_, 0) != 0)
            return;
        // A display number no server has: its lock file taken as a server
        // takes it (so that no server started later takes the number), and
        // its socket in the abstract namespace, where clients look first.
        for (int n = 400; n < 4000 && listener_ < 0; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            // A lock left by a process that is gone (a test killed) is
            // taken over, as a server takes it over.
            if (fd < 0 && errno == EEXIST && lock_owner_gone(lock)) {
                ::unlink(lock.c_str());
                fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            }
            if (fd < 0)
                continue;
            char pid[16];
            std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
            const bool written = ::write(fd, pid, 11) == 11;
            ::close(fd);
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
            const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (!written || s < 0 || access(name.c_str(), F_OK) == 0 ||
                bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(s, 16) != 0) {
                if (s >= 0)
                    ::close(s);
                ::unlink(lock.c_str());
                continue;
            }
            listener_ = s;
            lock_file_ = lock;
            display_ = ":" + std::to_string(n);
        }
        if (listener_ >= 0)
            acceptor_ = std::thread([this] { accept_clients(); });
    }

    ~x_proxy() {
        cut();
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        const char c = 1;
        if (wake_[1] >= 0 && ::write(wake_[1], &c, 1) != 1)
            std::perror("x_proxy");
        if (acceptor_.joinable())
            acceptor_.join();
        std::vector<std::thread> pumps;
        {
            std::lock_guard<std::mutex> hold(lock_);
            pumps.swap(pumps_);
        }
        for (std::thread& t : pumps)
            t.join();
        for (const auto& c : connections_) {
            ::close(c->client);
            ::close(c->server);
        }
        for (int fd : {wake_[0], wake_[1], remote_cut_[0], remote_cut_[1], remote_done_[0], remote_done_[1]})
            if (fd >= 0)
                ::close(fd);
        if (!lock_file_.empty())
            ::unlink(lock_file_.c_str());
    }
    x_proxy(const x_proxy&) = delete;
    x_proxy& operator=(const x_proxy&) = delete;

    const std::string& display() const { return display_; }

    // From now on the display goes away as a client sends its count-th
    // request (counted from now) with the major opcode (-1: any), of the
    // client that connected as the connection-th (from 0; -1: any client).
    // The request and everything after it never reach the server.
    void cut_at(int opcode, int count = 1, int connection = -1) {
        std::lock_guard<std::mutex> hold(lock_);
        cut_opcode_ = opcode;
        cut_count_ = count;
        cut_connection_ = connection;
        cut_extension_.clear();
    }

    // From now on the display goes away as a client asks for the count-th
    // time whether the server has the extension of that name
    // (QueryExtension), of the client that connected as the connection-th
    // (-1: any).
    void cut_at_extension_query(const std::string& name, int count = 1, int connection = -1) {
        cut_at(query_extension, count, connection);
        std::lock_guard<std::mutex> hold(lock_);
        cut_extension_ = name;
    }

    // From now on the display goes away as the connection-th client (from
    // 0) connects, before it learns anything of the server.
    void cut_as_client_connects(int connection) {
        std::lock_guard<std::mutex> hold(lock_);
        cut_at_connect_ = connection;
    }

    // The display goes away now: every connection ends, and no client can
    // connect any more.
    void cut() {
        std::lock_guard<std::mutex> hold(lock_);
        cut_locked();
    }

    // cut() and cut_at(opcode) from a process forked from this one after
    // the proxy was made (a run of the program in a child): return once
    // the proxy took them.
    void cut_from_child() { ask_from_child(-1); }
    void cut_from_child_at(int opcode) { ask_from_child(opcode); }

    bool was_cut() const {
        std::lock_guard<std::mutex> hold(lock_);
        return cut_done_;
    }

    // The requests seen, "connection:opcode" in order (for a failure's
    // message).
    std::string trace() const {
        std::lock_guard<std::mutex> hold(lock_);
        return trace_;
    }

private:
    struct connection {
        int id = 0;
        int client = -1;
        int server = -1;
    };

    // Reads the requests of one client's stream: the connection set-up
    // first, then requests of 4-byte words whose length is in the header
    // (or, with the big requests extension, in the word after it).
    static constexpr int query_extension = 98;

    struct request_reader {
        bool set_up = false;
        bool big_endian = false;
        std::string header;   // the bytes of the next header seen so far
        uint64_t skip = 0;    // bytes of the present request still to pass
        uint32_t word(size_t at, size_t bytes) const {
            uint32_t v = 0;
            for (size_t i = 0; i < bytes; ++i) {
                const uint32_t b = static_cast<unsigned char>(header[at + i]);
                v |= big_endian ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
            }
            return v;
        }
        static uint64_t padded(uint64_t n) { return (n + 3) / 4 * 4; }
        // Walks the bytes; on_request(opcode, offset of its first byte in
        // data, the extension's name of a QueryExtension) for each request
        // header completed here, which stops the walk by returning false.
        template <class F>
        void walk(const char* data, size_t n, F&& on_request) {
            size_t i = 0;
            while (i < n) {
                if (skip > 0) {
                    const size_t k = static_cast<size_t>(std::min<uint64_t>(skip, n - i));
                    i += k;
                    skip -= k;
                    continue;
                }
                header.push_back(data[i++]);
                if (!set_up) {
                    big_endian = header[0] == 'B';
                    if (header.size() < 12)
                        continue;
                    skip = padded(word(6, 2)) + padded(word(8, 2));
                    set_up = true;
                    header.clear();
                    continue;
                }
                if (header.size() < 4)
                    continue;
                const uint32_t short_length = word(2, 2);
                if (short_length == 0 && header.size() < 8)
                    continue;
                const uint64_t length = 4ull * (short_length != 0 ? short_length : word(4, 4));
                const int opcode = static_cast<unsigned char>(header[0]);
                // An extension's query is read whole: its name tells which.
                if (opcode == query_extension && header.size() < length)
                    continue;
                const size_t first = i >= header.size() ? i - header.size() : 0;
                skip = length > header.size() ? length - header.size() : 0;
                std::string name;
                if (opcode == query_extension && header.size() >= 8)
                    name = header.substr(8, std::min<size_t>(word(4, 2), header.size() - 8));
                header.clear();
                if (!on_request(opcode, first, name))
                    return;
            }
        }
    };

    // A child's request through the pipes: -1 to cut now, an opcode to cut
    // at the next such request.
    void ask_from_child(int opcode) {
        if (::write(remote_cut_[1], &opcode, sizeof opcode) != static_cast<ssize_t>(sizeof opcode))
            return;
        char done = 0;
        while (::read(remote_done_[0], &done, 1) < 0 && errno == EINTR) {
        }
    }

    // Whether the process a display's lock file names has ended.
    static bool lock_owner_gone(const std::string& lock) {
        char text[16] = {};
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    }

    static bool send_all(int fd, const char* data, size_t n) {
        while (n > 0) {
            const ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                return false;
            data += k;
            n -= static_cast<size_t>(k);
        }
        return true;
    }

    void cut_locked() {
        if (cut_done_)
            return;
        cut_done_ = true;
        for (const auto& c : connections_) {
            shutdown(c->client, SHUT_RDWR);
            shutdown(c->server, SHUT_RDWR);
        }
        const char c = 1;
        if (wake_[1] >= 0 && ::write(wake_[1], &c, 1) != 1)
            return;
    }

    // Takes the clients that connect, and the cuts asked for from a child,
    // until the proxy goes.
    void accept_clients() {
        for (;;) {
            pollfd p[3] = {{wake_[0], POLLIN, 0}, {remote_cut_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            if (poll(p, listener_ >= 0 ? 3 : 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (p[0].revents & POLLIN) {
                char c = 0;
                if (::read(wake_[0], &c, 1) != 1)
                    break;
                std::lock_guard<std::mutex> hold(lock_);
                if (stopping_)
                    break;
                // Cut: no client connects any more.
                if (listener_ >= 0)
                    ::close(listener_);
                listener_ = -1;
                continue;
            }
            if (p[1].revents & POLLIN) {
                int opcode = 0;
                if (::read(remote_cut_[0], &opcode, sizeof opcode) == static_cast<ssize_t>(sizeof opcode)) {
                    if (opcode < 0)
                        cut();
                    else
                        cut_at(opcode);
                    const char done = 1;
                    if (::write(remote_done_[1], &done, 1) != 1)
                        break;
                }
                continue;
            }
            if (listener_ < 0 || !(p[2].revents & POLLIN))
                continue;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, server_path_.data(),
                        std::min(server_path_.size(), sizeof address.sun_path - 1));
            if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            std::lock_guard<std::mutex> hold(lock_);
            if (cut_done_) {
                ::close(client);
                ::close(server);
                continue;
            }
            auto c = std::make_shared<connection>();
            c->id = static_cast<int>(connections_.size());
            c->client = client;
            c->server = server;
            connections_.push_back(c);
            if (c->id == cut_at_connect_) {
                cut_locked();
                continue;
            }
            pumps_.emplace_back([this, c] { requests(*c); });
            pumps_.emplace_back([c] { replies(*c); });
        }
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
    }

    // The client's requests to the server, read as they pass.
    void requests(const connection& c) {
        request_reader reader;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(c.client, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            size_t pass = static_cast<size_t>(n);
            bool cut_here = false;
            reader.walk(buffer, static_cast<size_t>(n), [&](int opcode, size_t first, const std::string& name) {
                std::lock_guard<std::mutex> hold(lock_);
                if (trace_.size() < 64 * 1024)
                    trace_ += std::to_string(c.id) + ":" + std::to_string(opcode) + (name.empty() ? "" : "(" + name + ")") +
                              " ";
                if (cut_count_ <= 0 || (cut_opcode_ >= 0 && opcode != cut_opcode_) ||
                    (cut_connection_ >= 0 && c.id != cut_connection_) ||
                    (!cut_extension_.empty() && name != cut_extension_))
                    return true;
                if (--cut_count_ > 0)
                    return true;
                pass = first;
                cut_here = true;
                return false;
            });
            if (pass > 0 && !send_all(c.server, buffer, pass))
                break;
            if (cut_here) {
                cut();
                break;
            }
        }
        shutdown(c.server, SHUT_WR);
    }

    // The server's replies, events and errors to the client.
    static void replies(const connection& c) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(c.server, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || !send_all(c.client, buffer, static_cast<size_t>(n)))
                break;
        }
        shutdown(c.client, SHUT_RDWR);
    }

    std::string server_path_;
    std::string display_;
    std::string lock_file_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int remote_cut_[2] = {-1, -1};
    int remote_done_[2] = {-1, -1};
    std::thread acceptor_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<connection>> connections_;
    std::vector<std::thread> pumps_;
    int cut_opcode_ = -1;
    int cut_count_ = 0;
    int cut_connection_ = -1;
    int cut_at_connect_ = -1;
    std::string cut_extension_;
    bool cut_done_ = false;
    bool stopping_ = false;
    std::string trace_;
};

}  // namespace x_proxy_support
