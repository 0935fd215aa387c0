// Builds the arrays of a message table at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "imsg.h"

namespace dorvik {

template <class Index>
struct MsgText {
  Index index;
  const char *text;
};

// From `first_index` on, a text's catalogue number is its index plus `offset`.
struct CatalogueRun {
  size_t first_index;
  size_t offset;
};

template <class Index, size_t Count>
class MsgTexts {
 public:
  // An index that is not listed holds the empty text.
  constexpr MsgTexts(std::initializer_list<MsgText<Index>> texts, std::initializer_list<CatalogueRun> runs = {{0, 1}}) {
    texts_.fill("");
    for (const MsgText<Index> &entry : texts) put(entry.index, entry.text);
    for (const CatalogueRun &run : runs) {
      for (size_t i = run.first_index; i < Count; ++i) numbers_[i] = static_cast<uint16_t>(i + run.offset);
    }
  }

  constexpr void put(Index index, const char *text) { texts_.at(static_cast<size_t>(index)) = text; }

  constexpr imsg_table_t table(const char *facility, const char *subsystem, uint16_t facility_number) const {
    return {facility, subsystem, facility_number, Count, texts_.data(), numbers_.data()};
  }

 private:
  std::array<const char *, Count> texts_{};
  std::array<uint16_t, Count> numbers_{};
};

}  // namespace dorvik
