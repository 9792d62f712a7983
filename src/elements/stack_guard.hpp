// The stack guard: every combinator asks before it runs a child whether the thread's stack
// has room for another level, so that a deep or self-recursive grammar ends in an ordinary
// failure instead of overflowing the stack.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/shared_string.hpp"
#include "elements/outcome.hpp"

namespace vantorel {

// The failure text of a combinator that stops because the thread's stack is nearly used up.
inline constexpr std::string_view kNestingTooDeepMessage = "Grammar nesting too deep for the stack";

// A stack-guard failure is final. The combinator that finds the stack nearly used up fails
// at its position with an error of kind TooDeep and the text kNestingTooDeepMessage
// (parse_impl) or reports Match::too_deep() (try_match_at), and every enclosing combinator
// passes that failure on unchanged instead of treating it as an ordinary miss: no
// alternative is tried after it, no Optional or repetition turns it into a shorter success,
// no SkipTo scans on. The caller of the whole
// parse therefore sees exactly this message (or no match), never a success that a deeper
// stack would not have given, and the unwinding costs one step per level.
[[nodiscard]] inline ParseOutcome nesting_too_deep(uint64_t position) noexcept {
  return ParseOutcome::failure(
      ParseError{SharedString::make(kNestingTooDeepMessage), position, ParseError::Kind::TooDeep});
}

namespace detail {
extern thread_local uintptr_t t_stack_floor __attribute__((tls_model("initial-exec")));
[[nodiscard]] bool stack_nearly_exhausted_slow(uintptr_t here) noexcept;
}  // namespace detail

// True when the calling thread's stack has too little room left for another level of
// grammar nesting. Every combinator asks before it runs a child: a deep or self-recursive
// grammar then ends in an ordinary failure instead of overflowing the stack.
[[nodiscard]] inline bool stack_nearly_exhausted() noexcept {
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const uintptr_t floor = detail::t_stack_floor;
  if (__builtin_expect(floor != 0 && here > floor, 1)) return false;
  return detail::stack_nearly_exhausted_slow(here);
}

}  // namespace vantorel
