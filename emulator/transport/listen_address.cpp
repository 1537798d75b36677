#include "emulator/transport/listen_address.h"

#include "emulator/support/no_case.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace korvane {

namespace {

bool numericAddress(const std::string &address) {
  in_addr v4{};
  in6_addr v6{};
  return ::inet_pton(AF_INET, address.c_str(), &v4) == 1 ||
         ::inet_pton(AF_INET6, address.c_str(), &v6) == 1;
}

std::string bracketed(std::string address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), lowerAscii);
  return text;
}

// Every interface's address, IPv4 first, loopback left out when `external`.
std::vector<std::string> interfaceAddresses(bool external) {
  std::vector<std::string> v4, v6;
  ifaddrs *list = nullptr;
  if (::getifaddrs(&list) != 0)
    return {};
  for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP))
      continue;
    if (external && (entry->ifa_flags & IFF_LOOPBACK))
      continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (entry->ifa_addr->sa_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr, text,
                  sizeof text);
      v4.emplace_back(text);
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      const auto *in = reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr);
      if (IN6_IS_ADDR_LINKLOCAL(&in->sin6_addr))
        continue; // needs a zone no URL of a browser carries
      ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
      v6.emplace_back(text);
    }
  }
  ::freeifaddrs(list);
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}

} // namespace

bool ListenAddress::loopbackOnly() const { return address == "127.0.0.1" || address == "::1"; }

bool ListenAddress::everyInterface() const { return address == "0.0.0.0" || address == "::"; }

Expected<ListenAddress, std::string> parseListenAddress(std::string_view text, int defaultPort) {
  const auto refuse = [&](std::string_view why) {
    return Unexpected("--listen: " + std::string(why) +
                      ", such as 0.0.0.0:8018 or [::]:8018; got '" +
                      std::string(text.substr(0, 200)) + "'");
  };
  ListenAddress listen{.port = defaultPort};
  std::string_view portText;
  if (text.starts_with("[")) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos)
      return refuse("an IPv6 address in brackets needs its ']'");
    listen.address = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(":"))
      return refuse("after ']' comes ':PORT' or nothing");
    portText = rest.empty() ? rest : rest.substr(1);
    if (!rest.empty() && portText.empty())
      return refuse("':' needs a port after it");
  } else if (std::count(text.begin(), text.end(), ':') > 1) {
    listen.address = std::string(text); // IPv6 without a port
  } else {
    const size_t colon = text.find(':');
    listen.address = std::string(text.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = text.substr(colon + 1);
      if (portText.empty())
        return refuse("':' needs a port after it");
    }
  }
  if (listen.address.empty() || !numericAddress(listen.address))
    return refuse("the address must be a numeric IPv4 or IPv6 address");
  if (!portText.empty()) {
    int port = -1;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || end != portText.data() + portText.size() || port < 0 ||
        port > 65535)
      return refuse("the port must be a decimal number from 0 to 65535");
    listen.port = port;
  }
  return listen;
}

std::vector<std::string> ownNames(const ListenAddress &listen) {
  std::vector<std::string> names{lower(bracketed(listen.address))};
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
    names.push_back(lower(host));
    names.push_back(lower(std::string(host) + ".local"));
  }
  if (listen.everyInterface())
    for (const std::string &address : interfaceAddresses(false))
      names.push_back(lower(bracketed(address)));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::string pairingHost(const ListenAddress &listen) {
  if (!listen.everyInterface())
    return bracketed(listen.address);
  const std::vector<std::string> external = interfaceAddresses(true);
  return external.empty() ? std::string("127.0.0.1") : bracketed(external.front());
}

bool loopbackAddress(std::string_view address) {
  return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

} // namespace korvane
