#include "clp.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "stg.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

constexpr char kNoQuote = '\0';

bool is_quote(char c) { return c == '"' || c == '\''; }

bool is_special(char c) { return is_space(c) || is_quote(c) || c == '\\'; }

// What a backslash followed by `c` stands for; nothing when the backslash is an ordinary character.
std::optional<char> unescape(char c, char quote) {
  if (quote == kNoQuote) return is_special(c) ? std::optional(c) : std::nullopt;
  if (quote != '"') return std::nullopt;
  if (c == 'n') return '\n';
  if (c == 'r') return '\r';
  return c == '"' || c == '\\' ? std::optional(c) : std::nullopt;
}

// Takes the word at the front of `rest`; nothing when it leaves a quote open.
std::optional<std::string> take_word(std::string_view &rest) {
  std::string word;
  char quote = kNoQuote;
  while (!rest.empty() && (quote != kNoQuote || !is_space(rest.front()))) {
    const char c = rest.front();
    const std::optional<char> escaped = c == '\\' && rest.size() > 1 ? unescape(rest[1], quote) : std::nullopt;
    rest.remove_prefix(escaped ? 2 : 1);
    if (escaped) {
      word += *escaped;
    } else if (c == quote) {
      quote = kNoQuote;
    } else if (quote == kNoQuote && is_quote(c)) {
      quote = c;
    } else {
      word += c;
    }
  }
  return quote == kNoQuote ? std::optional(word) : std::nullopt;
}

void append_word(std::string &line, std::string_view word) {
  if (!word.empty() && std::none_of(word.begin(), word.end(), is_special)) {
    line += word;
    return;
  }
  line += '"';
  for (const char c : word) {
    if (c == '\n' || c == '\r') {
      line += c == '\n' ? "\\n" : "\\r";
    } else {
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
  }
  line += '"';
}

}  // namespace

tbs_status_t clp_parse_string(const char *text, uint32_t *argc, char ***argv) {
  return catch_no_storage([&] {
    std::vector<Stored<char>> words;
    for (std::string_view rest = or_empty(text); !rest.empty();) {
      if (is_space(rest.front())) {
        rest.remove_prefix(1);
        continue;
      }
      const std::optional<std::string> word = take_word(rest);
      if (!word) return TBS_ST_INVALID;
      words.push_back(Stored<char>(stg_strdup(word->c_str())));
      if (!words.back()) return TBS_ST_NO_STORAGE;
    }

    char **vector = nullptr;
    if (!words.empty()) {
      vector = static_cast<char **>(stg_malloc(words.size() * sizeof *vector));
      if (vector == nullptr) return TBS_ST_NO_STORAGE;
    }
    std::transform(words.begin(), words.end(), vector, [](Stored<char> &word) { return word.release(); });
    *argc = static_cast<uint32_t>(words.size());
    *argv = vector;
    return TBS_ST_OK;
  });
}

tbs_status_t clp_argv_to_string(uint32_t argc, char *const *argv, char **text) {
  return catch_no_storage([&] {
    std::string line;
    for (uint32_t i = 0; i < argc; ++i) {
      if (argv == nullptr) return TBS_ST_INVALID;
      if (i > 0) line += ' ';
      append_word(line, or_empty(argv[i]));
    }
    *text = stg_strdup(line.c_str());
    return *text != nullptr ? TBS_ST_OK : TBS_ST_NO_STORAGE;
  });
}
