#include <atomic>

#include "pfm.h"
#include "tls_impl.h"
#include "vnthread.h"

namespace {

constinit vnthread_once_t kesp_tls_once = VNTHREAD_ONCE_INIT;
constinit vnthread_key_t kesp_tls_key{};
constinit std::atomic<int> kesp_tls_stg_initialized = 0;

// A module that keeps storage of its own in the block lists its release function here, before the null.
constexpr void (*kesp_tls_dtors[])(kesp_tls_block_t *) = {nullptr};

void kesp_tls_thread_destructor(void *block) {
  if (block == nullptr) return;
  for (const auto *dtor = kesp_tls_dtors; *dtor != nullptr; ++dtor) (*dtor)(static_cast<kesp_tls_block_t *>(block));
  vnthread_free_tls(block);
}

void kesp_tls_init_tls_key() {
  // Without a key of our own we would read another library's values.
  if (vnthread_key_create(&kesp_tls_key, kesp_tls_thread_destructor) != 0) pfm_panic("include/tls_impl", __LINE__);
}

}  // namespace

kesp_tls_block_t *kesp_tls_get() {
  vnthread_once(&kesp_tls_once, kesp_tls_init_tls_key);
  void *block = vnthread_get_tls(kesp_tls_key);
  if (block == nullptr) {
    block = vnthread_alloc_tls(sizeof(kesp_tls_block_t));
    if (block == nullptr || vnthread_set_tls(kesp_tls_key, block) != 0) pfm_panic("include/tls_impl", __LINE__);
    kesp_tls_stg_initialized = 1;
  }
  return static_cast<kesp_tls_block_t *>(block);
}

int kesp_initialized() { return kesp_tls_stg_initialized; }
