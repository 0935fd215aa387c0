#include "stg.h"

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

// An area is a chain of heap blocks, each with this header. The first one holds no data.
struct alignas(std::max_align_t) stg_area_t {
  stg_area_t *next;
};

// No size is 0 here, so that null always means "no storage".
void *stg_malloc(size_t size) { return std::malloc(size > 0 ? size : 1); }

void *stg_realloc(void *block, size_t size) { return std::realloc(block, size > 0 ? size : 1); }

char *stg_strdup(const char *text) { return text != nullptr ? strdup(text) : nullptr; }

void stg_free(void *block) { std::free(block); }

stg_area_t *stg_area_create() { return static_cast<stg_area_t *>(std::calloc(1, sizeof(stg_area_t))); }

void stg_area_delete(stg_area_t *area) {
  while (area != nullptr) std::free(std::exchange(area, area->next));
}

void *stg_alloc(stg_area_t *area, size_t size) {
  if (area == nullptr || size > SIZE_MAX - sizeof(stg_area_t)) return nullptr;
  auto *block = static_cast<stg_area_t *>(std::calloc(1, sizeof(stg_area_t) + size));
  if (block == nullptr) return nullptr;
  block->next = std::exchange(area->next, block);
  return block + 1;
}

char *stg_area_strdup(stg_area_t *area, const char *text) {
  const size_t size = std::strlen(text) + 1;
  void *copy = stg_alloc(area, size);
  return copy != nullptr ? static_cast<char *>(std::memcpy(copy, text, size)) : nullptr;
}
