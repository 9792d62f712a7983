// An estimate of the work RE2 does, beyond its instructions, to flatten the program of an
// RE2 text. RE2 splits its program into lists that begin where a step can begin (after a
// byte, an assertion or a capture, and at the start), and for every such place it visits
// each place it reaches without consuming, together with every optional part's or loop's
// exit that leads there (the Alt instructions that point at it). So where the exits of many
// optional parts and loops meet, reached from many places, the work is their product: a
// thousand nested optional copies that all end at one place cost a million, and a text that
// carries thousands of loops to its end costs their square. The estimate follows the text
// as it is built, part by part, in RE2's own shape of each construct (x{n,m} is n copies
// then m - n nested optional copies; x* of a part that can be empty is (x+)?).
#pragma once

#include <algorithm>
#include <cstdint>

#include "regex/budget.hpp"

namespace vantorel::regex {

// What a text contributes, and what whatever follows it will meet. A list begins at what
// follows a text when the text ends with a step (step_out), and at a text's own start when
// it is a loop that a step leads back to (starts_list); a list's visit stops where another
// list begins, so only that list's own start goes on from there.
struct Joins {
  uint64_t ends = 0;         // exits of optional parts and loops that lead to what follows the text
  uint64_t reach = 0;        // lists whose visit reaches what follows the text (besides one that begins there)
  uint64_t work = 0;         // the meetings inside the text: at each, its exits times its lists
  bool through = true;       // the text can be passed without consuming or testing anything
  bool step_out = false;     // some path leaves the text right after a step
  bool starts_list = false;  // a list begins at the text's own start
  bool operator==(const Joins&) const = default;
};

// The empty text.
inline constexpr Joins kJoinsEmpty{};
// A character, a class, an assertion or a capture.
inline constexpr Joins kJoinsStep{0, 0, 0, false, true, false};

// The lists that visit what follows the text: those that reach it, and the one that begins
// there when the text ends with a step.
[[nodiscard]] inline uint64_t joins_visits(const Joins& x) { return saturating_add(x.reach, x.step_out ? 1 : 0); }

// x then y: x's exits meet at y's start, reached by the lists that reach the end of x; the
// visits go on through y only from y's start when a list begins there.
[[nodiscard]] inline Joins joins_then(const Joins& x, const Joins& y) {
  if (y == kJoinsEmpty) return x;
  if (x == kJoinsEmpty) return y;
  Joins out;
  const bool list_at_y = x.step_out || y.starts_list;
  out.work = saturating_add(saturating_add(x.work, y.work), saturating_mul(x.ends, saturating_add(x.reach, list_at_y)));
  out.ends = y.ends;
  const uint64_t passing = list_at_y ? 1 : x.reach;
  out.reach = y.through ? saturating_add(y.reach, passing) : y.reach;
  out.through = x.through && y.through;
  out.step_out = y.step_out;
  out.starts_list = x.starts_list;
  return out;
}

// x | y: the exits and lists of both reach what follows.
[[nodiscard]] inline Joins joins_or(const Joins& x, const Joins& y) {
  Joins out;
  out.work = saturating_add(x.work, y.work);
  out.ends = saturating_add(x.ends, y.ends);
  out.reach = saturating_add(x.reach, y.reach);
  out.through = x.through || y.through;
  out.step_out = x.step_out || y.step_out;
  return out;
}

// x? (and x??): one more exit.
[[nodiscard]] inline Joins joins_optional(const Joins& x) {
  Joins out = x;
  out.ends = saturating_add(x.ends, 1);
  out.through = true;
  out.starts_list = false;
  return out;
}

// x+ (and x+?): x, then a loop instruction that x's exits meet and whose exit leads on; a
// list begins at it when x ends with a step.
[[nodiscard]] inline Joins joins_plus(const Joins& x) {
  Joins out;
  out.work = saturating_add(x.work, saturating_mul(x.ends, joins_visits(x)));
  out.ends = 1;
  out.reach = x.step_out ? 1 : x.reach;
  out.through = x.through;
  out.starts_list = x.starts_list;
  return out;
}

// x* (and x*?): the loop instruction first, which x's exits meet and whose exit leads on;
// a list begins at it when x ends with a step. (RE2 writes (x?)*, (x*)* and (x+)* as x*,
// and other parts that can be passed without consuming as (x+)?, which has one exit more.)
[[nodiscard]] inline Joins joins_star(const Joins& x) {
  Joins out = joins_plus(x);
  out.through = true;
  out.starts_list = x.step_out;
  return out;
}

// `count` copies of x one after the other.
[[nodiscard]] inline Joins joins_copies(const Joins& x, uint64_t count) {
  if (count == 0) return kJoinsEmpty;
  // Once a copy adds the same work as the one before, every later copy does too.
  Joins out = x;
  uint64_t last_step = UINT64_MAX;
  for (uint64_t k = 1; k < count; ++k) {
    const Joins next = joins_then(out, x);
    const uint64_t step = next.work - out.work;
    const bool settled = step == last_step && next.ends == out.ends && next.reach == out.reach;
    out = next;
    if (settled) {
      out.work = saturating_add(out.work, saturating_mul(step, count - 1 - k));
      return out;
    }
    last_step = step;
  }
  return out;
}

// x{min,max} as RE2 writes it: min copies, then max - min optional copies nested in each
// other ((x(x(x)?)?)?), whose exits all lead to what follows (with `unbounded`: x{min,},
// min - 1 copies then x+, or x* for min 0).
[[nodiscard]] inline Joins joins_counted(const Joins& x, uint64_t min, uint64_t max, bool unbounded) {
  if (unbounded) {
    if (min == 0) return joins_star(x);
    return joins_then(joins_copies(x, min - 1), joins_plus(x));
  }
  if (max <= min) return joins_copies(x, min);
  // The nesting, from the innermost copy out: each level adds an exit and the lists of its
  // copy (the counts grow by the same amount each level, the work by a growing one).
  Joins nested = joins_optional(x);
  for (uint64_t k = 1; k < max - min; ++k) nested = joins_optional(joins_then(x, nested));
  return joins_then(joins_copies(x, min), nested);
}

// The estimate for a whole program whose text has `j`: its meetings, and the one at the end.
[[nodiscard]] inline uint64_t joins_total(const Joins& j) {
  return saturating_add(j.work, saturating_mul(j.ends, joins_visits(j)));
}

}  // namespace vantorel::regex
