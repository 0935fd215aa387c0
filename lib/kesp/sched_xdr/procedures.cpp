#include <rpc/rpc.h>

#include <cstdint>

#include "lib/kesp/sched_xdr/records.h"
#include "lib/kesp/wire.h"
#include "sched_procedures.h"

using namespace dorvik;

namespace {

// The forms of the table. Each makes a coder from a record and one of its fields.
namespace form {

template <class Record, class T>
T &plain(Record & /*record*/, T &field) {
  return field;
}

template <class Record, class T>
auto optional(Record & /*record*/, T *&field) {
  return ez_optional(field);
}

template <class Record, class T>
auto standard(Record & /*record*/, T *&field) {
  return standard_optional(field);
}

// It has been coded by code_status.
template <class Record, class T>
auto leading(Record & /*record*/, T & /*field*/) {
  return [](XDR * /*xdrs*/) { return true; };
}

template <class Record, class T>
auto list(Record &record, T **&place) {
  const auto count_of = [&record] { return record.count != nullptr ? *record.count : 0; };
  // Free mode has released the count by the time it reaches the list. Coders are made before any of them runs.
  return [&record, &place, count_of, count_at_start = count_of()](XDR *xdrs) {
    const uint32_t count = xdrs->x_op == XDR_DECODE ? count_of() : count_at_start;
    if (!xdr_ez_p2array(xdrs, reinterpret_cast<void ***>(&place), count, sizeof(T), code_item<T>)) return false;
    return xdrs->x_op != XDR_DECODE || (place != nullptr ? record.count != nullptr : count == 0);
  };
}

}  // namespace form

template <class Request>
auto code_preamble(Request &request) {
  return [&request](XDR *xdrs) {
    return code_fields(xdrs, request.header) && (xdrs->x_op != XDR_DECODE || (request.header & 0xff) == 0) &&
           code_fields(xdrs, request.handle);
  };
}

template <class Reply>
int32_t &code_status(Reply &reply) {
  return reply.status;
}

auto code_status(sched_get_app_perms_V2_back &reply) {
  return [&reply](XDR *xdrs) { return code_fields(xdrs, ez_optional(reply.count), reply.status); };
}

}  // namespace

#define CODE_FIELD(how, type, name) , form::how(record, record.name)

#define DEFINE_ROUTINES(operation, constant, number, arguments, results)      \
  bool_t xdr_##operation##_V2_over(XDR *xdrs, operation##_V2_over *request) { \
    auto &record = *request;                                                  \
    return code_fields(xdrs, code_preamble(record) arguments);                \
  }                                                                           \
  bool_t xdr_##operation##_V2_back(XDR *xdrs, operation##_V2_back *reply) {   \
    auto &record = *reply;                                                    \
    return code_fields(xdrs, code_status(record) results);                    \
  }

SCHED_PROCEDURES(DEFINE_ROUTINES, CODE_FIELD)
