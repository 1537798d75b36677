#include "emulator/transport/listen_address.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvane {
namespace {

TEST(ListenAddress, ReadsAddressesWithAndWithoutPorts) {
  const struct {
    std::string_view text;
    std::string address;
    int port;
  } cases[] = {
      {"0.0.0.0:8018", "0.0.0.0", 8018}, {"192.168.1.5", "192.168.1.5", 8018},
      {"[::]:9000", "::", 9000},         {"::1", "::1", 8018},
      {"[fe80::1]", "fe80::1", 8018},    {"127.0.0.2:0", "127.0.0.2", 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto listen = parseListenAddress(cases[i].text, 8018);
    ASSERT_TRUE(listen) << "case " << i << ": " << listen.error();
    EXPECT_EQ(listen->address, cases[i].address) << "case " << i;
    EXPECT_EQ(listen->port, cases[i].port) << "case " << i;
  }
}

TEST(ListenAddress, RefusesNamesBadPortsAndBrokenBrackets) {
  const std::string_view cases[] = {"",           "localhost:8018", "0.0.0.0:",   "0.0.0.0:65536",
                                    "0.0.0.0:-1", "0.0.0.0:0x10",   "[::1",       "[::1]8018",
                                    "[::1]:",     "1.2.3:80",       "0.0.0.0: 80"};
  for (const std::string_view text : cases) {
    auto listen = parseListenAddress(text, 8018);
    ASSERT_FALSE(listen) << "'" << text << "'";
    EXPECT_TRUE(listen.error().starts_with("--listen: ")) << listen.error();
  }
}

TEST(ListenAddress, OwnNamesHoldTheAddressAndEveryInterfaceForAWildcard) {
  const auto has = [](const std::vector<std::string> &names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  const auto one = ownNames({.address = "127.0.0.2", .port = 1});
  EXPECT_TRUE(has(one, "127.0.0.2"));
  EXPECT_FALSE(has(one, "127.0.0.1")); // loopback's own names are the preview's anyway
  const auto every = ownNames({.address = "0.0.0.0", .port = 1});
  EXPECT_TRUE(has(every, "127.0.0.1")); // lo is an interface
  EXPECT_TRUE(has(ownNames({.address = "::1", .port = 1}), "[::1]"));
}

TEST(ListenAddress, OnlyTheLoopbackAddressesThemselvesAreLoopback) {
  for (const std::string_view address : {"127.0.0.1", "::1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(loopbackAddress(address)) << address;
  for (const std::string_view address : {"127.0.0.2", "192.168.1.5", "", "::ffff:127.0.0.2"})
    EXPECT_FALSE(loopbackAddress(address)) << address;
}

} // namespace
} // namespace korvane
