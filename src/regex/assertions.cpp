// Assertions: the anchors RE2 spells itself, and the two-character test behind every
// assertion the context pass has to spell by restricting characters.
#include "regex/assertions.hpp"

namespace vantorel::regex {

namespace {

// Edge, line feed, carriage return and Other are never word characters; WordOther and Word count
// only in Unicode mode, so under ASCII-mode assertions a Unicode word character beyond ASCII reads
// as a non-word character.
bool is_word(CharKind k, bool unicode) {
  return k == CharKind::WordAscii || (unicode && (k == CharKind::WordOther || k == CharKind::Word));
}

}  // namespace

std::string anchor_text(AssertKind kind, bool multi_line) {
  switch (kind) {
    case AssertKind::StartLine: return multi_line ? "(?m:^)" : "^";
    // Without m, $ becomes \z, the very end of the text, so it never matches before a final line
    // feed.
    case AssertKind::EndLine: return multi_line ? "(?m:$)" : "\\z";
    case AssertKind::StartText: return "\\A";
    case AssertKind::EndText: return "\\z";
    // Word assertions have no anchor text; native_assertion_text spells them before it gets here.
    default: return "";
  }
}

bool is_word_assertion(const Node& n) {
  // Relies on AssertKind's order, so any new line or text anchor must come before WordBoundary.
  return n.kind == NodeKind::Assertion && n.sub >= static_cast<uint8_t>(AssertKind::WordBoundary);
}

bool is_context_assertion(const Node& n, uint8_t flags) {
  if (n.kind != NodeKind::Assertion) return false;
  const auto k = static_cast<AssertKind>(n.sub);
  // Line anchors need this pass only with both m and R; without R, RE2's own (?m:^) and (?m:$)
  // serve.
  if (k == AssertKind::StartLine || k == AssertKind::EndLine) return (flags & kFlagM) != 0 && (flags & kFlagR) != 0;
  if (!is_word_assertion(n)) return false;
  // RE2's own \b and \B are the dialect's in ASCII mode.
  return (flags & kFlagUni) != 0 || (k != AssertKind::WordBoundary && k != AssertKind::NotWordBoundary);
}

std::string native_assertion_text(const Node& n, uint8_t flags) {
  const auto k = static_cast<AssertKind>(n.sub);
  if (is_word_assertion(n)) return k == AssertKind::WordBoundary ? "\\b" : "\\B";
  return anchor_text(k, (flags & kFlagM) != 0);
}

bool is_start_anchor(const Node& n, uint8_t flags) {
  if (n.kind != NodeKind::Assertion) return false;
  const auto k = static_cast<AssertKind>(n.sub);
  // With m, ^ is a line start, so it no longer tests the start of the text.
  return k == AssertKind::StartText || (k == AssertKind::StartLine && (flags & kFlagM) == 0);
}

bool is_end_anchor(const Node& n, uint8_t flags) {
  if (n.kind != NodeKind::Assertion) return false;
  const auto k = static_cast<AssertKind>(n.sub);
  return k == AssertKind::EndText || (k == AssertKind::EndLine && (flags & kFlagM) == 0);
}

bool assertion_holds(AssertKind kind, bool unicode, CharKind before, CharKind after) {
  const bool b = is_word(before, unicode);
  const bool a = is_word(after, unicode);
  switch (kind) {
    case AssertKind::StartLine:
      // The position between \r and \n is not a line start: before CarriageReturn, after LineFeed
      // gives false, and EndLine likewise refuses that position.
      return before == CharKind::Edge || before == CharKind::LineFeed ||
             (before == CharKind::CarriageReturn && after != CharKind::LineFeed);
    case AssertKind::EndLine:
      return after == CharKind::Edge || after == CharKind::CarriageReturn ||
             (after == CharKind::LineFeed && before != CharKind::CarriageReturn);
    case AssertKind::StartText: return before == CharKind::Edge;
    case AssertKind::EndText: return after == CharKind::Edge;
    case AssertKind::WordBoundary: return b != a;
    case AssertKind::NotWordBoundary: return b == a;
    case AssertKind::WordStart: return !b && a;
    case AssertKind::WordEnd: return b && !a;
    // The half forms test one side only: WordStartHalf holds after any non-word character,
    // whatever follows.
    case AssertKind::WordStartHalf: return !b;
    case AssertKind::WordEndHalf: return !a;
  }
  return false;
}

}  // namespace vantorel::regex
