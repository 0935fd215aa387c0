// Standard XDR strings and arrays that are safe on hostile input.
//
// libtirpc's own routines allocate whatever a length word claims, so four bytes can reserve gigabytes. These grow
// their block as the data arrives, and release it themselves when the decoding fails.
#pragma once

#include <rpc/rpc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "xdr_ez.h"

namespace dorvik {

// xdr_opaque, but for the padding: libtirpc decodes that into a buffer which all threads share.
inline bool code_opaque(XDR *xdrs, char *bytes, u_int length) {
  const u_int odd = xdrs->x_op == XDR_DECODE ? length % BYTES_PER_XDR_UNIT : 0;
  char last_unit[BYTES_PER_XDR_UNIT];
  if (!xdr_opaque(xdrs, bytes, length - odd) || (odd > 0 && !xdr_opaque(xdrs, last_unit, sizeof last_unit)))
    return false;
  std::copy_n(last_unit, odd, bytes + (length - odd));
  return true;
}

// Decodes `length` opaque bytes into a new block, with a terminator behind them. Null on failure.
inline char *decode_heap_bytes(XDR *xdrs, size_t length) {
  // A multiple of the XDR unit, so that only the last piece is padded.
  constexpr size_t kFirstPiece = 4096;
  char *bytes = nullptr;
  size_t have = 0;
  do {
    const size_t piece = std::min(length - have, std::max(have, kFirstPiece));
    auto *grown = static_cast<char *>(std::realloc(bytes, have + piece + 1));
    if (grown != nullptr) bytes = grown;
    if (grown == nullptr || !code_opaque(xdrs, bytes + have, static_cast<u_int>(piece))) {
      std::free(bytes);
      return nullptr;
    }
    have += piece;
  } while (have < length);
  bytes[length] = '\0';
  return bytes;
}

// A string in the caller's buffer of `size` bytes, which is terminated whatever happens. Nothing is freed.
inline bool code_buffer_string(XDR *xdrs, char *buffer, size_t size) {
  if (xdrs->x_op == XDR_FREE) return true;
  u_int length = xdrs->x_op == XDR_ENCODE ? static_cast<u_int>(strnlen(buffer, size)) : 0;
  const bool coded = xdr_u_int(xdrs, &length) && length < size && code_opaque(xdrs, buffer, length);
  if (xdrs->x_op == XDR_DECODE) buffer[coded ? length : 0] = '\0';
  return coded;
}

// The counterpart of xdr_string. A null text fails the encoding; decoding always makes a new block.
inline bool code_heap_string(XDR *xdrs, char *&text, u_int max_length) {
  switch (xdrs->x_op) {
    case XDR_ENCODE:
      return text != nullptr && code_buffer_string(xdrs, text, size_t{max_length} + 1);
    case XDR_DECODE: {
      u_int length = 0;
      if (!xdr_u_int(xdrs, &length) || length > max_length) return false;
      text = decode_heap_bytes(xdrs, length);
      return text != nullptr;
    }
    case XDR_FREE:
      std::free(text);
      text = nullptr;
      return true;
  }
  return false;
}

inline void free_heap_elements(void *&elements, size_t count, size_t size, xdr_ez_item_proc_t code_item) {
  XDR releasing{};
  releasing.x_op = XDR_FREE;
  for (size_t i = 0; elements != nullptr && i < count; ++i)
    code_item(&releasing, static_cast<char *>(elements) + i * size);
  std::free(elements);
  elements = nullptr;
}

inline bool decode_heap_elements(XDR *xdrs, void *&elements, size_t count, size_t size, xdr_ez_item_proc_t code_item) {
  elements = nullptr;
  size_t capacity = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i == capacity) {
      capacity = std::min(count, 2 * capacity + 4);
      void *grown = reallocarray(elements, capacity, size);
      if (grown == nullptr) {
        free_heap_elements(elements, i, size, code_item);
        return false;
      }
      elements = grown;
    }
    if (!code_item(xdrs, std::memset(static_cast<char *>(elements) + i * size, 0, size))) {
      free_heap_elements(elements, i + 1, size, code_item);
      return false;
    }
  }
  return true;
}

// The elements of an array whose count has been coded already. An empty array is null.
inline bool code_heap_elements(XDR *xdrs, void *&elements, size_t count, size_t size, xdr_ez_item_proc_t code_item) {
  switch (xdrs->x_op) {
    case XDR_ENCODE:
      for (size_t i = 0; i < count; ++i) {
        if (elements == nullptr || !code_item(xdrs, static_cast<char *>(elements) + i * size)) return false;
      }
      return true;
    case XDR_DECODE:
      return decode_heap_elements(xdrs, elements, count, size, code_item);
    case XDR_FREE:
      free_heap_elements(elements, count, size, code_item);
      return true;
  }
  return false;
}

}  // namespace dorvik
