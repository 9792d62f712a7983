// Repetition in RE2 text: the operators RE2 accepts as they stand, and the copies that
// counts beyond RE2's limits need (a count above 1000, or a product of nested counts above
// 1000), with the program size estimated before any copy is made.
#pragma once

#include <cstdint>
#include <string>

#include "regex/budget.hpp"
#include "regex/re2_text.hpp"

namespace vantorel::regex {

// The RE2 text of a repetition: of precedence Repeat, or Concat when it is a concatenation
// of blocks (chained copies); no text when the copies would pass kMaxProgramSize.
struct RepeatedText {
  bool size_exceeded = false;
  Fragment fragment;
};

// What is known of the body of a repetition: its RE2 text as one atom (atom_text), the
// estimate of that text, and whether every match of it has the same length.
struct RepeatBody {
  const std::string& atom;
  Re2Estimate estimate;
  bool fixed_width = false;
};

// The repetition {min,max} (or {min,} when `unbounded`; max >= 1 when bounded) of `body`;
// `greedy` false makes it lazy. The work of making the text, and of the RE2 compiles that
// measure a long body, is counted on `meter` before it is done; a refusal ends with
// size_exceeded, as a text past the size limit does.
[[nodiscard]] RepeatedText repeat(const RepeatBody& body, uint32_t min, uint32_t max, bool unbounded, bool greedy,
                                  WorkMeter& meter);

// A lower bound on RE2's instructions for x{min,max} (or x{min,} when `unbounded`) when x
// needs `body` at least: RE2 makes a copy of x per count, and each optional copy or loop
// adds a branch.
[[nodiscard]] uint64_t repetition_insts(uint64_t body, uint32_t min, uint32_t max, bool unbounded);

// What RE2 writes out for x{min,max} (or x{min,}) when it writes `body` bytes for x: a copy
// per count.
[[nodiscard]] uint64_t repetition_written(uint64_t body, uint32_t min, uint32_t max, bool unbounded);

// The meter's units for an RE2 compile of a text of `bytes` bytes, for which RE2 writes out
// `written` bytes (its counted repetitions copied), and that is at least `insts`
// instructions (a compile that measures a part of a pattern).
[[nodiscard]] uint64_t re2_work(uint64_t bytes, uint64_t written, uint64_t insts);

// The part of re2_work that is not about proportional to the instructions: reading and
// writing out the bytes beyond kRe2BytesPerInstruction per instruction (a long run of empty
// alternatives, nested counts of parts that compile to little).
[[nodiscard]] uint64_t re2_excess_work(uint64_t bytes, uint64_t written, uint64_t insts);

}  // namespace vantorel::regex
