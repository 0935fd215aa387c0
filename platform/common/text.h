// Small text helpers that both libraries use. None allocates, keeps state or depends on the locale.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace dorvik {

inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

inline const char *or_empty(const char *text) { return text != nullptr ? text : ""; }

inline bool is_empty(const char *text) { return text == nullptr || *text == '\0'; }

// Whether `texts` holds `count` texts, none of them null. A null list holds none, and no list a negative count.
inline bool is_text_list(const char *const *texts, int64_t count) {
  if (count < 0 || (texts == nullptr && count != 0)) return false;
  return std::none_of(texts, texts + count, [](const char *text) { return text == nullptr; });
}

inline bool is_space(char c) { return kWhiteSpace.find(c) != std::string_view::npos; }

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

inline const char *boolean_word(bool truth) { return truth ? "TRUE" : "FALSE"; }

// Reads either word regardless of case.
inline std::optional<bool> parse_boolean(std::string_view word) {
  for (const bool truth : {true, false}) {
    if (equal_ignoring_case(word, boolean_word(truth))) return truth;
  }
  return std::nullopt;
}

// Takes the next token off the front of `rest`, passing over separators. It is empty when none is left.
inline std::string_view next_token(std::string_view &rest, std::string_view separators = kWhiteSpace) {
  rest.remove_prefix(std::min(rest.find_first_not_of(separators), rest.size()));
  const std::string_view token = rest.substr(0, rest.find_first_of(separators));
  rest.remove_prefix(token.size());
  return token;
}

inline std::string_view trimmed(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(kWhiteSpace), text.size()));
  return text.substr(0, text.find_last_not_of(kWhiteSpace) + 1);
}

// Takes the number at the front of `rest`. Nothing, with `rest` as it was, when there is none or it does not fit a T.
template <class T>
std::optional<T> take_number(std::string_view &rest, int base = 10) {
  const bool plus = rest.starts_with('+') && !rest.starts_with("+-");
  T number = 0;
  const auto [end, error] = std::from_chars(rest.data() + (plus ? 1 : 0), rest.data() + rest.size(), number, base);
  if (error != std::errc()) return std::nullopt;
  rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  return number;
}

// A word that was written as "%u" or as "%d".
inline std::optional<uint32_t> take_word_of_either_sign(std::string_view &rest) {
  if (!rest.starts_with('-')) return take_number<uint32_t>(rest);
  const std::optional<int32_t> negative = take_number<int32_t>(rest);
  return negative ? std::optional(static_cast<uint32_t>(*negative)) : std::nullopt;
}

// Takes `prefix` off the front of `rest`, if it is there.
inline bool take_prefix(std::string_view &rest, std::string_view prefix) {
  if (!rest.starts_with(prefix)) return false;
  rest.remove_prefix(prefix.size());
  return true;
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
