#include "tests/support/memory_registry.h"

#include <fnmatch.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "registry_xdr.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "tests/support/broker.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

std::string item_of(const std::string &text, const std::string &key) {
  const size_t item = (";" + text).rfind(";" + key + "=");
  if (item == std::string::npos) return "<absent>";
  const size_t value = item + key.size() + 1;
  return text.substr(value, text.find(';', value) - value);
}

Words id_words(uint32_t position, uint8_t identifier) { return words(position, 0, 0, 0, uuid_of(identifier)); }

}  // namespace

TestRegistry::TestRegistry(TestBroker &broker) : broker_(broker) {
  broker_.serve(KESP_PROC_CLNT_LIST_REGISTER, ok_reply());
  serve_walks();
  serve_changes();
}

void TestRegistry::put(rgy_db_num_t db, const std::string &text) {
  const auto lock = broker_.pause();
  databases_[db][++last_handle_] = text;
  ++changes_;
}

std::vector<std::string> TestRegistry::texts(rgy_db_num_t db) const {
  const auto lock = broker_.pause();
  std::vector<std::string> all;
  if (!databases_.contains(db)) return all;
  for (const auto &[handle, text] : databases_.at(db)) all.push_back(text);
  return all;
}

void TestRegistry::change_identifier() {
  const auto lock = broker_.pause();
  ++identifier_;
}

template <class WalkRequest>
Words TestRegistry::next_batch(const WalkRequest &request, const Matcher &matches) {
  const auto &database = databases_[request.db];
  Words entries;
  int32_t count = 0;
  uint32_t last = request.cursor;
  uint32_t next_cursor = 0;
  for (auto entry = database.upper_bound(request.cursor); entry != database.end() && next_cursor == 0; ++entry) {
    const auto &[handle, text] = *entry;
    if (!matches(text) || (*request.region != '\0' && item_of(text, "-region") != request.region)) continue;
    if (count == request.max) {
      next_cursor = last;
    } else {
      entries = words(entries, handle, text);
      last = handle;
      ++count;
    }
  }
  const Words position = words(id_words(last, identifier_), next_cursor);
  return request.max == 1 ? ok_reply(RGY_FORM_SINGLE, position, count, entries, count)
                          : ok_reply(2, position, count, entries);
}

void TestRegistry::serve_walks() {
  broker_.serve(KESP_PROC_RGY_GET, xdr_kesp_registry_get_req_t, [this](const auto &request) {
    return next_batch(request, [](const std::string & /*text*/) { return true; });
  });
  broker_.serve(KESP_PROC_RGY_FINDBYSTRING, xdr_kesp_registry_findbystring_req_t, [this](const auto &request) {
    return next_batch(request, [&](const std::string &text) { return item_of(text, request.item) == request.value; });
  });
  broker_.serve(KESP_PROC_RGY_FINDBYUUID, xdr_kesp_registry_findbyuuid_req_t, [this](const auto &request) {
    char uuid[TBS_UUID_STR_SIZE];
    tbs_uuid_to_str(&request.uuid, uuid);
    return next_batch(request, [&](const std::string &text) { return item_of(text, request.item) == uuid; });
  });
  // The item must hold both strings.
  broker_.serve(KESP_PROC_RGY_FINDBYATTR, xdr_kesp_registry_findbyattr_req_t, [this](const auto &request) {
    return next_batch(request, [&](const std::string &text) {
      const std::string value = item_of(text, request.item);
      return value.find(request.value) != std::string::npos && value.find(request.value2) != std::string::npos;
    });
  });
  // The tag must match one of the shell patterns.
  broker_.serve(KESP_PROC_RGY_GET_PATTERN, xdr_kesp_registry_get_pattern_req_t, [this](const auto &request) {
    return next_batch(request, [&](const std::string &text) {
      return std::any_of(request.patterns, request.patterns + request.npatterns,
                         [&](const char *pattern) { return fnmatch(pattern, item_of(text, "-tag").c_str(), 0) == 0; });
    });
  });
}

void TestRegistry::serve_changes() {
  broker_.serve(KESP_PROC_RGY_GET_ID,
                [this](const Request & /*request*/) { return ok_reply(0, id_words(++last_id_, identifier_)); });
  broker_.serve(KESP_PROC_RGY_GET_DTM,
                [this](const Request & /*request*/) { return ok_reply(0, Words(15), changes_); });
  broker_.serve(KESP_PROC_RGY_ADD, xdr_kesp_registry_add_req_t, [this](const auto &request) {
    databases_[request.db][++last_handle_] = request.text;
    ++changes_;
    return ok_reply();
  });
  broker_.serve(KESP_PROC_RGY_REMOVE, xdr_kesp_registry_remove_req_t, [this](const auto &request) {
    ++changes_;
    return databases_[request.db].erase(request.svr_handle) > 0 ? ok_reply() : refusal(TBS_ST_NOT_FOUND);
  });
  broker_.serve(KESP_PROC_RGY_GET_BACKUP, [this](const Request & /*request*/) { return ok_reply(backup_); });
  broker_.serve(KESP_PROC_RGY_SET_BACKUP, xdr_kesp_registry_set_backup_req_t, [this](const auto &request) {
    backup_ = request.backup;
    return ok_reply();
  });
}

}  // namespace dorvik::test
