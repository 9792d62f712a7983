// The second pass of the translation, for patterns with assertions that RE2 cannot spell:
// word assertions other than ASCII \b and \B, and ^ and $ in CRLF mode. Each of them is a
// test on the kinds of the two characters around a position, so the pass follows the kind
// of the previous character and the kinds still allowed for the next one through the
// pattern (a product with a small automaton), and spells each assertion by restricting the
// characters the pattern consumes around it. The characters outside the match are read by
// consuming one more character on each side, which the adapter then takes off the match.
// The pass is in four parts: the state model (regex/context_states), the text generation
// (regex/context_text), the translator (regex/context_translator, regex/context.cpp) and its
// loop solving (regex/context_loops.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regex/analysis.hpp"
#include "regex/ast.hpp"
#include "regex/budget.hpp"
#include "regex/joins.hpp"
#include "regex/re2_text.hpp"

namespace vantorel::regex {

// What the first pass leaves for the context pass: the RE2 text of every node that holds no
// context assertion and whose parent holds one, where the context pass starts from.
struct NodeTexts {
  std::vector<Fragment> texts;    // per node
  std::vector<uint8_t> has_text;  // per node: 1 where `texts` holds the node's text
};

struct ContextTranslation {
  bool ok = false;
  bool size_exceeded = false;  // the failure is the size limit (no SyntaxError then)
  SyntaxError error;           // when !ok && !size_exceeded
  std::string re2;             // the RE2 text
  // The text consumes the character before the match, unless capture group 1 (the start
  // marker) takes part: the match then starts at the start of the text. Every other capture
  // group marks a match that consumed the character after its end.
  bool prefix = false;
  bool start_marker = false;
  // Every match consumes the character after its end, unless it ends at the text's end (and
  // then a capture group tells).
  bool suffix = false;
  // With a start marker: the same text without the alternative for a match at the text's
  // start, for searches that begin after it (RE2's \A would hold where such a search's
  // first consumed character begins, when that is the text's first character).
  std::string re2_later;
  // Whether the text keeps the dialect's preference between matches everywhere (false only
  // for the repetitions named in the README; the set of texts matched is always the same).
  bool exact = true;
  uint64_t class_work = 0;  // ranges read by class evaluation
  Joins joins;              // RE2's flattening work on re2 (regex/joins.hpp)
  uint64_t written = 0;     // what RE2 writes out for re2 (see Re2Estimate::written)
  uint64_t insts = 0;       // a lower bound on the RE2 instructions of re2
};

// Translates the analysed wrapped pattern, which holds context assertions
// (is_context_assertion), from the first pass's texts, counting its work on `meter`. The
// characters of its classes are asked of the analysis. Fails only on the size limit (a text
// past it, or the meter's budget reached: the work is then stopped) and on a class whose
// evaluation would pass the class work budget.
// With `memoize` false (for tests), every rest's text is made anew for each question: the
// plain road whose results the memo must equal, in time exponential in the nesting of
// repetitions.
[[nodiscard]] ContextTranslation translate_context(Analysis& analysis, const NodeTexts& node_texts, WorkMeter& meter,
                                                   bool memoize = true);

}  // namespace vantorel::regex
