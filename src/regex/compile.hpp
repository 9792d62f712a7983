// Compilation of a pattern of the regular-expression dialect. compile() takes one wrapped
// text through the pipeline: parse, analyse, translate, build the RE2 expression and apply
// the size limit; the stages report error codes, and this is the edge where they become the
// error text. compile_pattern() holds the build policy of a Regex: both wrapped texts, the
// Unicode retry, the sharing of one program, the reuse of a size verdict and the byte road
// of try_match_at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/byte_set.hpp"
#include "regex/adapter.hpp"
#include "regex/budget.hpp"

namespace vantorel::regex {

struct CompileResult {
  std::unique_ptr<Expression> expression;  // null on error
  std::string error;                       // the error text when expression is null
  bool single_class = false;               // the pattern inside its wrapper is one bracket class
  // The text is "(?:P)" with P inside its group and the expression reads no context (no
  // capture group): run anchored at the start, it is the expression of "^(?:P)".
  bool serves_anchored = false;
  bool exact = true;              // the dialect's preference between matches is kept (see Translation)
  uint64_t class_work = 0;        // ranges read by class evaluation (see Translation)
  uint64_t largest_fragment = 0;  // bytes of the longest RE2 text made for one node
  // The front end's work for this compilation (WorkMeter units: the parse, both translation
  // passes, and what RE2 is handed beyond its instructions), and the budget it was counted
  // against. Always work <= work_budget: a step that would pass the budget is not taken, and
  // the pattern is refused with the size-limit error instead. Class evaluation has a budget
  // of its own (class_work <= kMaxClassWork); RE2's compile of an accepted program is
  // bounded by kMaxProgramSize instead.
  uint64_t work = 0;
  uint64_t work_budget = 0;
};

// compile(wrapped, unicode, build), counting its work on `meter`, which may carry the work of
// earlier compilations of the same pattern: the meter's budget is first raised by
// kCompileWorkPerByte for each byte of `wrapped`. The result's work and work_budget are the
// meter's after this compilation.
[[nodiscard]] CompileResult compile(std::string_view wrapped, bool unicode, bool build, WorkMeter& meter);

// Compiles a wrapped pattern ("^(?:...)" or "(?:...)") with Unicode mode on or off. Errors:
// "regex parse error:" with the text and a caret line, or the size-limit text. An expression
// that serves_anchored carries the byte DFA of its pattern when the pattern is simple enough
// for one (regex/dfa.hpp).
// With `build` false, stops once the front end has accepted the text: no RE2 program is
// built, and the result has neither an expression nor an error (for a caller that knows
// the program's fate already). The work is counted against kMaxCompileWork, plus
// kCompileWorkPerByte for each byte of `wrapped`.
[[nodiscard]] CompileResult compile(std::string_view wrapped, bool unicode, bool build = true);

// How try_match_at can answer for a pattern without running an expression (the values of
// the element's RegexMode).
enum class ByteRoad : uint8_t {
  WhitespaceRun = 0,  // \s+ or \s*: a run of the bytes 9, 10, 12, 13, 32
  SingleByte = 1,     // one bracket class of ASCII characters: one byte of `class_set`
  General = 2,        // only the anchored expression answers
};

// Everything a Regex element needs of its pattern.
struct CompiledPattern {
  std::unique_ptr<Expression> anchored;    // of "^(?:P)"; null on error
  std::unique_ptr<Expression> unanchored;  // of "(?:P)"; null on error
  std::string error;                       // the ValueError's text when the expressions are null
  ByteRoad road = ByteRoad::General;
  ByteSet class_set;  // SingleByte only: the bytes that match; empty otherwise
  // The front end's work for the whole construction (every compilation of the pattern,
  // counted on one meter) and the budget it was counted against; work <= work_budget.
  uint64_t work = 0;
  uint64_t work_budget = 0;
};

// Compiles the pattern `pattern` as Regex(pattern) does: the texts "^(?:P)" and "(?:P)" with
// Unicode mode off, both again with it on when either fails (the error is then the
// Unicode-on anchored text's, else the unanchored one's), every compilation counted on one
// meter of kMaxCompileWork. Allocates the expressions.
[[nodiscard]] CompiledPattern compile_pattern(std::string_view pattern);

}  // namespace vantorel::regex
