#include <netinet/in.h>
#include <rpc/rpc.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "lib/kesp/wire.h"
#include "lib/kesp/xdr_kesp/records.h"
#include "platform/common/xdr_heap.h"
#include "stg.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

constexpr size_t kNameOffset = offsetof(kesp_server_entry_t, name);
static_assert(offsetof(kesp_server_entry_t, ports) == 16 && offsetof(kesp_server_entry_t, uuid) == 36 &&
              offsetof(kesp_server_entry_t, name_len) == 60 && kNameOffset == 62);

// Stands where the next name's length would.
constexpr uint32_t kEndMarker = 0xffffffff;

// An entry on its way. The fixed part is a copy, because a caller's buffer need not be aligned.
struct Entry {
  kesp_server_entry_t fixed;
  char *name;
  bool current_form;
};

bool code_v70_port(XDR *xdrs, kesp_server_port_list_t &ports) {
  sockaddr_in address{};
  if (const kesp_server_port_t *ipv4 = port_of_family(ports, AF_INET)) {
    address = {.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(ipv4->port))};
  }
  if (!code_fields(xdrs, address)) return false;
  if (xdrs->x_op == XDR_DECODE) ports = {1, {{AF_INET, ntohs(address.sin_port)}}};
  return true;
}

// All of an entry that follows the length of its name.
bool_t code_entry(XDR *xdrs, Entry *entry) {
  kesp_server_entry_t &fixed = entry->fixed;
  return code_opaque(xdrs, entry->name, fixed.name_len) && code_fields(xdrs, fixed.cursor, fixed.trait) &&
         (entry->current_form ? code_fields(xdrs, fixed.ports) : code_v70_port(xdrs, fixed.ports)) &&
         code_fields(xdrs, fixed.uuid, fixed.state, fixed.pid);
}

bool encode_chunk(XDR *xdrs, kesp_list_servers_reply_t &reply, bool current_form) {
  // Counted here, because a TCP stream cannot tell its position.
  size_t sent = 0;
  for (size_t offset = 0; reply.buf != nullptr && offset < reply.size;) {
    if (reply.size - offset < KESP_SERVER_ENTRY_SIZE(0)) return false;
    Entry entry{.name = reply.buf + offset + kNameOffset, .current_form = current_form};
    std::memcpy(&entry.fixed, reply.buf + offset, kNameOffset);
    uint32_t name_len = entry.fixed.name_len;
    offset += KESP_SERVER_ENTRY_SIZE(name_len);
    if (offset > reply.size) return false;

    if (sent + ((name_len + 63) & ~3U) > KESP_MAX_CHUNK_SIZE) {
      reply.eof = FALSE;
      break;
    }
    if (!code_fields(xdrs, name_len) || !code_entry(xdrs, &entry)) return false;
    sent += sizeof name_len + xdr_sizeof(as_xdrproc(code_entry), &entry);
  }
  uint32_t end = kEndMarker;
  return code_fields(xdrs, end) && xdr_bool(xdrs, &reply.eof);
}

bool decode_chunk(XDR *xdrs, kesp_list_servers_reply_t &reply, bool current_form) {
  if (reply.buf == nullptr) reply.buf = static_cast<char *>(stg_malloc(reply.size));
  if (reply.buf == nullptr) return false;

  const size_t capacity = std::exchange(reply.size, 0);
  for (;;) {
    uint32_t name_len = 0;
    if (!code_fields(xdrs, name_len)) return false;
    if (name_len == kEndMarker) break;
    if (name_len > UINT16_MAX) return false;
    const size_t length = KESP_SERVER_ENTRY_SIZE(name_len);
    if (length > capacity - reply.size) {
      // The caller asks again from the last cursor.
      reply.eof = FALSE;
      return true;
    }

    char *place = reply.buf + reply.size;
    Entry entry{{.name_len = static_cast<uint16_t>(name_len)}, place + kNameOffset, current_form};
    if (!code_entry(xdrs, &entry)) return false;
    std::memcpy(place, &entry.fixed, kNameOffset);
    entry.name[name_len] = '\0';
    reply.cursor = entry.fixed.cursor;
    reply.size += static_cast<uint32_t>(length);
  }

  // A caller may walk the buffer up to an entry without a name.
  if (capacity - reply.size >= KESP_SERVER_ENTRY_SIZE(0)) {
    std::memset(reply.buf + reply.size + offsetof(kesp_server_entry_t, name_len), 0, sizeof(uint16_t));
  }
  return xdr_bool(xdrs, &reply.eof);
}

}  // namespace

bool_t xdr_kesp_list_servers_req_t(XDR *xdrs, kesp_list_servers_req_t *request) {
  return code_fields(xdrs, request->hdr, request->cursor, request->budget);
}

bool_t xdr_kesp_list_servers_reply_common_t(XDR *xdrs, kesp_list_servers_reply_t *reply, int current) {
  return code_reply(xdrs, reply->hdr, [reply, current](XDR *stream) {
    if (stream->x_op == XDR_ENCODE) return encode_chunk(stream, *reply, current != 0);
    if (stream->x_op == XDR_DECODE) return decode_chunk(stream, *reply, current != 0);
    stg_free(std::exchange(reply->buf, nullptr));
    return true;
  });
}

bool_t xdr_kesp_list_servers_reply_t(XDR *xdrs, kesp_list_servers_reply_t *reply) {
  return xdr_kesp_list_servers_reply_common_t(xdrs, reply, TRUE);
}

bool_t xdr_kesp_list_servers_v70_reply_t(XDR *xdrs, kesp_list_servers_v70_reply_t *reply) {
  return xdr_kesp_list_servers_reply_common_t(xdrs, reply, FALSE);
}
