// Where `serve --listen ADDRESS[:PORT]` listens, and the names by which
// devices on the network reach it.
//
//   auto listen = parseListenAddress("0.0.0.0:8018", 8018);  // {"0.0.0.0", 8018}
//   auto names = ownNames(*listen);   // this machine's addresses and host names
//   std::string shown = pairingHost(*listen);   // "192.168.1.5", for the pairing address
//
// A Host header that names one of ownNames is this machine's own: a name
// another site's owner rebinds to this machine is none of them.
#pragma once

#include "emulator/support/expected.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct ListenAddress {
  std::string address; // an IPv4 or IPv6 address, without brackets
  int port = 0;
  // Whether it is loopback only (127.0.0.1, ::1): no device can reach it.
  bool loopbackOnly() const;
  // Whether it is every interface (0.0.0.0, ::).
  bool everyInterface() const;
};

// "ADDRESS", "ADDRESS:PORT", "[IPV6]:PORT" or "IPV6"; the address must be
// numeric (a name could resolve to anything), the port 0 to 65535.
Expected<ListenAddress, std::string> parseListenAddress(std::string_view text, int defaultPort);

// The names a Host header may give for this address, without the port:
// the address itself, the machine's host name (and NAME.local), and for
// every interface each interface's address. IPv6 addresses in brackets, all
// in lower case.
std::vector<std::string> ownNames(const ListenAddress &listen);

// The address a device should open: the address itself, or for every
// interface this machine's first address beyond loopback (IPv4 first);
// IPv6 in brackets.
std::string pairingHost(const ListenAddress &listen);

// Whether a connection's own address (where the client reached it) is
// loopback: 127.0.0.1 or ::1, also as an IPv4-mapped address. Only this
// machine can reach those; other loopback addresses such as 127.0.0.2 are
// treated as the network's, so that a test can stand one in for it.
bool loopbackAddress(std::string_view address);

} // namespace korvane
