#include "tests/support/sandbox.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The folders that live sandboxes made, each with the process that made it: a forked child that is signalled leaves
// its parent's folders alone.
struct MadeFolder {
  std::atomic<pid_t> owner{0};
  char path[PATH_MAX] = "";
};
constinit MadeFolder made_folders[8];

// Only system calls, since the signal may have come in the middle of anything, an allocation included.
void remove_tree(int parent, const char *name) {
  if (unlinkat(parent, name, 0) == 0 || errno != EISDIR) return;
  const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  // Entries move as others go, so the folder is read again from the start until a pass removes nothing.
  for (bool removed = true; removed;) {
    removed = false;
    lseek(folder, 0, SEEK_SET);
    alignas(dirent64) char entries[4096];
    for (ssize_t size; (size = getdents64(folder, entries, sizeof entries)) > 0;) {
      for (ssize_t at = 0; at < size;) {
        const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
        at += entry->d_reclen;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        remove_tree(folder, entry->d_name);
        removed = true;
      }
    }
  }
  close(folder);
  unlinkat(parent, name, AT_REMOVEDIR);
}

// A test that ends by a signal removes its folders all the same, and then ends by that signal.
void remove_made_folders(int signal) {
  const int saved = errno;
  for (MadeFolder &made : made_folders) {
    if (made.owner.load() == getpid()) remove_tree(AT_FDCWD, made.path);
  }
  errno = saved;
  raise(signal);
}

// Every signal whose default action ends the process, but for the faults, which the sanitizers report on, and KILL,
// which cannot be caught. A signal that a test has a disposition of its own for keeps it.
void handle_ending_signals() {
  struct sigaction action = {};
  action.sa_handler = remove_made_folders;
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  const auto handle = [&](int signal) {
    struct sigaction current = {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) sigaction(signal, &action, nullptr);
  };
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTRAP, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                           SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS})
    handle(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) handle(signal);
}

void remember_folder(const std::string &path) {
  handle_ending_signals();
  for (MadeFolder &made : made_folders) {
    if (made.owner.load() != 0 || path.size() >= sizeof made.path) continue;
    std::memcpy(made.path, path.c_str(), path.size() + 1);
    made.owner.store(getpid());
    return;
  }
}

void forget_folder(const std::string &path) {
  for (MadeFolder &made : made_folders) {
    if (made.owner.load() == getpid() && path == made.path) made.owner.store(0);
  }
}

}  // namespace

Sandbox::Sandbox() : port_(reserve_ports(1)) {
  std::string root = std::filesystem::temp_directory_path() / "dorvik-XXXXXX";
  if (mkdtemp(root.data()) == nullptr) throw std::runtime_error("cannot make " + root);
  root_ = root;
  remember_folder(root);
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
  forget_folder(root_);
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
