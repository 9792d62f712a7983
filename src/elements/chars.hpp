// Leaf kinds whose matches have variable length: Word (a run of characters from two sets),
// QuotedString (text between quote bytes) and Regex (a regular expression of the dialect,
// compiled by src/regex). Failures are always at the element's own position with its stored
// message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/byte_set.hpp"
#include "elements/element.hpp"

namespace vantorel {

// ---- Word -------------------------------------------------------------------------------

class WordElement final : public ParserElement {
 public:
  // Every field as Word(init_chars, body_chars) computes it; body_chars nullptr means absent.
  WordElement(std::string_view init_chars, const std::string_view* body_chars) noexcept;

  SharedString message;  // "Expected W:(<prefix>...)"
  ByteSet init_set;      // characters allowed first
  ByteSet body_set;      // characters allowed after the first
  uint64_t min_len = 1;  // least number of characters
  uint64_t max_len = 0;  // greatest length in bytes, 0 for no limit

  // The byte tests of the bytewise rule (word_run_end): a byte value starts a word when it
  // is a member of init_set, and continues one when it is a member of body_set.
  [[nodiscard]] bool starts(unsigned char b) const noexcept { return init_set.contains(b); }
  [[nodiscard]] bool continues(unsigned char b) const noexcept { return body_set.contains(b); }

  // parse_impl decodes body characters (two-byte characters for members >= 128);
  // try_match_at tests bytes one by one (word_run_end, then the limits). The two differ
  // only when a set has members >= 128. A failure is at pos with the stored message; a
  // success makes one new string.
  ParseOutcome parse_impl(ParseContext& ctx, uint64_t pos) const noexcept override;
  Match parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept override;
  Match try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept override;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Normal; }
  // init_set, read as byte values: both roads test the first byte itself.
  [[nodiscard]] ByteSet first_bytes() const noexcept override { return init_set; }

  // The end parse_impl matches to, without the token: the decoding road.
  [[nodiscard]] Match match_decoded(const char* text, uint64_t length, uint64_t pos) const noexcept;
};

// The bytewise Word run, the one statement of the rule that every road testing bytes runs
// (WordElement::try_match_at, the fast paths at a start in scan/match_rules.hpp, the text
// scans in scan/word_scan.hpp): a word starts at a byte for which bytes.starts(b) holds, and
// runs on over every following byte for which bytes.continues(b) holds. `bytes` is the
// element itself (bit tests on its sets) or a driver's 256-entry tables made from them.
// Bytes are tested one at a time, never decoded, so a run may end inside a multi-byte
// character; the constructor's limits (one byte at least, no maximum) always hold for it.
// The end of the run that starts at pos (pos < length, and text[pos] starts a word): the
// first position after pos whose byte does not continue the word, or length.
template <class Bytes>
[[nodiscard]] inline uint64_t word_run_end(const Bytes& bytes, const char* text, uint64_t length,
                                           uint64_t pos) noexcept {
  uint64_t e = pos + 1;
  while (e < length && bytes.continues(static_cast<unsigned char>(text[e]))) ++e;
  return e;
}

// Word(init_chars, body_chars): body_chars absent (nullptr) means the same set as init_chars;
// an empty body_chars gives an empty body set. Ends the process only when memory is exhausted.
[[nodiscard]] ElementRef new_word_element(std::string_view init_chars, const std::string_view* body_chars) noexcept;
// "Expected W:(<prefix>...)": the prefix is the longest start of init_chars of at most 8
// bytes that ends on a character boundary.
[[nodiscard]] std::string word_message(std::string_view init_chars);

// ---- QuotedString -----------------------------------------------------------------------

class QuotedStringElement final : public ParserElement {
 public:
  // Every field as QuotedString(quote_char, esc_char, multiline, unquote) computes it;
  // esc_char nullptr means absent.
  QuotedStringElement(std::string_view quote_char, const std::string_view* esc_char, bool multiline_flag,
                      bool unquote_flag) noexcept;

  SharedString message;       // "Expected quoted string starting with '{}'"
  unsigned char quote = '"';  // opens and closes the string
  uint8_t has_escape = 0;     // 1 when an escape byte is set
  unsigned char escape = 0;   // meaningful when has_escape
  uint8_t multiline = 0;      // 1 when a line feed may occur inside
  uint8_t unquote = 1;        // 1: the token is the content, escapes resolved

  // One new string on success (the raw match, the content, or the content with escapes
  // resolved); a failure is at pos with the stored message. try_match_at runs the same scan.
  // All three remember, within one call, where the scans of the call ended (ScanMemo), so
  // that a scan trying every quote of a text costs time linear in the text.
  ParseOutcome parse_impl(ParseContext& ctx, uint64_t pos) const noexcept override;
  // Borrows the token from the input, except where escapes are resolved (plain road).
  Match parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept override;
  Match try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept override;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Normal; }
  // The quote byte (none for a quote byte >= 128, which never matches).
  [[nodiscard]] ByteSet first_bytes() const noexcept override { return quote >= 0x80 ? ByteSet() : ByteSet::of(quote); }

 private:
  struct Scan {
    bool matched = false;
    bool escaped = false;        // an escape byte occurred in the content
    bool escaped_quote = false;  // a quote byte was passed over as escaped
    uint64_t stop = 0;           // where the content scan stopped: the closing quote when matched,
                                 // else the line feed that failed it or the end of the text
  };
  // The closing-quote scan as it stands, remembering nothing: the plain road.
  [[nodiscard]] Scan scan(const char* text, uint64_t length, uint64_t pos) const noexcept;
  // The same verdict and closing quote, from what the call's memo knows when it can; with
  // `need_escaped`, `escaped` too (a remembered match works it out from the content).
  [[nodiscard]] Scan remembered_scan(const char* text, uint64_t length, uint64_t pos, bool need_escaped) const noexcept;
  // True when the token of a match is the content with its escapes resolved, which is not
  // a piece of the input.
  [[nodiscard]] bool resolves_escapes(const Scan& s) const noexcept {
    return unquote != 0 && s.escaped && escape < 0x80;
  }
  // The token of a match that does not resolve escapes: the whole match, or the content.
  [[nodiscard]] std::string_view token_text(const char* text, uint64_t pos, const Scan& s) const noexcept {
    if (unquote == 0) return {text + pos, static_cast<size_t>(s.stop + 1 - pos)};
    return {text + pos + 1, static_cast<size_t>(s.stop - (pos + 1))};
  }
};

// QuotedString(quote_char, esc_char, multiline, unquote): esc_char absent is nullptr.
ElementRef new_quoted_string_element(std::string_view quote_char, const std::string_view* esc_char, bool multiline,
                                     bool unquote) noexcept;

// ---- Regex ------------------------------------------------------------------------------
// Compiled twice (anchored at the start of the text it runs on, and for searching a whole
// text), with byte-level modes that spare try_match_at the expression for whitespace runs
// and one-byte classes.

namespace regex {
class Expression;  // a compiled expression (regex/adapter.hpp)
}  // namespace regex

enum class RegexMode : uint64_t {
  WhitespaceRun = 0,  // \s+ or \s*: try_match_at scans bytes 9, 10, 12, 13, 32
  SingleByte = 1,     // a simple bracket class: try_match_at tests class_set
  General = 2,        // try_match_at runs the anchored expression
};

class RegexElement final : public ParserElement {
 public:
  // Takes the compiled parts: the mode with its class set, the two expressions (both
  // non-null) and the message.
  RegexElement(RegexMode mode, ByteSet class_set, std::unique_ptr<regex::Expression> anchored,
               std::unique_ptr<regex::Expression> unanchored, SharedString message) noexcept;
  ~RegexElement() override;

  const RegexMode mode;
  const ByteSet class_set;                              // SingleByte mode only; empty otherwise
  const std::unique_ptr<regex::Expression> anchored;    // matches only at the start of its text
  const std::unique_ptr<regex::Expression> unanchored;  // for searching a whole text
  const SharedString message;                           // "Expected match for /{}/"

  // The anchored expression's match at pos, run on text[pos, length) as a text of its own
  // (^ and word boundaries see pos as the start): its end, or no match. A position inside
  // a multi-byte character never starts a match. The mode is not consulted: this is the
  // match of parse_impl, and of every road that lets the expression decide.
  [[nodiscard]] Match anchored_match(const char* text, uint64_t length, uint64_t pos) const noexcept;

  // parse_impl runs anchored_match (one new string on success). try_match_at takes the
  // mode's road.
  ParseOutcome parse_impl(ParseContext& ctx, uint64_t pos) const noexcept override;
  Match try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept override;
  [[nodiscard]] ElementKind kind() const noexcept override { return ElementKind::Normal; }
  // parse_impl's match, its token borrowed from the input.
  Match parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept override;
  // The bytes that leave the anchored expression's byte DFA alive at its start, when it has
  // one and cannot match the empty text; every byte otherwise.
  [[nodiscard]] ByteSet first_bytes() const noexcept override { return first_bytes_; }

 private:
  ByteSet first_bytes_;
};

// The result of building a Regex: the element, or the error text for a ValueError.
struct RegexBuild {
  ElementRef element;  // empty on error
  std::string error;   // the error text when element is empty
  // The front end's work for the whole construction (every compilation of the pattern,
  // counted on one meter; regex/budget.hpp) and the budget it was counted against. Always
  // work <= work_budget.
  uint64_t work = 0;
  uint64_t work_budget = 0;
};

// Compiles `pattern` into a RegexElement (wrapped texts, mode, class set, Unicode decision).
// Ends the process only when memory is exhausted.
[[nodiscard]] RegexBuild make_regex_element(std::string_view pattern) noexcept;

}  // namespace vantorel
