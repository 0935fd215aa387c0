// A real ONC RPC server for the broker's program, on one loopback address, over UDP and TCP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "tests/support/sandbox.h"  // IWYU pragma: export
#include "tests/support/words.h"

namespace dorvik::test {

struct Request {
  uint32_t xid = 0;  // the same in every transmission of a call, but not unique among clients
  uint32_t procedure = 0;
  bool tcp = false;
  uint16_t client_port = 0;
  std::optional<uint32_t> uid;  // of AUTH_UNIX credentials
  Words arguments;

  // The two words of a broker request's header, and what follows them.
  uint32_t uniquifier() const { return arguments.at(0); }
  uint32_t seq() const { return arguments.at(1); }
  Words body() const { return {arguments.begin() + 2, arguments.end()}; }
};

// Becomes readable once for each request that a broker leaves unanswered.
int unanswered_requests_fd();

class TestBroker {
 public:
  // Handlers run on the broker's thread, one at a time.
  using Handler = std::function<Words(const Request &)>;

  // Starts a broker that answers the contact call and lacks every other procedure.
  TestBroker(std::string numeric_host, uint16_t port);
  DORVIK_NOT_COPYABLE(TestBroker);
  ~TestBroker() { die(); }

  void serve(uint32_t procedure, Handler handler);
  void serve(uint32_t procedure, const Words &reply);

  // Serves a procedure whose handler takes the decoded request.
  template <class Record, class TypedHandler>
  void serve(uint32_t procedure, XdrRoutine<Record> routine, TypedHandler handler) {
    serve(procedure, [=](const Request &request) {
      Decoded<Record> record(routine, request.arguments);
      if (!record) throw std::invalid_argument("garbage arguments");
      return handler(*record);
    });
  }

  // Answers the next request for a procedure with `reply`, ahead of its handler, once `passing` more have gone to the
  // handler. Scripted replies queue up.
  void script(uint32_t procedure, Words reply, size_t passing = 0);
  // Likewise has the handler carry a request out, and sends no reply: the reply is lost on the way, and so are those
  // of the call's retransmissions, which are not carried out again.
  void lose_reply(uint32_t procedure, size_t passing = 0);

  void speak_protocol(uint32_t version);
  void lack(uint32_t procedure);
  void stay_silent(uint32_t procedure);
  // Answers every call as a server of other programs would.
  void lack_program();

  // Closes every socket, and opens them again. Handlers and their data outlive that.
  void die();
  void revive();

  // The requests received so far: all, or those for one procedure. A long run turns the record off.
  std::vector<Request> requests(std::optional<uint32_t> procedure = std::nullopt) const;
  size_t count(uint32_t procedure) const { return requests(procedure).size(); }
  Request last(uint32_t procedure) const { return requests(procedure).at(count(procedure) - 1); }
  void stop_recording();

  // Keeps handlers from running, for a look at their data from another thread.
  std::unique_lock<std::mutex> pause() const { return std::unique_lock(mutex_); }

 private:
  struct Connection {
    Descriptor fd;
    uint16_t client_port;
    std::string received;
    std::string record;  // the fragments so far
  };

  void run(const Descriptor &udp, const Descriptor &listener);
  void answer_datagram(int fd);
  bool answer_stream(Connection &connection);
  std::string answer(std::string_view call, Request request);
  std::optional<Words> dispatch(const Request &request);

  const std::string host_;
  const uint16_t port_;
  Descriptor stop_;
  std::thread thread_;

  mutable std::mutex mutex_;              // guards the rest
  std::map<uint32_t, Handler> handlers_;  // an empty handler stays silent
  struct Scripted {
    size_t passing;
    std::optional<Words> reply;  // none: the reply is lost
  };
  std::map<uint32_t, std::deque<Scripted>> scripts_;
  std::set<std::pair<uint16_t, uint32_t>> lost_calls_;  // by client port and xid
  std::vector<Request> requests_;
  bool recording_ = true;
  bool offers_program_ = true;
};

}  // namespace dorvik::test
