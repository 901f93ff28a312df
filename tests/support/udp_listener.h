// A UDP listener for the tests of the logger messages: a loopback port of
// its own (or a multicast group), the datagrams as they arrive.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/datastream_reader.h"

namespace quorvel::testing_udp {

// A listener on a loopback port of its own (or on a group).
class Listener {
 public:
  explicit Listener(const char* group = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = group ? htonl(INADDR_ANY) : htonl(INADDR_LOOPBACK);
    if (group) {
      const int one = 1;
      ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    if (group && ok_) {
      ip_mreq m{};
      ::inet_pton(AF_INET, group, &m.imr_multiaddr);
      m.imr_interface.s_addr = htonl(INADDR_ANY);
      ok_ = ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }
  }
  ~Listener() { ::close(fd_); }
  bool ok() const { return ok_; }
  int port() const { return port_; }

  // The next datagram, empty when none comes within `ms`.
  std::string next(int ms = 3000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return {};
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  // The types of the datagrams that arrive until none comes for `ms`.
  std::vector<std::uint32_t> types(int ms = 300) {
    std::vector<std::uint32_t> out;
    for (std::string d = next(ms); !d.empty(); d = next(ms)) {
      Reader r(d);
      out.push_back(header(r).type);
    }
    return out;
  }

 private:
  int fd_ = -1, port_ = 0;
  bool ok_ = false;
};

}  // namespace quorvel::testing_udp
