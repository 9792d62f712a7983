// What the operations of an element return: ParseError (a failure, with its message and
// position), ParseOutcome (parse_impl), StartOutcome (parse_from_start) and Match
// (try_match_at and the flat road).
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "base/shared_string.hpp"
#include "elements/tokens.hpp"

namespace vantorel {

// A failed match: the message (shared with the element, or made for this failure), the byte
// position of the failure and its kind. The holder owns its share of the message.
struct ParseError {
  enum class Kind : uint8_t {
    Mismatch = 0,  // the text does not match here: an ordinary failure
    TooDeep = 1,   // the stack guard stopped the match (see nesting_too_deep): final
  };
  SharedString message;
  uint64_t position = 0;
  Kind kind = Kind::Mismatch;

  [[nodiscard]] bool is_too_deep() const noexcept { return kind == Kind::TooDeep; }
};

// What parse_impl returns: success with `end` and `results`, or failure with `error`.
struct [[nodiscard]] ParseOutcome {
  bool ok = false;
  uint64_t end = 0;      // valid when ok; pos <= end <= length
  ParseResults results;  // valid when ok; owned by the caller
  ParseError error;      // valid when !ok

  [[nodiscard]] static ParseOutcome success(uint64_t end_pos, ParseResults tokens) noexcept {
    ParseOutcome o;
    o.ok = true;
    o.end = end_pos;
    o.results = std::move(tokens);
    return o;
  }
  [[nodiscard]] static ParseOutcome success(uint64_t end_pos) noexcept {
    ParseOutcome o;
    o.ok = true;
    o.end = end_pos;
    return o;
  }
  // Failure sharing a stored message: no allocation.
  [[nodiscard]] static ParseOutcome failure(const SharedString& message, uint64_t position) noexcept {
    ParseOutcome o;
    o.error.message = message;
    o.error.position = position;
    return o;
  }
  [[nodiscard]] static ParseOutcome failure(ParseError error) noexcept {
    ParseOutcome o;
    o.error = std::move(error);
    return o;
  }
  // Failure with a fixed text: a new shared string is made for every failure.
  [[nodiscard]] static ParseOutcome fixed_failure(std::string_view text, uint64_t position) noexcept {
    return failure(SharedString::make(text), position);
  }
};

// What parse_from_start returns: the results, or the failure. The end is not reported.
struct [[nodiscard]] StartOutcome {
  bool ok = false;
  ParseResults results;  // valid when ok
  ParseError error;      // valid when !ok
};

// What try_match_at returns: a verdict and, when matched, the end of the match.
struct [[nodiscard]] Match {
  bool matched = false;
  uint64_t end = 0;  // meaningful only when matched

  [[nodiscard]] static constexpr Match at(uint64_t end_pos) noexcept { return {true, end_pos}; }
  [[nodiscard]] static constexpr Match none() noexcept { return {false, 0}; }
  // No match because the stack guard stopped the match (see stack_nearly_exhausted): a
  // no-match whose end is UINT64_MAX. Combinators pass it on instead of trying on.
  [[nodiscard]] static constexpr Match too_deep() noexcept { return {false, UINT64_MAX}; }
  [[nodiscard]] constexpr bool is_too_deep() const noexcept { return !matched && end == UINT64_MAX; }
};

}  // namespace vantorel
