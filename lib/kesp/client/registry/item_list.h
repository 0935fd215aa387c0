#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "registry.h"
#include "registry_xdr.h"

namespace dorvik {

// Whether rgy_expand_flex_entry can read the text, storage permitting.
bool is_text_form(const char *text);

// False, with the list as it was, when there is no storage.
bool append_item(rgy_flex_entry_t &list, std::string_view key, std::string_view value);

struct ReleaseEntryList {
  int32_t size;
  void operator()(rgy_svr_entry_t *elist) const { rgy_elist_free(elist, size); }
};

// Owns an array of server records and their texts.
using EntryList = std::unique_ptr<rgy_svr_entry_t[], ReleaseEntryList>;

}  // namespace dorvik
