// The match rules that the drivers apply at the start of a text, without a leading
// whitespace skip (the batch methods at byte 0 of every input; the parse_string fast paths
// at the first byte after the leading whitespace, handing the rest over as a text of its
// own), and the verdicts at byte 0 that need no look at the text. They are written here
// once, free of Python, so that the drivers inline them and the engine tests can hold each
// one against the element's own operations.
#pragma once

#include <cstdint>

#include "elements/chars.hpp"
#include "elements/element.hpp"
#include "elements/literals.hpp"
#include "elements/positional.hpp"
#include "elements/structure.hpp"

namespace vantorel {

// ---- Verdicts at byte 0 that do not read the text -------------------------------------

// What an element's try_match_at answers at byte 0, when that answer is the same for every
// UTF-8 text (whose byte 0 is never inside a character): Always (a match, wherever it ends),
// Never, or ReadsText (the text decides). Only the verdict is fixed, not the end:
// ZeroOrMore, Optional and rest_of_line end where the text says. A method that needs no
// more than the verdict at byte 0 answers from this without running the element (matches
// under its prefix rule, parse_batch_count), so the child of a ZeroOrMore or an Optional is
// not run there at all, and a child too deep for the stack cannot stop an answer that a
// deeper stack would give alike.
enum class VerdictAtStart : uint8_t { ReadsText, Always, Never };

template <class E>
inline constexpr VerdictAtStart kVerdictAtStart = VerdictAtStart::ReadsText;
template <>
inline constexpr VerdictAtStart kVerdictAtStart<EmptyElement> = VerdictAtStart::Always;
template <>
inline constexpr VerdictAtStart kVerdictAtStart<LineStartElement> = VerdictAtStart::Always;  // 0 starts a line
template <>
inline constexpr VerdictAtStart kVerdictAtStart<StringStartElement> = VerdictAtStart::Always;  // 0 is the start
template <>
inline constexpr VerdictAtStart kVerdictAtStart<RestOfLineElement> =
    VerdictAtStart::Always;  // fails beyond the text only
template <>
inline constexpr VerdictAtStart kVerdictAtStart<OptionalElement> = VerdictAtStart::Always;  // never fails
template <>
inline constexpr VerdictAtStart kVerdictAtStart<ZeroOrMoreElement> = VerdictAtStart::Always;  // never fails
template <>
inline constexpr VerdictAtStart kVerdictAtStart<NoMatchElement> = VerdictAtStart::Never;

// ---- Rules that give tokens -----------------------------------------------------------

// Word at the start of t[0, m): the element's bytewise run (word_run_end). A run that stops
// inside a multi-byte character is carried to the end of that character, so the token
// t[0, end) always holds whole characters.
[[nodiscard]] inline Match word_at_start(const WordElement& word, const char* t, uint64_t m) noexcept {
  if (m == 0 || !word.starts(static_cast<unsigned char>(t[0]))) return Match::none();
  return Match::at(next_character_boundary(t, m, word_run_end(word, t, m, 0)));
}

// Regex at the start of t[0, m): the anchored expression decides (the element's mode
// shortcuts are not used). An end inside a multi-byte character is carried to the end of
// that character.
[[nodiscard]] inline Match regex_at_start(const RegexElement& regex, const char* t, uint64_t m) noexcept {
  const Match match = regex.anchored_match(t, m, 0);
  if (!match.matched) return match;
  return Match::at(next_character_boundary(t, m, match.end));
}

// The sequence test of And.parse_batch: each child's try_match_at where the previous one
// ended, starting at 0, with no whitespace skipped before any child. on_token(begin, end)
// receives the matched text of every child whose match is not empty, in child order; it is
// called before the verdict is known, so a caller drops what it kept for a failing input.
// After each child a position inside a multi-byte character is carried to the end of that
// character: every token holds whole characters and the next child starts on a boundary.
// A stack-guard stop of a child is passed on as it is.
template <class OnToken>
[[nodiscard]] Match and_sequence_at_start(const AndElement& sequence, const char* t, uint64_t m,
                                          OnToken&& on_token) noexcept {
  uint64_t p = 0;
  for (const ElementRef& child : sequence.exprs) {
    const Match c = child->try_match_at(t, m, p);
    if (!c.matched) return c;
    const uint64_t e = next_character_boundary(t, m, c.end);
    if (e > p) on_token(p, e);
    p = e;
  }
  return Match::at(p);
}

// ---- Rules that give a verdict only (parse_batch_count) -------------------------------

// Word: the first byte alone decides (the constructor's limits are one character and no
// maximum, so a run that starts is the whole verdict of WordElement::try_match_at).
[[nodiscard]] inline bool word_counts(const WordElement& word, const char* t, uint64_t m) noexcept {
  return m > 0 && word.starts(static_cast<unsigned char>(t[0]));
}

// Char: the element's own one-byte rule at 0.
[[nodiscard]] inline bool char_counts(const CharElement& c, const char* t, uint64_t m) noexcept {
  return c.match(t, m, 0).matched;
}

// Regex: the anchored expression finds a match on the whole text.
[[nodiscard]] inline bool regex_counts(const RegexElement& regex, const char* t, uint64_t m) noexcept {
  return regex.anchored_match(t, m, 0).matched;
}

// StringEnd at 0: only the empty text.
[[nodiscard]] constexpr bool string_end_counts(uint64_t m) noexcept { return m == 0; }

}  // namespace vantorel
