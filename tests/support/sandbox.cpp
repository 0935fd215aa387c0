#include "tests/support/sandbox.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ios>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/common/scope.h"
#include "sysutl.h"

namespace dorvik::test {
namespace {

// Below the ports that the system hands out to clients, so that none of those can take a reserved one.
constexpr int kFirstPort = 15000;
constexpr int kBlockSize = 16;
constexpr int kBlocks = 1000;

// Sandboxes agree on their blocks through names in the abstract socket space, which vanish with their process.
Descriptor claim_block(int first) {
  Descriptor claim(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_un name{.sun_family = AF_UNIX};
  std::snprintf(name.sun_path + 1, sizeof name.sun_path - 1, "dorvik-test-ports-%d", first);
  return bind(claim.get(), reinterpret_cast<sockaddr *>(&name), sizeof name) == 0 ? std::move(claim) : Descriptor();
}

// Binds without SO_REUSEADDR, so that a connection which an earlier test left lingering counts too.
bool is_free(int port) {
  const ks_sockaddr_storage_t any = make_address("0.0.0.0", static_cast<uint16_t>(port));
  for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const Descriptor probe(socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (bind(probe.get(), &any.sa, sizeof any.in4) != 0) return false;
  }
  return true;
}

}  // namespace

Sandbox::Sandbox() : port_(reserve_ports(1)) {
  std::string root = std::filesystem::temp_directory_path() / "dorvik-XXXXXX";
  if (mkdtemp(root.data()) == nullptr) throw std::runtime_error("cannot make " + root);
  root_ = root;
  for (const char *directory : {"config", "host", "private", "data", "log"}) {
    std::filesystem::create_directory(root_ / directory);
  }
  for (const char *name : {"NORVANE_MIN_PORT", "NORVANE_MAX_PORT", "NORVA_IP_VERSION", "NORVANE_TRACE_VERBOSITY",
                           "NORVANE_TRACE_SUBSYS"}) {
    unsetenv(name);
  }
  setenv("NORVANE_HOME", root.c_str(), 1);
  setenv("NORVANE_PROFILE", path("profile").c_str(), 1);
  setenv("NORVANE_BROKER_PORT", std::to_string(port_).c_str(), 1);
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

uint16_t Sandbox::reserve_ports(int count) {
  for (int attempt = 0; count <= kBlockSize && attempt < kBlocks; ++attempt) {
    const int first = kFirstPort + (getpid() + attempt) % kBlocks * kBlockSize;
    Descriptor claim = claim_block(first);
    int free = 0;
    while (claim && free < count && is_free(first + free)) ++free;
    if (free < count) continue;
    reservations_.push_back(std::move(claim));
    return static_cast<uint16_t>(first);
  }
  throw std::runtime_error("no free ports");
}

std::string Sandbox::write(const std::string &file, const std::string &contents) const {
  std::filesystem::create_directories((root_ / file).parent_path());
  std::ofstream(path(file), std::ios::binary) << contents;
  return path(file);
}

std::string Sandbox::read(const std::string &file) const {
  const std::ifstream stream(path(file), std::ios::binary);
  if (!stream) return "<missing>";
  std::ostringstream contents;
  contents << stream.rdbuf();
  return contents.str();
}

std::vector<std::string> Sandbox::names(const std::string &folder) const {
  std::vector<std::string> found;
  for (const auto &entry : std::filesystem::directory_iterator(path(folder))) found.push_back(entry.path().filename());
  std::ranges::sort(found);
  return found;
}

ks_sockaddr_storage_t make_address(const std::string &numeric_host, uint16_t port) {
  ks_sockaddr_storage_t address{};
  if (inet_pton(AF_INET, numeric_host.c_str(), &address.in4.sin_addr) == 1) {
    address.sa.sa_family = AF_INET;
  } else if (inet_pton(AF_INET6, numeric_host.c_str(), &address.in6.sin6_addr) == 1) {
    address.sa.sa_family = AF_INET6;
  }
  sysutl_sockaddr_set_port(&address.sa, port);
  return address;
}

std::string address_text(const ks_sockaddr_storage_t &address) {
  char text[256];
  return sysutl_sockaddr_to_str(&address.sa, sizeof text, text);
}

Descriptor open_socket(int type, const std::string &numeric_host, uint16_t port) {
  const ks_sockaddr_storage_t address = make_address(numeric_host, port);
  Descriptor fd(socket(address.sa.sa_family, type | SOCK_CLOEXEC, 0));
  const int on = 1;
  if (type == SOCK_STREAM) setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const bool bound = bind(fd.get(), &address.sa, sysutl_sockaddr_size(&address.sa)) == 0;
  return bound && (type != SOCK_STREAM || listen(fd.get(), SOMAXCONN) == 0) ? std::move(fd) : Descriptor();
}

uint16_t local_port(int fd) {
  ks_sockaddr_storage_t address{};
  socklen_t size = sizeof address;
  return getsockname(fd, &address.sa, &size) == 0 ? sysutl_sockaddr_get_port(&address.sa) : 0;
}

}  // namespace dorvik::test
