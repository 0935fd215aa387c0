// The one way in which a request goes to a broker. Take kesp_call_lock first, then the BrokerRef, then the Reply: they
// are released in the opposite order, so a reply is freed through a live client and under the lock.
#pragma once

#include <cstdint>
#include <span>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/wire.h"
#include "lib/kesp/xdr_kesp/records.h"
#include "platform/common/scope.h"
#include "sysutl.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

namespace dorvik {

inline constexpr int kDefaultTimeoutSeconds = 25;

// For questions that are asked of many hosts in a row, some of which will be down.
inline constexpr int kShortTimeoutSeconds = 4;

// Acquires a handle over the default protocol.
kesp_status_t kesp_get_handle_prim_timeout(const char *host, int32_t cred_mode, kesp_handle_t **handle, int timeout,
                                           bool quiet);

// A reply record that is released when its scope ends, however far the decoding got.
template <class Record>
class Reply {
 public:
  explicit Reply(XdrRoutine<Record> routine = Wire<Record>::routine) : routine_(as_xdrproc(routine)) {}
  DORVIK_NOT_COPYABLE(Reply);

  ~Reply() {
    // A bare header holds nothing, and libtirpc's release costs two system calls.
    if (sizeof(Record) > sizeof(kesp_hdr_reply_t) && client_ != nullptr) clnt_freeres(client_, routine_, &record_);
  }

  Record *operator->() { return &record_; }
  Record &operator*() { return record_; }
  kesp_status_t status() const { return static_cast<kesp_status_t>(record_.hdr.status); }

  template <class Request>
  clnt_stat receive(CLIENT *client, rpcproc_t procedure, Request &request, timeval timeout) {
    client_ = client;
    return clnt_call(client, procedure, as_xdrproc(Wire<Request>::routine), &request, routine_, &record_, timeout);
  }

 private:
  Record record_{};
  xdrproc_t routine_;
  CLIENT *client_ = nullptr;
};

// A handle for the length of one operation: the caller's, or one that is acquired here and released afterwards.
class BrokerRef {
 public:
  explicit BrokerRef(kesp_handle_t *given) : handle_(given), status_(given != nullptr ? TBS_ST_OK : TBS_ST_INVALID) {}

  explicit BrokerRef(const char *host, int timeout = kDefaultTimeoutSeconds, bool quiet = false)
      : status_(kesp_get_handle_prim_timeout(host, KESP_CRED_ANONYMOUS, &handle_, timeout, quiet)), acquired_(true) {}

  DORVIK_NOT_COPYABLE(BrokerRef);

  ~BrokerRef() noexcept(false) {
    if (acquired_) kesp_free_handle(handle_);
  }

  explicit operator bool() const { return status_ == TBS_ST_OK; }
  kesp_status_t status() const { return status_; }
  kesp_handle_t *get() const { return handle_; }
  kesp_cached_handle_t &shared() const { return *handle_->cached; }
  bool speaks_v70() const { return shared().version == KESP_PROTOCOL_VERSION_V70; }

  // Fills the request's header and makes the call. Every request uses up a sequence number, also one that fails.
  template <class Request, class Record>
  clnt_stat send(rpcproc_t procedure, Request &request, Reply<Record> &reply, timeval timeout) const {
    request.hdr = {.uniquifier = static_cast<int32_t>(shared().uniquifier), .seq = shared().seq++};
    return reply.receive(shared().clnt, procedure, request, timeout);
  }

  template <class Request, class Record>
  clnt_stat send(rpcproc_t procedure, Request &request, Reply<Record> &reply) const {
    return send(procedure, request, reply, handle_->timeout);
  }

  // The usual exchange: the reply's status, or a reported failure.
  template <class Request, class Record>
  kesp_status_t call(rpcproc_t procedure, const char *operation, Request &request, Reply<Record> &reply) const {
    if (!*this) return status_;
    return send(procedure, request, reply) == RPC_SUCCESS ? reply.status() : call_failed(operation);
  }

  // Reports the client's last error under the operation's name.
  kesp_status_t call_failed(const char *operation) const;

 private:
  kesp_handle_t *handle_ = nullptr;
  kesp_status_t status_;
  bool acquired_ = false;
};

// A request that is answered with a status alone. A null handle stands for the local broker.
template <class Request>
kesp_status_t tell_broker(kesp_handle_t *handle, rpcproc_t procedure, const char *operation, Request request) {
  const Lock lock(kesp_call_lock);
  const BrokerRef broker = handle != nullptr ? BrokerRef(handle) : BrokerRef("");
  Reply<kesp_null_reply_t> reply;
  return broker.call(procedure, operation, request, reply);
}

// The status of a failed call, for the queries that print nothing.
kesp_status_t quiet_call_status(clnt_stat failure);

inline std::span<const ks_sockaddr_storage_t> used_addresses(const kesp_server_addr_t &addresses) {
  return {addresses.addrs, addresses.addr_count};
}

// Where a server on the broker's host listens: each of the broker's addresses for whose family there is a port.
kesp_server_addr_t server_addresses(const kesp_server_addr_t &broker, const kesp_server_port_list_t &ports);

// Passes a record that an operation handed out to the client's release, as if it had never left its reply.
template <class Record>
void release_through(kesp_handle_t *handle, XdrRoutine<Record> routine, Record &record) {
  const Lock lock(kesp_call_lock);
  if (handle != nullptr) {
    clnt_freeres(kesp_get_rpc_clnt(handle), as_xdrproc(routine), &record);
  } else {
    xdr_free(as_xdrproc(routine), &record);
  }
}

}  // namespace dorvik
