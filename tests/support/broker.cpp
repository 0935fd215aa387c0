#include "tests/support/broker.h"

#include <netinet/tcp.h>
#include <rpc/rpc.h>
#include <sys/eventfd.h>
#include <sys/poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sysutl.h"
#include "tbs_status.h"
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

constexpr uint32_t kLastFragment = 0x80000000;

std::string to_bytes(const Words &data) {
  const Words network = swapped(data);
  return {reinterpret_cast<const char *>(network.data()), network.size() * 4};
}

// Reads the credentials and the arguments of a call message.
void parse_call(const Words &call, Request &request) {
  const auto behind_opaque = [&call](size_t length_at) { return length_at + 1 + (call.at(length_at) + 3) / 4; };
  request.xid = call.at(0);
  request.procedure = call.at(5);
  if (call.at(6) == AUTH_UNIX) request.uid = call.at(behind_opaque(9));
  const size_t verifier = behind_opaque(7);
  request.arguments.assign(call.begin() + static_cast<ptrdiff_t>(behind_opaque(verifier + 1)), call.end());
}

}  // namespace

int unanswered_requests_fd() {
  static const int fd = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

TestBroker::TestBroker(std::string numeric_host, uint16_t port) : host_(std::move(numeric_host)), port_(port) {
  // Made now, so that a process which the test forks later waits on this one, to which the broker writes.
  unanswered_requests_fd();
  speak_protocol(KESP_PROTOCOL_VERSION);
  revive();
}

void TestBroker::serve(uint32_t procedure, Handler handler) {
  const auto lock = pause();
  handlers_[procedure] = std::move(handler);
}

void TestBroker::serve(uint32_t procedure, const Words &reply) {
  serve(procedure, [reply](const Request & /*request*/) { return reply; });
}

void TestBroker::script(uint32_t procedure, Words reply, size_t passing) {
  const auto lock = pause();
  scripts_[procedure].push_back({passing, std::move(reply)});
}

void TestBroker::lose_reply(uint32_t procedure, size_t passing) {
  const auto lock = pause();
  scripts_[procedure].push_back({passing, std::nullopt});
}

void TestBroker::speak_protocol(uint32_t version) {
  serve(KESP_PROC_CONTACT, words(0, version == KESP_PROTOCOL_VERSION ? TBS_ST_OK : TBS_ST_MISMATCH, version));
}

void TestBroker::lack(uint32_t procedure) {
  const auto lock = pause();
  handlers_.erase(procedure);
}

void TestBroker::stay_silent(uint32_t procedure) { serve(procedure, Handler()); }

void TestBroker::lack_program() {
  const auto lock = pause();
  offers_program_ = false;
}

void TestBroker::die() {
  if (!thread_.joinable()) return;
  eventfd_write(stop_.get(), 1);
  thread_.join();
}

void TestBroker::revive() {
  die();
  Descriptor udp = open_socket(SOCK_DGRAM, host_, port_);
  Descriptor listener = open_socket(SOCK_STREAM, host_, port_);
  if (!udp || !listener) throw std::runtime_error("cannot listen on " + host_);
  stop_.reset(eventfd(0, EFD_CLOEXEC));
  thread_ = std::thread([this, udp = std::move(udp), listener = std::move(listener)] { run(udp, listener); });
}

std::vector<Request> TestBroker::requests(std::optional<uint32_t> procedure) const {
  const auto lock = pause();
  std::vector<Request> chosen = requests_;
  std::erase_if(chosen, [procedure](const Request &request) { return procedure && request.procedure != *procedure; });
  return chosen;
}

void TestBroker::stop_recording() {
  const auto lock = pause();
  recording_ = false;
}

void TestBroker::run(const Descriptor &udp, const Descriptor &listener) {
  std::vector<Connection> connections;
  for (;;) {
    std::vector<pollfd> ready{{stop_.get(), POLLIN, 0}, {udp.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}};
    for (const Connection &connection : connections) ready.push_back({connection.fd.get(), POLLIN, 0});
    if (poll(ready.data(), ready.size(), -1) < 0) continue;

    if (ready[0].revents != 0) return;
    if (ready[1].revents != 0) answer_datagram(udp.get());
    for (size_t i = 0; i < connections.size(); ++i) {
      if (ready[3 + i].revents != 0 && !answer_stream(connections[i])) connections[i].fd.reset();
    }
    std::erase_if(connections, [](const Connection &connection) { return !connection.fd; });
    if (ready[2].revents != 0) {
      ks_sockaddr_storage_t client{};
      socklen_t size = sizeof client;
      Descriptor fd(accept4(listener.get(), &client.sa, &size, SOCK_CLOEXEC));
      const int on = 1;
      setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      if (fd) connections.push_back({std::move(fd), sysutl_sockaddr_get_port(&client.sa)});
    }
  }
}

void TestBroker::answer_datagram(int fd) {
  char call[65536];
  ks_sockaddr_storage_t client{};
  socklen_t size = sizeof client;
  const ssize_t length = recvfrom(fd, call, sizeof call, MSG_DONTWAIT, &client.sa, &size);
  if (length <= 0) return;
  const std::string reply =
      answer({call, static_cast<size_t>(length)}, {.client_port = sysutl_sockaddr_get_port(&client.sa)});
  if (!reply.empty()) sendto(fd, reply.data(), reply.size(), 0, &client.sa, size);
}

bool TestBroker::answer_stream(Connection &connection) {
  char piece[65536];
  const ssize_t length = recv(connection.fd.get(), piece, sizeof piece, 0);
  if (length <= 0) return false;
  connection.received.append(piece, static_cast<size_t>(length));

  while (connection.received.size() >= 4) {
    const uint32_t mark = opaque(connection.received.substr(0, 4))[0];
    const size_t size = mark & ~kLastFragment;
    if (connection.received.size() < 4 + size) break;
    connection.record += connection.received.substr(4, size);
    connection.received.erase(0, 4 + size);
    if ((mark & kLastFragment) == 0) continue;

    std::string reply =
        answer(std::exchange(connection.record, {}), {.tcp = true, .client_port = connection.client_port});
    if (reply.empty()) continue;
    reply.insert(0, to_bytes(words(kLastFragment | reply.size())));
    if (send(connection.fd.get(), reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return false;
  }
  return true;
}

// The reply message for a call message; empty for none.
std::string TestBroker::answer(std::string_view call, Request request) {
  const Words message = opaque(call);
  std::optional<Words> outcome;
  try {
    parse_call(message, request);
    const bool ours = message[3] == KESP_PROGRAM && message[4] == KESP_PROGRAM_VERSION;
    outcome = ours ? dispatch(request) : words(PROG_UNAVAIL);
  } catch (const std::logic_error &) {
    outcome = words(GARBAGE_ARGS);
  }
  if (outcome) return to_bytes(words(message[0], REPLY, MSG_ACCEPTED, AUTH_NONE, 0, *outcome));
  eventfd_write(unanswered_requests_fd(), 1);
  return {};
}

// The accept status and the results; nothing for silence.
std::optional<Words> TestBroker::dispatch(const Request &request) {
  const auto lock = pause();
  if (recording_) requests_.push_back(request);
  if (!offers_program_) return words(PROG_UNAVAIL);
  if (lost_calls_.contains({request.client_port, request.xid})) return std::nullopt;
  std::optional<Scripted> scripted;
  if (std::deque<Scripted> &script = scripts_[request.procedure]; !script.empty()) {
    if (script.front().passing > 0) {
      --script.front().passing;
    } else {
      scripted = std::move(script.front());
      script.pop_front();
    }
  }
  if (scripted && scripted->reply) return words(SUCCESS, *scripted->reply);
  const auto handler = handlers_.find(request.procedure);
  if (handler == handlers_.end()) return words(PROC_UNAVAIL);
  if (!handler->second) return std::nullopt;
  Words results = handler->second(request);
  if (scripted) {
    lost_calls_.insert({request.client_port, request.xid});
    return std::nullopt;
  }
  return words(SUCCESS, std::move(results));
}

}  // namespace dorvik::test
