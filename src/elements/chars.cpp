// Word, QuotedString and Regex: construction (every field computed once) and matching.
#include "elements/chars.hpp"

#include <cstring>
#include <string>
#include <utility>

#include "base/byte_search.hpp"
#include "base/utf8.hpp"
#include "elements/flat_results.hpp"
#include "elements/literals.hpp"
#include "elements/scan_memo.hpp"
#include "regex/adapter.hpp"
#include "regex/compile.hpp"

namespace vantorel {

// ---- Word -------------------------------------------------------------------------------

std::string word_message(std::string_view init_chars) {
  size_t cut = init_chars.size();
  if (cut > 8) {
    cut = 8;
    while (cut > 0 && is_continuation_byte(static_cast<unsigned char>(init_chars[cut]))) --cut;
  }
  return fill_template("Expected {}", fill_template("W:({}...)", init_chars.substr(0, cut)));
}

WordElement::WordElement(std::string_view init_chars, const std::string_view* body_chars) noexcept
    : message(SharedString::make(word_message(init_chars))),
      init_set(ByteSet::from_utf8_chars(init_chars)),
      body_set(body_chars != nullptr ? ByteSet::from_utf8_chars(*body_chars) : init_set) {}

// The first character is tested by its first byte. A member byte that starts a multi-byte
// character (0xC0 and above) takes that whole character as the first character, so the
// token never ends inside it; a member byte 0x80-0xBF lies inside a character, where no
// word starts: no match. The other characters are tested by their code points: a
// character U+0080..U+00FF (two bytes) continues the word when its code point is a member,
// anything above U+00FF never does, and a lead byte without its continuation (a cut text)
// ends the word. The token therefore always holds whole characters.
Match WordElement::match_decoded(const char* text, uint64_t length, uint64_t pos) const noexcept {
  if (pos >= length) return Match::none();
  const auto first = static_cast<unsigned char>(text[pos]);
  if (!starts(first)) return Match::none();
  if (is_continuation_byte(first)) return Match::none();
  const uint64_t width = utf8_sequence_length(first);
  uint64_t q = width < length - pos ? pos + width : length;
  uint64_t chars = 1;
  while (q < length) {
    if (max_len != 0 && q - pos >= max_len) break;
    const auto b = static_cast<unsigned char>(text[q]);
    if (b < 0x80) {
      if (!body_set.contains(b)) break;
      q += 1;
    } else {
      // Only a whole two-byte character can be U+0080..U+00FF (C2 80 to C3 BF).
      const DecodedChar c = decode_utf8_strict(text, length, q);
      if (c.length != 2 || c.code_point > 0xFF || !body_set.contains(c.code_point)) break;
      q += 2;
    }
    ++chars;
  }
  if (chars < min_len) return Match::none();
  return Match::at(q);
}

ParseOutcome WordElement::parse_impl(ParseContext& ctx, uint64_t pos) const noexcept {
  return matched_text_outcome(ctx, pos, match_decoded(ctx.text, ctx.length, pos), message);
}
Match WordElement::parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept {
  return matched_text_into(ctx, pos, match_decoded(ctx.text, ctx.length, pos), message, out);
}

// Bytewise, as the drivers' Word fast paths: every byte is tested as a member value. With
// sets of ASCII characters this is exactly match_decoded; with members >= 128 the two may
// end at different places (where this road departs from parse_impl), and this road may end
// inside a character: it makes no token.
Match WordElement::try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept {
  if (pos >= length || !starts(static_cast<unsigned char>(text[pos]))) return Match::none();
  uint64_t e = word_run_end(*this, text, length, pos);
  if (max_len != 0 && e - pos > max_len) e = pos + max_len;
  if (e - pos < min_len) return Match::none();
  return Match::at(e);
}

ElementRef new_word_element(std::string_view init_chars, const std::string_view* body_chars) noexcept {
  return ElementRef::make<WordElement>(init_chars, body_chars);
}

// ---- QuotedString -----------------------------------------------------------------------

QuotedStringElement::QuotedStringElement(std::string_view quote_char, const std::string_view* esc_char,
                                         bool multiline_flag, bool unquote_flag) noexcept
    : message(SharedString::make(fill_template("Expected quoted string starting with '{}'", quote_char))),
      quote(quote_char.empty() ? static_cast<unsigned char>('"') : static_cast<unsigned char>(quote_char[0])),
      has_escape(esc_char != nullptr && !esc_char->empty() ? 1 : 0),
      escape(has_escape != 0 ? static_cast<unsigned char>((*esc_char)[0]) : 0),
      multiline(multiline_flag ? 1 : 0),
      unquote(unquote_flag ? 1 : 0) {}

// The closing-quote scan of both roads; its tests run in this order: a line feed ends a
// single-line string in failure, an escape byte protects the byte after it (which is never
// tested), a quote byte closes. So an escape equal to the quote never lets a string close.
//
// A quote byte >= 128 is the first byte of a multi-byte character: the content would begin
// inside that character and the closing quote would cut another one. Such an element
// never matches, on either road. An escape byte >= 128 is the first byte of a character
// whose own continuation byte it protects; it is left in the content (see parse_impl).
inline QuotedStringElement::Scan QuotedStringElement::scan(const char* text, uint64_t length,
                                                           uint64_t pos) const noexcept {
  Scan s;
  s.stop = length;
  if (quote >= 0x80 || pos >= length || static_cast<unsigned char>(text[pos]) != quote) return s;
  // Only three bytes stop the run: the quote, the line feed (unless multiline) and the
  // escape (when set); every other byte is passed over, eight at a time.
  const unsigned char line_end = multiline == 0 ? '\n' : quote;
  const unsigned char escape_byte = has_escape != 0 ? escape : quote;
  uint64_t p = pos + 1;
  for (;;) {
    p = find_first_of3(text, p, length, quote, line_end, escape_byte);
    if (p >= length) return s;
    const auto b = static_cast<unsigned char>(text[p]);
    if (multiline == 0 && b == '\n') {
      s.stop = p;
      return s;
    }
    if (has_escape != 0 && b == escape) {
      s.escaped = true;
      if (p + 1 < length && static_cast<unsigned char>(text[p + 1]) == quote) s.escaped_quote = true;
      p += 2;
    } else {  // the quote
      s.matched = true;
      s.stop = p;
      return s;
    }
  }
}

// What one scan teaches the others of the call. A scan from the quote at s that stopped at t
// (its closing quote, or the place where it failed) tested or passed over every byte between
// them. A quote byte at q, s < q < t, was not tested: tested, it would have closed the
// string there or (a line feed as quote, single-line) failed it there. So it was passed over
// as the byte after an escape, and a scan from q, which tests q + 1 first, tests exactly
// what the scan from s tested after that escape: the two end alike. Every quote in [s, t)
// therefore has the outcome of s. This needs an escape byte other than the quote; with an
// escape equal to the quote no quote ever closes a string, which is answered at once. Only
// a scan that passed over an escaped quote is kept: questions come only at quote bytes, so
// any other fact could serve only a second question at s itself.
inline QuotedStringElement::Scan QuotedStringElement::remembered_scan(const char* text, uint64_t length, uint64_t pos,
                                                                      bool need_escaped) const noexcept {
  ScanMemo* memo = ScanMemo::active(text, length);
  if (memo == nullptr || quote >= 0x80 || pos >= length || static_cast<unsigned char>(text[pos]) != quote) {
    return scan(text, length, pos);
  }
  if (has_escape != 0 && escape == quote) return Scan{false, false, false, length};
  constexpr uint64_t kNoClose = UINT64_MAX;
  uint64_t close = 0;
  if (__builtin_expect(memo->recall(this, ScanMemo::Topic::QuotedContent, pos, &close), 0)) {
    if (close == kNoClose) return Scan{false, false, false, length};
    // Every escape byte in the content was tested as one, or follows one that was.
    const bool escaped =
        need_escaped && has_escape != 0 && std::memchr(text + pos + 1, escape, close - (pos + 1)) != nullptr;
    return Scan{true, escaped, false, close};
  }
  const uint64_t learned_under = ScanMemo::epoch();
  const Scan s = scan(text, length, pos);
  if (s.escaped_quote) {
    memo->remember(learned_under, this, ScanMemo::Topic::QuotedContent, pos, s.stop, s.matched ? s.stop : kNoClose);
  } else {
    memo->count(s.stop - pos);
  }
  return s;
}

Match QuotedStringElement::try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept {
  const Scan s = remembered_scan(text, length, pos, false);
  return s.matched ? Match::at(s.stop + 1) : Match::none();
}

// Unquoting with an escape removes each escape byte and keeps the byte after it, verbatim
// (no backslash-n translation). Only escape bytes below 128 are removed: removing one that
// starts a multi-byte character would leave the rest of that character on its own, so
// such an escape stays in the content, which then equals the text between the quotes.
ParseOutcome QuotedStringElement::parse_impl(ParseContext& ctx, uint64_t pos) const noexcept {
  const Scan s = remembered_scan(ctx.text, ctx.length, pos, true);
  if (!s.matched) return ParseOutcome::failure(message, pos);
  ParseResults r;
  if (!resolves_escapes(s)) {
    r.push_back(Token::copy_of(token_text(ctx.text, pos, s)));
  } else {
    const char* content = ctx.text + pos + 1;
    const uint64_t content_size = s.stop - (pos + 1);
    std::string resolved;
    resolved.reserve(content_size);
    for (uint64_t i = 0; i < content_size; ++i) {
      if (static_cast<unsigned char>(content[i]) == escape && i + 1 < content_size) ++i;
      resolved.push_back(content[i]);
    }
    r.push_back(Token::copy_of(resolved));
  }
  return ParseOutcome::success(s.stop + 1, std::move(r));
}

Match QuotedStringElement::parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept {
  const Scan s = remembered_scan(ctx.text, ctx.length, pos, true);
  if (!s.matched) return out.fail(message.view(), pos);
  if (resolves_escapes(s)) return ParserElement::parse_into(ctx, pos, out);
  out.push(token_text(ctx.text, pos, s));
  return Match::at(s.stop + 1);
}

ElementRef new_quoted_string_element(std::string_view quote_char, const std::string_view* esc_char, bool multiline,
                                     bool unquote) noexcept {
  return ElementRef::make<QuotedStringElement>(quote_char, esc_char, multiline, unquote);
}

// ---- Regex ------------------------------------------------------------------------------
RegexElement::RegexElement(RegexMode mode_value, ByteSet class_set_value,
                           std::unique_ptr<regex::Expression> anchored_value,
                           std::unique_ptr<regex::Expression> unanchored_value, SharedString message_value) noexcept
    : mode(mode_value),
      class_set(class_set_value),
      anchored(std::move(anchored_value)),
      unanchored(std::move(unanchored_value)),
      message(std::move(message_value)),
      first_bytes_(ByteSet::all()) {
  const regex::ByteDfa* dfa = anchored->dfa();
  if (dfa != nullptr && !dfa->matches_empty()) first_bytes_ = dfa->first_byte_set();
}

RegexElement::~RegexElement() = default;

namespace {

// The bytes of a whitespace run in mode 0 (the vertical tab is not one of them).
bool is_run_byte(unsigned char b) { return b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }

}  // namespace

// The expression is not run on a text that begins inside a character.
Match RegexElement::anchored_match(const char* text, uint64_t length, uint64_t pos) const noexcept {
  if (is_inside_character(text, length, pos)) return Match::none();
  uint64_t offset;
  if (!anchored->match_prefix(text + pos, length - pos, &offset)) return Match::none();
  return Match::at(pos + offset);
}

// The end is pos plus the match's end offset, and the token is text[pos, end): both roads
// use the same end, also for a pattern that escapes its wrapper (whose match may begin
// after pos), and the token is what the drivers of a Normal kind take.
ParseOutcome RegexElement::parse_impl(ParseContext& ctx, uint64_t pos) const noexcept {
  return matched_text_outcome(ctx, pos, anchored_match(ctx.text, ctx.length, pos), message);
}

Match RegexElement::parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept {
  return matched_text_into(ctx, pos, anchored_match(ctx.text, ctx.length, pos), message, out);
}

Match RegexElement::try_match_at(const char* text, uint64_t length, uint64_t pos) const noexcept {
  if (__builtin_expect(mode == RegexMode::General, 1)) return anchored_match(text, length, pos);
  if (mode == RegexMode::SingleByte) {
    if (pos < length && class_set.contains(static_cast<unsigned char>(text[pos]))) return Match::at(pos + 1);
    return Match::none();
  }
  if (pos >= length || !is_run_byte(static_cast<unsigned char>(text[pos]))) return Match::none();
  uint64_t e = pos + 1;
  while (e < length && is_run_byte(static_cast<unsigned char>(text[e]))) ++e;
  return Match::at(e);
}

// The compile step (regex/compile) holds the build policy; the element wraps its result.
RegexBuild make_regex_element(std::string_view pattern) noexcept {
  regex::CompiledPattern compiled = regex::compile_pattern(pattern);
  if (!compiled.anchored) return {ElementRef(), std::move(compiled.error), compiled.work, compiled.work_budget};
  RegexMode mode = RegexMode::General;
  switch (compiled.road) {
    case regex::ByteRoad::WhitespaceRun: mode = RegexMode::WhitespaceRun; break;
    case regex::ByteRoad::SingleByte: mode = RegexMode::SingleByte; break;
    case regex::ByteRoad::General: break;
  }
  ElementRef ref = ElementRef::make<RegexElement>(
      mode, compiled.class_set, std::move(compiled.anchored), std::move(compiled.unanchored),
      SharedString::make("Expected match for /" + std::string(pattern) + "/"));
  return {std::move(ref), std::string(), compiled.work, compiled.work_budget};
}

}  // namespace vantorel
