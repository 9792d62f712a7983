// Leaf kinds that match fixed text at a position: Literal, CaselessLiteral, Keyword and
// CaselessKeyword (one template over the comparison and the end rule) and Char, with the
// factories that compute every field once.
// Every failure is at the element's own position and shares the element's stored message.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "elements/element.hpp"
#include "elements/flat_results.hpp"

namespace vantorel {

// 1 for the identifier bytes 0-9, A-Z, a-z and _ (is_ascii_word_byte), 0 for every other
// byte (all bytes >= 128).
struct IdentTable {
  unsigned char is_ident[256];
};
inline constexpr IdentTable kIdentChars = [] {
  IdentTable t{};
  for (unsigned b = 0; b < 256; ++b) t.is_ident[b] = is_ascii_word_byte(static_cast<unsigned char>(b)) ? 1 : 0;
  return t;
}();

// Byte-by-byte ASCII lower-casing: exactly the bytes 65-90 (A-Z) become byte + 32.
[[nodiscard]] constexpr unsigned char fold_ascii(unsigned char b) noexcept {
  return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 32) : b;
}
[[nodiscard]] std::string lower_ascii(std::string_view s);

// "{}"-template filling by plain insertion of `value` (no quoting or escaping).
[[nodiscard]] std::string fill_template(std::string_view tmpl, std::string_view value);

// True when the bytes text[pos, pos + folded.size()) equal `folded` under the ASCII case
// fold; the caller has checked that the range lies inside the text.
[[nodiscard]] inline bool equals_folded(const char* text, uint64_t pos, std::string_view folded) noexcept {
  for (size_t i = 0; i < folded.size(); ++i) {
    if (fold_ascii(static_cast<unsigned char>(text[pos + i])) != static_cast<unsigned char>(folded[i])) return false;
  }
  return true;
}

// ---- The fixed-text leaves --------------------------------------------------------------
// Literal, CaselessLiteral, Keyword and CaselessKeyword are one rule: the element's bytes at
// pos under a comparison, then an end rule at the position right after them. The two
// parameters are small policies with static members only.

// Comparisons: how the stored bytes (`compared`, made by stored_form from the
// constructor's text) meet the text at pos; the caller has checked that they fit.
struct ExactBytes {
  [[nodiscard]] static std::string stored_form(std::string_view text) { return std::string(text); }
  // A first-byte reject, then the rest as one block compare. `first_byte` is compared[0].
  [[nodiscard]] static bool equal(const char* text, uint64_t pos, std::string_view compared,
                                  unsigned char first_byte) noexcept {
    if (compared.empty()) return true;
    if (static_cast<unsigned char>(text[pos]) != first_byte) return false;
    return compared.size() == 1 || std::memcmp(text + pos + 1, compared.data() + 1, compared.size() - 1) == 0;
  }
  // The byte a match begins with; every byte for the empty text.
  [[nodiscard]] static ByteSet first_bytes(std::string_view compared) noexcept;
};
// Only the 26 ASCII letters are compared without case; every other byte, including every
// byte of a character beyond ASCII, must be equal.
struct CaselessBytes {
  [[nodiscard]] static std::string stored_form(std::string_view text) { return lower_ascii(text); }
  [[nodiscard]] static bool equal(const char* text, uint64_t pos, std::string_view compared,
                                  unsigned char /*first_byte*/) noexcept {
    return equals_folded(text, pos, compared);
  }
  // The first byte and, for a letter, the same letter in upper case; every byte for the
  // empty text.
  [[nodiscard]] static ByteSet first_bytes(std::string_view compared) noexcept;
};

// End rules: whether a match whose bytes end at q (q <= n) stands.
struct AnyEnd {
  [[nodiscard]] static constexpr bool allows(const char* /*text*/, uint64_t /*n*/, uint64_t /*q*/) noexcept {
    return true;
  }
};
// The keyword rule: q is the end of the text or text[q] (the text's own byte, never
// case-folded) is no identifier byte. Only ASCII identifier bytes stop a match (a keyword
// followed by a letter beyond ASCII matches), and the byte before the match is never
// examined.
struct KeywordEnd {
  [[nodiscard]] static bool allows(const char* text, uint64_t n, uint64_t q) noexcept {
    return q >= n || kIdentChars.is_ident[static_cast<unsigned char>(text[q])] == 0;
  }
};

// The failure message template of each of the four kinds, filled with the constructor's text.
template <class Compare, class End>
inline constexpr std::string_view kFixedTextMessage = {};
template <>
inline constexpr std::string_view kFixedTextMessage<ExactBytes, AnyEnd> = "Expected '{}'";
template <>
inline constexpr std::string_view kFixedTextMessage<CaselessBytes, AnyEnd> = "Expected '{}' (caseless)";
template <>
inline constexpr std::string_view kFixedTextMessage<ExactBytes, KeywordEnd> = "Expected keyword '{}'";
template <>
inline constexpr std::string_view kFixedTextMessage<CaselessBytes, KeywordEnd> = "Expected keyword '{}' (caseless)";

template <class Compare, class End>
class FixedTextElement final : public ParserElement {
 public:
  // Every field from the constructor's text (any text, the empty one included).
  explicit FixedTextElement(std::string_view text) noexcept;

  ParseResults cached_results;  // one Str token: the text as given, case unchanged; every match shares it
  std::string compared;         // the bytes a match shows: the text itself, or lower-cased (caseless kinds)
  SharedString message;         // kFixedTextMessage with the text
  unsigned char first_byte;     // compared[0], or 0 when empty

  // The whole rule, inline for the fast paths and drivers that know the kind: room for the
  // bytes, the comparison, then the end rule. An empty text matches with zero width wherever
  // the end rule allows.
  [[nodiscard]] Match match(const char* text, uint64_t n, uint64_t pos) const noexcept {
    const uint64_t size = compared.size();
    if (size > n - pos) return Match::none();
    if (!Compare::equal(text, pos, compared, first_byte)) return Match::none();
    const uint64_t q = pos + size;
    return End::allows(text, n, q) ? Match::at(q) : Match::none();
  }

  // parse_into's whole rule, inline for the combinators that call a leaf directly: the
  // stored string as the token, or the message at pos. Nothing is allocated.
  Match match_into(const ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept {
    const Match m = match(ctx.text, ctx.length, pos);
    if (!m.matched) return out.fail(message.view(), pos);
    out.push(cached_results[0].text());
    return m;
  }

  // A copy of cached_results (sharing the stored string) on a match; the stored message at
  // pos on a miss, shared, with nothing allocated.
  ParseOutcome parse_impl(ParseContext& ctx, uint64_t pos) const noexcept override;
  Match parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept override {
    return match_into(ctx, pos, out);
  }
  Match try_match_at(const char* text, uint64_t n, uint64_t pos) const noexcept override { return match(text, n, pos); }
  // Compares at the first byte after the leading whitespace directly, without a context.
  StartOutcome parse_from_start(const char* text, uint64_t length) const noexcept override;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Normal; }
  [[nodiscard]] ByteSet first_bytes() const noexcept override { return Compare::first_bytes(compared); }
};

// The four kinds. Their bodies are instantiated once, in literals.cpp.
using LiteralElement = FixedTextElement<ExactBytes, AnyEnd>;
using CaselessLiteralElement = FixedTextElement<CaselessBytes, AnyEnd>;
using KeywordElement = FixedTextElement<ExactBytes, KeywordEnd>;
using CaselessKeywordElement = FixedTextElement<CaselessBytes, KeywordEnd>;
extern template class FixedTextElement<ExactBytes, AnyEnd>;
extern template class FixedTextElement<CaselessBytes, AnyEnd>;
extern template class FixedTextElement<ExactBytes, KeywordEnd>;
extern template class FixedTextElement<CaselessBytes, KeywordEnd>;

// A new element of each kind for any text (the empty text too), in its first handle. They
// end the process only when memory is exhausted.
[[nodiscard]] ElementRef new_literal_element(std::string_view text) noexcept;
[[nodiscard]] ElementRef new_caseless_literal_element(std::string_view text) noexcept;
[[nodiscard]] ElementRef new_keyword_element(std::string_view text) noexcept;
[[nodiscard]] ElementRef new_caseless_keyword_element(std::string_view text) noexcept;
// The failure message of a Literal of `text`: "Expected '{}'".
[[nodiscard]] std::string literal_message(std::string_view text);

// ---- Char -------------------------------------------------------------------------------

class CharElement final : public ParserElement {
 public:
  CharElement(std::string_view chars) noexcept;

  unsigned char char_table[256];  // 1 for every byte of the UTF-8 encoding of the set's text
  SharedString message;           // "Expected one of '{}'"

  // One byte of the table; end pos + 1.
  [[nodiscard]] Match match(const char* text, uint64_t n, uint64_t pos) const noexcept {
    if (pos >= n || char_table[static_cast<unsigned char>(text[pos])] == 0) return Match::none();
    return Match::at(pos + 1);
  }

  // The end of the token at pos: a byte >= 128 that starts a character takes the whole
  // character as its token; one inside a character fails (see literals.cpp).
  [[nodiscard]] Match token_end(const char* text, uint64_t n, uint64_t pos) const noexcept;
  ParseOutcome parse_impl(ParseContext& ctx, uint64_t pos) const noexcept override;
  Match parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept override;
  Match try_match_at(const char* text, uint64_t n, uint64_t pos) const noexcept override { return match(text, n, pos); }
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Normal; }
  [[nodiscard]] ByteSet first_bytes() const noexcept override;
};

[[nodiscard]] ElementRef new_char_element(std::string_view chars) noexcept;

}  // namespace vantorel
