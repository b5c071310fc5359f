/*
 * Checks three runtime services through their public calls: the UUID text from UDIDService, the
 * address NetworkService picks from a list of interfaces and from the system, and the Base64 text
 * from Base64Service. The address rule is tested as a pure function over hand-built interface
 * lists, so its cases give the same result on any machine. Only the test at the middle of the file
 * reads the system's real interfaces.
 */
#include <gtest/gtest.h>

#include <regex>

#include "runtime/core/Base64Service.h"
#include "runtime/core/NetworkService.h"
#include "runtime/core/UDIDService.h"
#include "support/RuntimeTest.h"

namespace kestrane::test {
namespace {

using Interface = NetworkService::InterfaceAddress;

TEST(UDIDServiceTest, GivesDistinctUpperCaseUUIDTexts) {
    auto service = UDIDService::instance();
    std::string first = service->generateUDID();
    std::string second = service->generateUDID();
    // Only uppercase hex passes: the third group must start with the version digit 4, and the
    // fourth group must start with 8, 9, A or B, which is the form of a random UUID.
    std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_TRUE(std::regex_match(second, form)) << second;
    // Two calls in a row must differ, so a fixed or reused value fails here.
    EXPECT_NE(first, second);
}

TEST(NetworkServiceTest, AddressRuleOverTheInterfaceList) {
    // Going by the case labels, the third field marks an interface as up and the fourth marks it
    // as loopback; the ipv6 entry is en1 with an empty address text.
    Interface loopback{"lo", "127.0.0.1", true, true};
    Interface wired{"eth0", "10.0.0.5", true, false};
    Interface wiredDown{"eth1", "10.0.0.6", false, false};
    Interface wifi{"en0", "192.168.1.4", true, false};
    Interface second{"en1", "192.168.2.9", true, false};
    Interface ipv6{"en1", "", true, false};
    Interface cellular{"pdp_ip0", "100.64.0.3", true, false};
    Interface modem{"wwan0", "100.64.0.4", true, false};

    struct Case {
        const char* what;
        std::vector<Interface> list;
        std::string address;
    };
    const Case cases[] = {
        {"nothing at all", {}, "127.0.0.1"},
        {"loopback only", {loopback}, "127.0.0.1"},
        {"en0", {loopback, wired, wifi}, "192.168.1.4"},
        {"en1 after en0 wins", {wifi, second}, "192.168.2.9"},
        {"en0 after en1 wins", {second, wifi}, "192.168.1.4"},
        {"an IPv6 entry of en1 is skipped", {wifi, ipv6}, "192.168.1.4"},
        {"without en0/en1: first up, non-loopback", {loopback, wiredDown, wired}, "10.0.0.5"},
        {"cellular never answers", {loopback, cellular, modem}, "127.0.0.1"},
        {"cellular skipped for a wired one", {cellular, wired}, "10.0.0.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetworkService::addressFromInterfaces(c.list), c.address) << c.what;
    }
}

TEST(NetworkServiceTest, TheSystemsListGivesADottedAddress) {
    std::string address = NetworkService::instance()->getCurrentIPAddress();
    // Only the dotted four-part shape is checked, so the loopback fallback also passes.
    EXPECT_TRUE(std::regex_match(address, std::regex(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})"))) << address;
}

TEST(Base64ServiceTest, StandardTextWithoutLineBreaks) {
    EXPECT_EQ(Base64Service::stringFromData(""), "");
    // Three bytes map to four characters without padding, and two bytes to three characters plus
    // one '='.
    EXPECT_EQ(Base64Service::stringFromData("Man"), "TWFu");
    EXPECT_EQ(Base64Service::stringFromData("Ma"), "TWE=");
    // 100 bytes make 33 full groups plus one left-over byte, so the text is 34 groups of four,
    // which is 136 characters. That is past the usual 76-character line length, yet it must carry
    // no '\n'.
    std::string long_(100, '\xff');
    std::string text = Base64Service::stringFromData(long_);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.size(), 136u);
}

}  // namespace
}  // namespace kestrane::test
