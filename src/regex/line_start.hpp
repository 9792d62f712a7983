// Whether every match of a pattern begins at a line start, and the bytes such a match can
// begin with: what lets a search over a whole text jump from line feed to line feed instead
// of running the expression over every byte.
#pragma once

#include "base/byte_set.hpp"
#include "regex/analysis.hpp"

namespace vantorel::regex {

struct LineStartFacts {
  // Every match, in a search over a whole text, begins at 0 or right after a line feed: the
  // pattern begins with ^ (multi-line, outside CRLF mode) or a text anchor in every branch.
  bool only_at_line_start = false;
  // When not every byte: every such match holds at least one byte, and its first byte is a
  // member (raw bytes of the UTF-8 text). Meaningful when only_at_line_start.
  ByteSet first = ByteSet::all();
};

// The facts of the parsed wrapped pattern that `analysis` walked (the flags in force at each
// node as the analysis recorded them). Conservative: a pattern it cannot tell about gets
// false and every byte.
[[nodiscard]] LineStartFacts line_start_facts(const Analysis& analysis);

}  // namespace vantorel::regex
