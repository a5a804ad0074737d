// The address this machine is reached at, as the netplay window's own row
// and the place of a session after its host left show it: the choice over
// the host name's addresses and the interfaces', and the real call.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <string>
#include <vector>

#include "netplay/netplay.h"

namespace {

uint32_t ip(const char* dotted) {
    in_addr a{};
    return inet_pton(AF_INET, dotted, &a) == 1 ? ntohl(a.s_addr) : 0;
}

std::string dotted(uint32_t address) {
    if (address == 0)
        return "none";
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "?";
}

netplay_interface_address lo() { return {ip("127.0.0.1"), true, true, true}; }
// An interface's state: down, up without a link (an unplugged cable that
// keeps a static address), or running.
enum link { down, no_link, running };
netplay_interface_address nic(const char* address, link state = running) {
    return {ip(address), state != down, false, state == running};
}

TEST(LocalAddress, ChosenWhereOthersReachTheMachine) {
    struct row {
        const char* what;
        std::vector<uint32_t> resolved;
        std::vector<netplay_interface_address> interfaces;
        const char* chosen;
    };
    const row rows[] = {
        {"the name mapped to 127.0.1.1, eth0 up", {ip("127.0.1.1")}, {lo(), nic("192.168.1.20")}, "192.168.1.20"},
        {"the name mapped to 127.0.0.1, eth0 up", {ip("127.0.0.1")}, {lo(), nic("10.0.0.7")}, "10.0.0.7"},
        {"the name unresolved, eth0 up", {}, {lo(), nic("10.0.0.7")}, "10.0.0.7"},
        {"the name mapped to 127.0.1.1, nothing but lo", {ip("127.0.1.1")}, {lo()}, "127.0.0.1"},
        {"the name resolves to a real address", {ip("10.1.2.3")}, {lo(), nic("192.168.1.20")}, "10.1.2.3"},
        {"a real address after a loopback one", {ip("127.0.1.1"), ip("10.1.2.3")}, {lo()}, "10.1.2.3"},
        {"eth0 down, wlan0 up", {ip("127.0.1.1")}, {lo(), nic("192.168.1.20", down), nic("192.168.5.9")},
         "192.168.5.9"},
        {"every other interface down", {ip("127.0.1.1")}, {lo(), nic("192.168.1.20", down)}, "127.0.0.1"},
        {"an interface without an address", {ip("127.0.1.1")}, {lo(), nic("0.0.0.0"), nic("172.16.0.4")},
         "172.16.0.4"},
        {"no interfaces listed, the name mapped to 127.0.1.1", {ip("127.0.1.1")}, {}, "127.0.1.1"},
        // A running interface before one that is up without a link, wherever
        // each is listed; one without a link before the loopback.
        {"eth0 up without a link, wlan0 running", {ip("127.0.1.1")},
         {lo(), nic("192.168.1.20", no_link), nic("192.168.5.9")}, "192.168.5.9"},
        {"the name unresolved, eth0 without a link, lo, wlan0 running", {},
         {nic("192.168.1.20", no_link), lo(), nic("10.0.0.3", no_link), nic("192.168.5.9")}, "192.168.5.9"},
        {"nothing running but lo, eth0 without a link", {ip("127.0.1.1")}, {lo(), nic("192.168.1.20", no_link)},
         "192.168.1.20"},
        {"eth0 down, eth1 without a link", {}, {lo(), nic("192.168.1.20", down), nic("10.0.0.3", no_link)},
         "10.0.0.3"},
        // The name's address is only as good as the interface that holds it.
        {"the name mapped to eth0's address, eth0 without a link, wlan0 running", {ip("192.168.1.20")},
         {lo(), nic("192.168.1.20", no_link), nic("192.168.5.9")}, "192.168.5.9"},
        {"the name mapped to eth0's address, eth0 down, wlan0 running", {ip("192.168.1.20")},
         {lo(), nic("192.168.1.20", down), nic("192.168.5.9")}, "192.168.5.9"},
        {"the name mapped to eth0's address, eth0 without a link, nothing else", {ip("192.168.1.20")},
         {lo(), nic("192.168.1.20", no_link)}, "192.168.1.20"},
        {"the name's address on eth1 without a link before eth2's without one", {ip("10.0.0.3")},
         {lo(), nic("192.168.1.20", no_link), nic("10.0.0.3", no_link)}, "10.0.0.3"},
        {"the name mapped to eth0's address, eth0 down, nothing else", {ip("192.168.1.20")},
         {lo(), nic("192.168.1.20", down)}, "127.0.0.1"},
        {"the name mapped to eth0's address, eth0 running", {ip("192.168.1.20")},
         {lo(), nic("10.0.0.3"), nic("192.168.1.20")}, "192.168.1.20"},
        {"nothing at all", {}, {}, "none"},
    };
    for (const row& r : rows)
        EXPECT_EQ(dotted(netplay_choose_local_address(r.resolved, r.interfaces)), r.chosen) << r.what;
}

TEST(NetplayLocalAddress, GivesDottedTextOrLeavesTheBufferAlone) {
    char text[32] = "127.0.0.1";
    const int32_t r = netplay_get_local_address(text, sizeof text);
    in_addr a{};
    if (r == 0)
        EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
    else
        EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(netplay_get_local_address(nullptr, 0), r);
}

// On this machine: a non-loopback address when it has an interface up with
// one (never the 127.0.1.1 a host name may be mapped to), else a loopback
// address.
TEST(LocalAddress, TheRealCallGivesAnAddressOthersReach) {
    bool outward = false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* i = list; i; i = i->ifa_next)
            if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) &&
                !(i->ifa_flags & IFF_LOOPBACK) &&
                (ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr) >> 24) != 127 &&
                reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr != 0)
                outward = true;
        freeifaddrs(list);
    }
    char shown[64] = "unchanged";
    ASSERT_EQ(netplay_get_local_address(shown, sizeof shown), 0);
    const uint32_t address = ip(shown);
    ASSERT_NE(address, 0u) << shown;
    if (!outward) {
        EXPECT_EQ(address >> 24, 127u) << shown;
        GTEST_SKIP() << "no interface but loopback here; the address is " << shown;
    }
    EXPECT_NE(address >> 24, 127u) << shown;
    // A buffer too small for it holds a cut, ended text.
    char small[4] = "xyz";
    ASSERT_EQ(netplay_get_local_address(small, sizeof small), 0);
    EXPECT_EQ(std::string(small), std::string(shown).substr(0, 3));
}

}  // namespace
