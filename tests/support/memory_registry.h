// A registry in memory, served by a test broker.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/common/scope.h"
#include "registry_xdr.h"
#include "tests/support/broker.h"
#include "tests/support/words.h"

namespace dorvik::test {

class TestRegistry {
 public:
  // The registry serves until it goes, and takes the broker with it.
  explicit TestRegistry(TestBroker &broker);
  DORVIK_NOT_COPYABLE(TestRegistry);
  ~TestRegistry() { broker_.die(); }

  // Changes and reads a database behind its clients' backs.
  void put(rgy_db_num_t db, const std::string &text);
  std::vector<std::string> texts(rgy_db_num_t db) const;

  // Later replies carry another server identifier.
  void change_identifier();

 private:
  using Matcher = std::function<bool(const std::string &text)>;

  void serve_walks();
  void serve_changes();
  template <class WalkRequest>
  Words next_batch(const WalkRequest &request, const Matcher &matches);

  TestBroker &broker_;
  // By handle. Handles ascend, so the last one delivered is a cursor that survives removals.
  std::map<rgy_db_num_t, std::map<uint32_t, std::string>> databases_;
  uint32_t last_handle_ = 0;
  uint32_t last_id_ = 0;
  uint32_t changes_ = 0;
  uint8_t identifier_ = 1;
  std::string backup_;
};

}  // namespace dorvik::test
