// libFuzzer harness of the Regex front end. The input is a pattern, then texts to match,
// separated by NUL bytes: pattern \0 text \0 text ... (both made valid UTF-8, as Python hands
// them over). The pattern is built as Regex(pattern) builds it; a refused pattern must come
// with an error text of whole characters, and an accepted one must give, on each text and
// the pattern itself, the same answers on every road: the byte DFA (where one is built) and
// the search from line start to line start (where it applies) what RE2 gives, and parse_into
// and try_match_at what parse_impl gives, at every byte position.
//
// Run by the test command for a fixed number of inputs (tests/fuzz/CMakeLists.txt); to run
// it longer by hand, see tests/fuzz/README.md.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "elements/chars.hpp"
#include "fuzz_support.hpp"
#include "regex/adapter.hpp"
#include "support.hpp"

namespace vantorel::fuzz {
namespace {

constexpr size_t kMaxTexts = 4;
constexpr size_t kMaxTextBytes = 64;

struct Input {
  std::string pattern;
  std::vector<std::string> texts;
};

Input split(std::string_view bytes) {
  Input in;
  size_t cut = bytes.find('\0');
  in.pattern = whole_characters(bytes.substr(0, cut));
  while (cut != std::string_view::npos && in.texts.size() < kMaxTexts) {
    bytes.remove_prefix(cut + 1);
    cut = bytes.find('\0');
    in.texts.push_back(whole_characters(bytes.substr(0, std::min(cut, kMaxTextBytes))));
  }
  // The pattern's own characters are a text that many patterns match in part.
  in.texts.push_back(whole_characters(std::string_view(in.pattern).substr(0, kMaxTextBytes)));
  return in;
}

void check_regex(const Input& in) {
  SCOPED_TRACE("pattern /" + in.pattern + "/");
  const RegexBuild built = make_regex_element(in.pattern);
  // Every stage counts its work as it goes and stops before the budget would be passed, so
  // a construction that grows without bound shows here as a count, on any machine.
  ASSERT_GT(built.work_budget, 0u);
  ASSERT_LE(built.work, built.work_budget) << "the construction worked past its budget";
  if (!built.element) {
    // The error becomes the text of a ValueError: a str of whole characters.
    ASSERT_FALSE(built.error.empty());
    ASSERT_EQ(whole_characters(built.error), built.error) << "the error text splits a character";
    return;
  }
  const RegexElement& e = testing::regex_of(built);
  ASSERT_EQ(e.message.view(), "Expected match for /" + in.pattern + "/");
  const std::vector<testing::Departure> departures = testing::departures_of(e);
  for (const std::string& text : in.texts) {
    if (e.anchored->dfa() != nullptr || e.unanchored->dfa() != nullptr ||
        e.unanchored->line_starts().only_at_line_start) {
      ASSERT_NO_FATAL_FAILURE(testing::expect_dfa_agrees_with_re2(e, text));
    }
    for (uint64_t pos = 0; pos <= text.size(); ++pos) testing::expect_roads_agree(e, text, pos, departures);
    // The matches of a search, which the scanning methods cut out, hold whole characters.
    regex::MatchIterator matches(*e.unanchored, text.data(), text.size());
    uint64_t start;
    uint64_t end;
    while (matches.next(&start, &end)) {
      ASSERT_FALSE(is_inside_character(text.data(), text.size(), start)) << "a match starts inside a character";
      ASSERT_FALSE(is_inside_character(text.data(), text.size(), end)) << "a match ends inside a character";
    }
  }
}

}  // namespace
}  // namespace vantorel::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vantorel::fuzz::abort_on_failed_check();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantorel::fuzz::check_regex(vantorel::fuzz::split({reinterpret_cast<const char*>(data), size}));
  return 0;
}
