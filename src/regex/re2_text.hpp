// RE2 text with precedence: how tightly a text binds, what RE2 will make of it (estimated as
// the text is built), and the rules by which texts are put together: as one atom (before a
// repetition operator), as an item of a concatenation (an alternation is grouped there), and
// as alternatives (which never need a group, alternation binding least). Every pass that
// writes RE2 text (regex/translate, the context pass, regex/repeat) follows these rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "regex/joins.hpp"

namespace vantorel::regex {

// How tightly an RE2 text binds, for wrapping it where it is used.
enum class Prec : uint8_t { Atom, Repeat, Concat, Alt };

// What RE2 will make of a text, estimated as the text is built. (The narrow field comes last,
// so that a type built on this one can use the room after it.)
struct Re2Estimate {
  uint64_t insts = 0;  // a lower bound on the RE2 instructions the text compiles to
  Joins joins;         // RE2's flattening work on the text (regex/joins.hpp)
  // The bytes RE2 writes out for the text before it compiles it: the text with every counted
  // repetition written as its copies (what it parses and simplifies).
  uint64_t written = 0;
  uint32_t product = 1;  // largest product of repetition counts on a path (RE2 allows 1000)
};

// The estimate of a text followed by another: the instructions and the bytes written out add
// up, the largest count product stays, the flattening work follows joins_then. The text read
// in between is not counted here (a caller that writes the text takes the larger of
// `written` and the text's length).
[[nodiscard]] Re2Estimate estimate_then(const Re2Estimate& a, const Re2Estimate& b);

// The estimate of two alternatives, as estimate_then but with joins_or. The instructions add
// up, as RE2 keeps alternatives apart unless it can factor them (a caller that knows what RE2
// shares between its alternatives sets its own bound).
[[nodiscard]] Re2Estimate estimate_or(const Re2Estimate& a, const Re2Estimate& b);

// An RE2 text with its precedence and estimate.
struct Fragment : Re2Estimate {
  Prec prec = Prec::Atom;
  std::string text;
};

// Whether a text of precedence `prec` is grouped as an item of a concatenation: only an
// alternation binds less tightly than a concatenation.
[[nodiscard]] constexpr bool grouped_in_concat(Prec prec) noexcept { return prec == Prec::Alt; }

// Whether a text is grouped to stand as one atom: every text but a non-empty atom (the empty
// text is "(?:)", so that an operator after it has something to repeat).
[[nodiscard]] constexpr bool grouped_as_atom(std::string_view text, Prec prec) noexcept {
  return prec != Prec::Atom || text.empty();
}

// The text as one atom: wrapped in (?:...) unless it is one already. Allocates the result.
[[nodiscard]] std::string atom_text(std::string_view text, Prec prec);
[[nodiscard]] inline std::string atom_text(const Fragment& f) { return atom_text(f.text, f.prec); }

// Appends `text` of precedence `prec` to the concatenation being written in `out`, grouped
// where grouped_in_concat says.
void append_concat_item(std::string& out, std::string_view text, Prec prec);

// The precedence of a concatenation of `items` non-empty texts whose last one has precedence
// `last`: Concat for several, the item's own for one (an alternation, grouped, is an atom),
// Atom for none (the empty text).
[[nodiscard]] constexpr Prec concat_prec(size_t items, Prec last) noexcept {
  if (items > 1) return Prec::Concat;
  if (items == 0 || grouped_in_concat(last)) return Prec::Atom;
  return last;
}

}  // namespace vantorel::regex
