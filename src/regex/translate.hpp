// Translation of a parsed pattern into RE2 text whose RE2 meaning is the dialect's: flags
// resolved into explicit forms, classes through the class algebra, counted repetitions
// beyond RE2's limits expanded, and the assertions RE2 lacks spelled by the context pass
// (regex/context) as restrictions on the characters around them.
#pragma once

#include <cstdint>
#include <string>

#include "regex/analysis.hpp"
#include "regex/ast.hpp"
#include "regex/budget.hpp"
#include "regex/joins.hpp"

namespace vantorel::regex {

struct Translation {
  bool ok = false;
  bool size_exceeded = false;  // the failure is the size limit (no SyntaxError then)
  SyntaxError error;           // when !ok && !size_exceeded
  std::string re2;             // the RE2 pattern text
  // The text reads the characters around a match (see ContextTranslation): it consumes the
  // character before the match unless capture group 1 (the start marker) takes part, and
  // every other capture group marks a match that consumed the character after it.
  bool prefix = false;
  bool start_marker = false;
  std::string re2_later;  // with a start marker: the text for searches after the text's start
  bool suffix = false;    // every match consumes the character after it, but at the text's end
  bool exact = true;      // the dialect's preference between matches is kept everywhere
  // What the translation did, in units the machine does not change (for tests): the ranges
  // that class evaluation read, and the length of the longest RE2 text made for one node.
  uint64_t class_work = 0;
  uint64_t largest_fragment = 0;
  Joins joins;           // RE2's flattening work on re2 (regex/joins.hpp)
  uint64_t written = 0;  // what RE2 writes out for re2 (see Re2Estimate::written)
  uint64_t insts = 0;    // a lower bound on the RE2 instructions of re2
};

// Translates the parsed wrapped pattern of `analysis`, with the Unicode mode the analysis
// was made for as the default ((?u) and (?-u) scopes switch it), counting the work of both
// passes on `meter`: a translation whose next step would pass its budget ends there with
// size_exceeded. Errors carry the span of the offending node; the first one in visit order
// wins. The characters of the classes are asked of the analysis, which keeps them.
[[nodiscard]] Translation translate(Analysis& analysis, WorkMeter& meter);

// translate() of a pattern of its own analysis, with Unicode mode on or off by default, and
// no budget (for tests).
[[nodiscard]] Translation translate(const Ast& ast, bool unicode);

// translate(ast, unicode) with the context pass's memo off (for tests): the plain road whose
// results the memoized pass must equal. Its time is exponential in the nesting of
// repetitions beside context assertions.
[[nodiscard]] Translation translate_without_memo(const Ast& ast, bool unicode);

}  // namespace vantorel::regex
