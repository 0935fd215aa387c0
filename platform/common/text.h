// Small text helpers that both libraries use. None allocates, keeps state or depends on the locale.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace dorvik {

inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

inline const char *or_empty(const char *text) { return text != nullptr ? text : ""; }

inline bool is_empty(const char *text) { return text == nullptr || *text == '\0'; }

inline bool is_space(char c) { return kWhiteSpace.find(c) != std::string_view::npos; }

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Takes the next token off the front of `rest`, passing over separators. It is empty when none is left.
inline std::string_view next_token(std::string_view &rest, std::string_view separators = kWhiteSpace) {
  rest.remove_prefix(std::min(rest.find_first_not_of(separators), rest.size()));
  const std::string_view token = rest.substr(0, rest.find_first_of(separators));
  rest.remove_prefix(token.size());
  return token;
}

// Copies as much of a text as fits `size` bytes with its terminator. False when that is not all of it.
inline bool copy_text(char *buffer, size_t size, std::string_view text) {
  if (size == 0) return false;
  buffer[text.copy(buffer, size - 1)] = '\0';
  return text.size() < size;
}

template <size_t Size>
bool copy_text(char (&buffer)[Size], std::string_view text) {
  return copy_text(buffer, Size, text);
}

}  // namespace dorvik
