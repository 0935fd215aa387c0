// Lets an XDR routine be the list of its record's fields.
//
// A field is either a value whose type has a routine, or one of the coders below, which say how a pointer travels.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <type_traits>
#include <utility>

#include "platform/common/xdr_heap.h"
#include "sysutl.h"
#include "tbs_uuid.h"
#include "xdr_base.h"
#include "xdr_ez.h"

namespace dorvik {

template <class T>
using XdrRoutine = bool_t (*)(XDR *, T *);

// Wire<T>::routine codes a T.
template <class T>
struct Wire;

#define DORVIK_WIRE_AS(type, xdr_routine)                      \
  template <>                                                  \
  struct Wire<type> {                                          \
    static constexpr XdrRoutine<type> routine = (xdr_routine); \
  }
#define DORVIK_WIRE(type) DORVIK_WIRE_AS(type, xdr_##type)

// The protocol's longs and enumerations are 32 bits too. libtirpc's xdr_long is not, on a 64-bit machine.
DORVIK_WIRE_AS(int32_t, xdr_int);
DORVIK_WIRE_AS(uint32_t, xdr_u_int);
DORVIK_WIRE(time_t);
DORVIK_WIRE(tbs_uuid_t);
DORVIK_WIRE(sockaddr_in);
DORVIK_WIRE(ks_sockaddr_storage_t);

template <class Field>
bool code_field(XDR *xdrs, Field &field) {
  if constexpr (std::is_invocable_v<Field &, XDR *>) {
    return field(xdrs);
  } else {
    return Wire<Field>::routine(xdrs, &field);
  }
}

template <class... Fields>
bool code_fields(XDR *xdrs, Fields &&...fields) {
  return (code_field(xdrs, fields) && ...);
}

// The form in which libtirpc takes a routine.
template <class T>
xdrproc_t as_xdrproc(XdrRoutine<T> routine) {
  return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(routine));
}

// The form in which the run time takes the routine of an item.
template <class T, XdrRoutine<T> Routine = Wire<T>::routine>
bool_t code_item(XDR *xdrs, void *item) {
  return Routine(xdrs, static_cast<T *>(item));
}

// Records serve both directions, so their pointers are not const. Encoding only reads through them.
template <class T>
T *for_encoding(const T *argument) {
  return const_cast<T *>(argument);
}

// A standard string that is never null.
inline auto string_field(char *&text, u_int max_length = XDR_NO_LIMIT) {
  return [&text, max_length](XDR *xdrs) { return code_heap_string(xdrs, text, max_length); };
}

// A standard string in an array of the record.
template <size_t Size>
auto buffer_field(char (&buffer)[Size]) {
  return [&buffer](XDR *xdrs) { return code_buffer_string(xdrs, buffer, Size); };
}

inline auto nullable_string(char *&text, u_int max_length = XDR_NO_LIMIT) {
  return [&text, max_length](XDR *xdrs) { return xdr_string_pointer(xdrs, &text, max_length); };
}

inline auto path_field(ks_canon_pname_p_t &path) {
  return [&path](XDR *xdrs) { return xdr_ks_canon_pname_p_t(xdrs, &path); };
}

// A standard array: the count, then the elements.
template <class T, class Count>
auto standard_array(T *&elements, Count &count, xdr_ez_item_proc_t code_element) {
  return [&elements, &count, code_element](XDR *xdrs) {
    return code_field(xdrs, count) && (xdrs->x_op == XDR_FREE || std::in_range<u_int>(count)) &&
           code_heap_elements(xdrs, reinterpret_cast<void *&>(elements), static_cast<u_int>(count), sizeof(T),
                              code_element);
  };
}

// Standard optional data: a boolean, then the item. Its wire form is that of an array of at most one element.
template <class T>
auto standard_optional(T *&item) {
  return [&item](XDR *xdrs) {
    bool_t present = item != nullptr;
    return xdr_bool(xdrs, &present) &&
           code_heap_elements(xdrs, reinterpret_cast<void *&>(item), present ? 1 : 0, sizeof(T), code_item<T>);
  };
}

// The run time's optional item.
template <class T>
auto ez_optional(T *&item) {
  return [&item](XDR *xdrs) { return xdr_ez_pointer(xdrs, reinterpret_cast<void **>(&item), sizeof(T), code_item<T>); };
}

// The run time's array, behind the field that holds its count.
template <class T, class Count>
auto ez_array(T *&elements, const Count &count, xdr_ez_item_proc_t code_element = code_item<T>) {
  return [&elements, &count, code_element](XDR *xdrs) {
    return (xdrs->x_op == XDR_FREE || std::in_range<u_int>(count)) &&
           xdr_ez_array(xdrs, reinterpret_cast<void **>(&elements), static_cast<u_int>(count), sizeof(T), code_element);
  };
}

}  // namespace dorvik
