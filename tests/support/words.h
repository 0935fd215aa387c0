// XDR data as plain words: written out by hand, or passed through the library's routines.
#pragma once

#include <netinet/in.h>
#include <rpc/rpc.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/kesp/wire.h"
#include "tbs_uuid.h"

namespace dorvik::test {

using Words = std::vector<uint32_t>;

inline Words opaque(std::string_view bytes) {
  Words packed((bytes.size() + 3) / 4);
  for (size_t i = 0; i < bytes.size(); ++i)
    packed[i / 4] |= uint32_t{static_cast<uint8_t>(bytes[i])} << (24 - 8 * (i % 4));
  return packed;
}

// Joins numbers (one word each), texts (length and bytes), uuids and other Words, without any routine under test.
template <class... Parts>
Words words(const Parts &...parts) {
  Words all;
  [[maybe_unused]] const auto append = [&all](const Words &more) {
    for (const uint32_t word : more) all.push_back(word);
  };
  [[maybe_unused]] const auto add = [&]<class Part>(const Part &part) {
    if constexpr (std::is_convertible_v<Part, std::string_view>) {
      all.push_back(static_cast<uint32_t>(std::string_view(part).size()));
      append(opaque(part));
    } else if constexpr (std::is_same_v<Part, tbs_uuid_t>) {
      append(opaque({reinterpret_cast<const char *>(part.bytes), sizeof part.bytes}));
    } else if constexpr (std::is_same_v<Part, Words>) {
      append(part);
    } else {
      all.push_back(static_cast<uint32_t>(part));
    }
  };
  (add(parts), ...);
  return all;
}

// A broker's reply with status 0, and one with another status.
template <class... Parts>
Words ok_reply(const Parts &...body) {
  return words(0, 0, body...);
}
inline Words refusal(uint32_t status) { return words(0, status); }

// Converts between host and network byte order, either way.
inline Words swapped(Words data) {
  std::ranges::transform(data, data.begin(), [](uint32_t word) { return htonl(word); });
  return data;
}

inline XDR memory_stream(Words &buffer, xdr_op direction) {
  XDR xdrs{};
  xdrmem_create(&xdrs, reinterpret_cast<char *>(buffer.data()), static_cast<u_int>(buffer.size() * 4), direction);
  return xdrs;
}

// Empty when the record cannot be encoded.
template <class T>
Words encode(XdrRoutine<T> routine, const std::type_identity_t<T> &record) {
  for (const size_t room : {256U, 1U << 18}) {
    Words buffer(room);
    XDR xdrs = memory_stream(buffer, XDR_ENCODE);
    if (!routine(&xdrs, for_encoding(&record))) continue;
    buffer.resize(xdr_getpos(&xdrs) / 4);
    return swapped(std::move(buffer));
  }
  return {};
}

// A decoded record, which is freed with its routine.
template <class T>
class Decoded {
 public:
  Decoded(XdrRoutine<T> routine, const Words &data, const T &initial = {}) : routine_(routine), record_(initial) {
    Words buffer = swapped(data);
    XDR xdrs = memory_stream(buffer, XDR_DECODE);
    ok_ = routine(&xdrs, &record_) && xdr_getpos(&xdrs) == data.size() * 4;
  }
  Decoded(const Decoded &) = delete;
  Decoded &operator=(const Decoded &) = delete;
  ~Decoded() { xdr_free(as_xdrproc(routine_), &record_); }

  // True when all of the data, and no more, made up the record.
  explicit operator bool() const { return ok_; }
  T *operator->() { return &record_; }
  T &operator*() { return record_; }

 private:
  XdrRoutine<T> routine_;
  T record_;
  bool ok_;
};

// A uuid of sixteen equal bytes.
inline tbs_uuid_t uuid_of(uint8_t byte) {
  tbs_uuid_t uuid;
  std::memset(uuid.bytes, byte, sizeof uuid.bytes);
  return uuid;
}

// For the pointers of a record that is only read.
inline char *text(const char *literal) { return for_encoding(literal); }

}  // namespace dorvik::test
