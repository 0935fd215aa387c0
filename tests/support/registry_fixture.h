#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "kesp_base.h"
#include "registry.h"
#include "registry_xdr.h"
#include "tbs_status.h"
#include "tests/support/broker.h"
#include "tests/support/fixture.h"
#include "tests/support/memory_registry.h"
#include "tests/support/words.h"

namespace dorvik::test {

// The default registry host is alpha, and it serves an empty registry.
class RegistryTest : public LibraryTest {
 protected:
  RegistryTest() { sandbox.write("host/rgy_hosts.conf", "alpha\n"); }
  ~RegistryTest() override { EXPECT_TRUE(registry_is_unlocked()); }

  static bool registry_is_unlocked() {
    return std::async(std::launch::async, [] {
             return rgy_cache_action(rgy_cache_action(1));
           }).wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }

  // The name of the view tag `tag`, with a "+" when a second entry matches; or the status.
  static std::string name_of(const char *tag, const char *region = nullptr, const char *host = nullptr) {
    char name[64] = "";
    int multiple = -1;
    const kesp_status_t status = rgy_getstring_by_string(RGY_DB_VIEW_TAG, host, region, RGY_ITEM_TAG, tag,
                                                         RGY_ITEM_NAME, sizeof name, name, &multiple);
    return (status == TBS_ST_OK ? name : std::to_string(status)) + std::string(multiple == 0 ? "" : "+");
  }

  // A reply to a fetch that leaves the walk at `cursor`.
  static Words batch(uint32_t cursor, const std::vector<std::string> &texts = {}) {
    Words reply = ok_reply(2, Words(8), cursor, texts.size());
    for (const std::string &entry : texts) reply = words(reply, 1, entry);
    return reply;
  }

  // Answers a walk's requests with `replies` in turn, and then ends the walk.
  void serve_in_turn(uint32_t procedure, std::vector<Words> replies) {
    broker.serve(procedure, [replies = std::move(replies), next = size_t{0}](const Request & /*request*/) mutable {
      return next < replies.size() ? replies[next++] : batch(0);
    });
  }

  TestBroker &broker = start_broker();
  TestRegistry registry{broker};
};

}  // namespace dorvik::test
