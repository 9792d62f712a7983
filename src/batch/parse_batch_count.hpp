// parse_batch_count(inputs) of every class: how many inputs the element matches at byte 0, as
// an int. The generic road runs a kind's try_match_at; the classes whose verdict at byte 0
// reads no text count without matching, and nine classes have their match test built into
// the counting steps.
#pragma once

#include <cstdint>

#include "construction/class_element.hpp"
#include "elements/element.hpp"
#include "py/call_frame.hpp"
#include "scan/match_rules.hpp"

namespace vantorel::py {

// A kind's try_match_at, called directly (not through the element's table).
using MatchOperation = Match (*)(const ParserElement& element, const char* text, uint64_t length,
                                 uint64_t pos) noexcept;
template <class E>
Match kind_try_match_at(const ParserElement& element, const char* text, uint64_t length, uint64_t pos) noexcept {
  return static_cast<const E&>(element).E::try_match_at(text, length, pos);
}

// The number of inputs of the list `inputs` on which `match` at byte 0 reports a match (the
// end is not used), as a new int. A uniform list is tested once, a list with a period k on
// its first k items, any other list through the IdentityCache (the first 31 distinct
// objects tested once each). Counting makes no object until the count is known. Raises
// only the errors of batch_frame.hpp.
[[nodiscard]] PyResult<PyRef> batch_count(const ParserElement& element, MatchOperation match,
                                          PyObject* inputs) noexcept;

// The number of inputs of the list `inputs` when every input matches at byte 0 (Every), or
// 0 when none does, as a new int: each input is still read, as on every road (an item
// without a text raises), but none is matched.
template <bool Every>
[[nodiscard]] PyResult<PyRef> count_fixed_verdict(PyObject* inputs) noexcept;

// The parse_batch_count body of class C: the count of the fixed verdict where C's verdict at
// byte 0 does not read the text (kVerdictAtStart: Empty, LineStart, StringStart, Optional,
// ZeroOrMore and rest_of_line count every input, NoMatch none), else the generic road with
// C's try_match_at, unless C has a count of its own below.
template <ClassId C>
[[nodiscard]] PyResult<PyRef> parse_batch_count(PyObject* self, const CallArgs& args) noexcept {
  using E = typename ElementOf<C>::type;
  if constexpr (kVerdictAtStart<E> != VerdictAtStart::ReadsText) {
    return count_fixed_verdict<kVerdictAtStart<E> == VerdictAtStart::Always>(args[0].object);
  } else {
    return batch_count(class_element<C>(self), &kind_try_match_at<E>, args[0].object);
  }
}

// The classes whose match test is built into the counting steps (parse_batch_count.cpp):
// StringEnd counts the empty inputs; Char, Word and Regex test by their first byte or their
// expression; Group and Suppress count their inner expression; And, Keyword and Literal
// take fewer shortcuts.
template <>
[[nodiscard]] PyResult<PyRef> parse_batch_count<ClassId::StringEnd>(PyObject* self, const CallArgs& args) noexcept;
template <>
[[nodiscard]] PyResult<PyRef> parse_batch_count<ClassId::Char>(PyObject* self, const CallArgs& args) noexcept;
template <>
[[nodiscard]] PyResult<PyRef> parse_batch_count<ClassId::Word>(PyObject* self, const CallArgs& args) noexcept;
template <>
[[nodiscard]] PyResult<PyRef> parse_batch_count<ClassId::Regex>(PyObject* self, const CallArgs& args) noexcept;
template <>
[[nodiscard]] PyResult<PyRef> parse_batch_count<ClassId::Group>(PyObject* self, const CallArgs& args) noexcept;
template <>
[[nodiscard]] PyResult<PyRef> parse_batch_count<ClassId::Suppress>(PyObject* self, const CallArgs& args) noexcept;
template <>
[[nodiscard]] PyResult<PyRef> parse_batch_count<ClassId::And>(PyObject* self, const CallArgs& args) noexcept;
template <>
[[nodiscard]] PyResult<PyRef> parse_batch_count<ClassId::Keyword>(PyObject* self, const CallArgs& args) noexcept;
template <>
[[nodiscard]] PyResult<PyRef> parse_batch_count<ClassId::Literal>(PyObject* self, const CallArgs& args) noexcept;

}  // namespace vantorel::py
