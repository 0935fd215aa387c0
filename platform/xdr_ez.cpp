#include "xdr_ez.h"

#include <rpc/rpc.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdlib>

#include "platform/common/xdr_heap.h"

using namespace dorvik;

namespace {

// Codes the boolean that says whether `pointer` leads anywhere and, when it does, what it leads to.
template <class T, class CodeTarget>
bool code_optional(XDR *xdrs, T *&pointer, CodeTarget code_target) {
  bool_t present = xdrs->x_op != XDR_DECODE && pointer != nullptr;
  if (!xdr_bool(xdrs, &present)) return false;
  if (present) return code_target();
  if (xdrs->x_op == XDR_DECODE) pointer = nullptr;
  return true;
}

}  // namespace

bool_t xdr_ez_string8(XDR *xdrs, char **text, u_int max_length) {
  return code_optional(xdrs, *text, [&] { return code_heap_string(xdrs, *text, max_length); });
}

bool_t xdr_ez_pointer(XDR *xdrs, void **item, size_t size, xdr_ez_item_proc_t code_item) {
  return code_optional(xdrs, *item, [&] { return code_heap_elements(xdrs, *item, 1, size, code_item); });
}

bool_t xdr_ez_array(XDR *xdrs, void **elements, u_int count, size_t size, xdr_ez_item_proc_t code_item) {
  return code_heap_elements(xdrs, *elements, count, size, code_item);
}

bool_t xdr_ez_p2array(XDR *xdrs, void ***place, u_int count, size_t size, xdr_ez_item_proc_t code_item) {
  return code_optional(xdrs, *place, [&] {
    if (xdrs->x_op == XDR_DECODE) *place = static_cast<void **>(std::calloc(1, sizeof(void *)));
    const bool coded = *place != nullptr && code_heap_elements(xdrs, **place, count, size, code_item);
    if (xdrs->x_op == XDR_FREE) {
      std::free(*place);
      *place = nullptr;
    }
    return coded;
  });
}
