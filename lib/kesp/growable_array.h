// Arrays that callers see as plain pointers, with their capacity in a header before the first element.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "stg.h"

namespace dorvik {

struct alignas(std::max_align_t) GrowableHeader {
  uint32_t capacity;
  uint32_t elem_size;
  uint32_t owned;  // 1: the block goes with the array
};

inline GrowableHeader *header_of(void *elements) { return static_cast<GrowableHeader *>(elements) - 1; }

template <class T>
void free_growable(T *&elements) {
  if (elements != nullptr && header_of(elements)->owned == 1) stg_free(header_of(elements));
  elements = nullptr;
}

// Makes room for `needed` elements, at least doubling the capacity. A null array is created. False leaves it as it was.
template <class T>
bool reserve_growable(T *&elements, uint32_t needed) {
  const uint32_t capacity = elements != nullptr ? header_of(elements)->capacity : 0;
  if (needed <= capacity) return true;
  const uint32_t grown = std::max(2 * capacity, needed);
  auto *header = static_cast<GrowableHeader *>(stg_malloc(sizeof(GrowableHeader) + size_t{grown} * sizeof(T)));
  if (header == nullptr) return false;

  *header = {grown, sizeof(T), 1};
  T *moved = reinterpret_cast<T *>(header + 1);
  std::fill(std::copy_n(elements, capacity, moved), moved + grown, T{});
  free_growable(elements);
  elements = moved;
  return true;
}

}  // namespace dorvik
