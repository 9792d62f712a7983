// matches(s) of every class: True or False for one text, by the class's own match rule run
// directly on the UTF-8 bytes (no tokens, no results, no Python objects but the answer).
#pragma once

#include <cstdint>

#include "construction/class_element.hpp"
#include "py/call_frame.hpp"
#include "scan/match_rules.hpp"
#include "text_ops/token_to_py.hpp"

namespace vantorel::py {

// How matches decides for a class.
enum class MatchRule : uint8_t {
  Full,    // skip leading whitespace, match there, only whitespace may follow
  Prefix,  // match at byte 0, whatever follows
};

// The rule of class C: the full match, unless C is listed below.
template <ClassId C>
inline constexpr MatchRule kMatchRule = MatchRule::Full;
// clang-format off
template <> inline constexpr MatchRule kMatchRule<ClassId::CaselessLiteral> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::CaselessKeyword> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::Char> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::OneOrMore> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::Combine> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::SkipTo> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::LineEnd> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::StringEnd> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::Empty> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::StringStart> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::LineStart> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::ZeroOrMore> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::rest_of_line> = MatchRule::Prefix;
template <> inline constexpr MatchRule kMatchRule<ClassId::NoMatch> = MatchRule::Prefix;
// clang-format on

// The matches body of class C: C's try_match_at (a qualified call on the final element type,
// so the leaf matchers inline) under kMatchRule<C>. Under the prefix rule the answer is the
// verdict at byte 0, given at once where it does not read the text (kVerdictAtStart: Empty,
// StringStart, LineStart, ZeroOrMore and rest_of_line always match there, NoMatch never).
// Under the full rule the match starts after the leading whitespace and must leave only
// whitespace, so no answer is fixed: Optional, which matches everywhere, still answers by
// what its child covers. It answers with a new reference to Py_True or Py_False and raises
// nothing for a failed match; only a match stopped by the stack guard raises
// nesting_too_deep_error.
//
// Positions: the full-match rule starts after the leading whitespace, which is a character
// boundary; children that the rule runs at ends inside a character (a Char of a character
// beyond ASCII, say) follow their own kinds' rules there, and no str is ever made, so no
// verdict depends on more than those rules.
template <ClassId C>
[[nodiscard]] PyResult<PyRef> matches(PyObject* self, const CallArgs& args) noexcept {
  using E = typename ElementOf<C>::type;
  constexpr MatchRule rule = kMatchRule<C>;
  if constexpr (rule == MatchRule::Prefix && kVerdictAtStart<E> != VerdictAtStart::ReadsText) {
    return PyRef::borrow(kVerdictAtStart<E> == VerdictAtStart::Always ? Py_True : Py_False);
  } else {
    const E& element = class_element<C>(self);
    const char* text = args[0].text.data();
    const uint64_t n = args[0].text.size();
    const uint64_t p = rule == MatchRule::Full ? advance_past_whitespace(text, n, 0) : 0;
    // For Forward this takes and releases the read lock around the target's match, before
    // the trailing test below.
    const Match m = element.E::try_match_at(text, n, p);
    // A stopped match decides nothing: False would claim that a text the grammar may well
    // cover does not match.
    if (m.is_too_deep()) return nesting_too_deep_error(p);
    const bool yes = m.matched && (rule == MatchRule::Prefix || advance_past_whitespace(text, n, m.end) == n);
    return PyRef::borrow(yes ? Py_True : Py_False);
  }
}

}  // namespace vantorel::py
