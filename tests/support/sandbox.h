#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/scope.h"
#include "sysutl.h"

namespace dorvik::test {

// A temporary product root and a broker port of its own, both made known through the environment.
class Sandbox {
 public:
  Sandbox();
  DORVIK_NOT_COPYABLE(Sandbox);
  ~Sandbox();

  uint16_t port() const { return port_; }

  // The first of `count` consecutive ports that no other sandbox will choose.
  uint16_t reserve_ports(int count);

  // Files are named from the product root. Writing makes the directories; a missing file reads as "<missing>".
  std::string path(const std::string &file) const { return root_ / file; }
  std::string write(const std::string &file, const std::string &contents) const;
  std::string read(const std::string &file) const;
  // The names in a folder, in order.
  std::vector<std::string> names(const std::string &folder) const;

 private:
  std::filesystem::path root_;
  std::vector<Descriptor> reservations_;
  uint16_t port_;
};

ks_sockaddr_storage_t make_address(const std::string &numeric_host, uint16_t port);
std::string address_text(const ks_sockaddr_storage_t &address);

// A socket bound to an address; a stream socket also listens. None when the address is taken.
Descriptor open_socket(int type, const std::string &numeric_host, uint16_t port);

// The port to which a socket is bound; 0 for any other descriptor.
uint16_t local_port(int fd);

}  // namespace dorvik::test
