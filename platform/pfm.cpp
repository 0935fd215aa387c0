#include "pfm.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>

#include "imsg.h"
#include "tbs_status.h"

namespace {

constinit thread_local unsigned inhibit_depth = 0;

// A signal handler writes this.
constinit thread_local std::atomic<tbs_status_t> posted_fault = TBS_ST_OK;

}  // namespace

void pfm_raise(tbs_status_t status) {
  // Whoever catches a fault must be able to tell it from success.
  throw pfm_fault_t{status != TBS_ST_OK ? status : TBS_ST_FAILED};
}

tbs_status_t pfm_catch(void (*body)(void *argument), void *argument) {
  try {
    body(argument);
    return TBS_ST_OK;
  } catch (const pfm_fault_t &fault) {
    return fault.status;
  }
}

void pfm_post(tbs_status_t status) { posted_fault = status; }

void pfm_inhibit() { ++inhibit_depth; }

void pfm_enable() {
  if (inhibit_depth == 0) pfm_panic("platform/pfm", __LINE__);
  if (--inhibit_depth > 0 || posted_fault.load(std::memory_order_relaxed) == TBS_ST_OK) return;
  // While the stack unwinds a second exception would end the process: the fault waits for the next safe point.
  if (std::uncaught_exceptions() == 0) pfm_raise(posted_fault.exchange(TBS_ST_OK));
}

void pfm_panic(const char *source, int line) {
  imsg_print(IMSG_ERROR, "Panic in %s, line %d.\n", IMSG_LITERAL, source, line);
  std::abort();
}

void pfm_assert_fail(const char *expression, const char *source, int line) {
  imsg_print(IMSG_ERROR, "Assertion \"%s\" failed in %s, line %d.\n", IMSG_LITERAL, expression, source, line);
  std::abort();
}

void pfm_on_exit(void (*handler)(void *argument), void *argument) { abi::__cxa_atexit(handler, argument, nullptr); }
