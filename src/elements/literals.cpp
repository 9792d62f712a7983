// The fixed-text leaves (Literal, CaselessLiteral, Keyword, CaselessKeyword) and Char:
// construction and the full parse derived from each kind's matcher.
#include "elements/literals.hpp"

#include "elements/flat_results.hpp"

namespace vantorel {

namespace {

// Builds the one-token result that the FixedTextElement constructor stores once as cached_results,
// so every later match hands out that same token instead of copying the text again.
ParseResults one_token(std::string_view text) noexcept {
  ParseResults r;
  r.push_back(Token::copy_of(text));
  return r;
}

}  // namespace

// Folds byte by byte through fold_ascii, so the output has the input's length and only A-Z change:
// "KeyWord" gives "keyword", while bytes of 128 and above stay as they are.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(fold_ascii(static_cast<unsigned char>(c)));
  return out;
}

// Fills only the first "{}", and a template without one comes back unchanged. For example,
// "Expected '{}'" with "if" gives "Expected 'if'". The reserve of tmpl.size() - 2 + value.size()
// cannot underflow, because a found "{}" means the template has at least two bytes.
std::string fill_template(std::string_view tmpl, std::string_view value) {
  const size_t at = tmpl.find("{}");
  if (at == std::string_view::npos) return std::string(tmpl);
  std::string out;
  out.reserve(tmpl.size() - 2 + value.size());
  out.append(tmpl.substr(0, at));
  out.append(value);
  out.append(tmpl.substr(at + 2));
  return out;
}

// ---- The fixed-text leaves --------------------------------------------------------------

ByteSet ExactBytes::first_bytes(std::string_view compared) noexcept {
  // The empty text matches with zero width at any position, so any byte, or none, may follow, and
  // the set is every byte.
  return compared.empty() ? ByteSet::all() : ByteSet::of(static_cast<unsigned char>(compared[0]));
}

ByteSet CaselessBytes::first_bytes(std::string_view compared) noexcept {
  if (compared.empty()) return ByteSet::all();
  const auto b = static_cast<unsigned char>(compared[0]);
  ByteSet set = ByteSet::of(b);
  // compared is already lower-cased by stored_form, so only a lower-case letter needs its upper
  // form added: 'k' (107) also admits 'K' (75).
  if (b >= 'a' && b <= 'z') set.insert(b - 32);
  return set;
}

// first_byte reads compared, which is declared before it and so is already built; moving the
// fields' order would make it read an unbuilt string.
template <class Compare, class End>
FixedTextElement<Compare, End>::FixedTextElement(std::string_view text) noexcept
    : cached_results(one_token(text)),
      compared(Compare::stored_form(text)),
      message(SharedString::make(fill_template(kFixedTextMessage<Compare, End>, text))),
      first_byte(compared.empty() ? 0 : static_cast<unsigned char>(compared[0])) {}

template <class Compare, class End>
ParseOutcome FixedTextElement<Compare, End>::parse_impl(ParseContext& ctx, uint64_t pos) const noexcept {
  // No whitespace skip happens here; the success shares cached_results and the failure shares the
  // stored message.
  const Match m = match(ctx.text, ctx.length, pos);
  if (!m.matched) return ParseOutcome::failure(message, pos);
  return ParseOutcome::success(m.end, cached_results);
}

template <class Compare, class End>
StartOutcome FixedTextElement<Compare, End>::parse_from_start(const char* text, uint64_t length) const noexcept {
  // The failure is reported at p, the first byte after the whitespace, not at 0; the success
  // records only the results, not where the match ends.
  const uint64_t p = advance_past_whitespace(text, length, 0);
  StartOutcome out;
  if (match(text, length, p).matched) {
    out.ok = true;
    out.results = cached_results;
  } else {
    out.error = ParseError{message, p};
  }
  return out;
}

// These four instantiations match the extern declarations in literals.hpp, so the out-of-line
// bodies exist for exactly these kinds.
template class FixedTextElement<ExactBytes, AnyEnd>;
template class FixedTextElement<CaselessBytes, AnyEnd>;
template class FixedTextElement<ExactBytes, KeywordEnd>;
template class FixedTextElement<CaselessBytes, KeywordEnd>;

std::string literal_message(std::string_view text) {
  return fill_template(kFixedTextMessage<ExactBytes, AnyEnd>, text);
}

ElementRef new_literal_element(std::string_view text) noexcept { return ElementRef::make<LiteralElement>(text); }
ElementRef new_caseless_literal_element(std::string_view text) noexcept {
  return ElementRef::make<CaselessLiteralElement>(text);
}
ElementRef new_keyword_element(std::string_view text) noexcept { return ElementRef::make<KeywordElement>(text); }
ElementRef new_caseless_keyword_element(std::string_view text) noexcept {
  return ElementRef::make<CaselessKeywordElement>(text);
}

// ---- Char -------------------------------------------------------------------------------

CharElement::CharElement(std::string_view chars) noexcept
    : char_table{}, message(SharedString::make(fill_template("Expected one of '{}'", chars))) {
  // Each byte of the text is marked on its own, so a multi-byte character marks its lead byte and
  // every continuation byte.
  for (char c : chars) char_table[static_cast<unsigned char>(c)] = 1;
}

// A matched byte >= 128 belongs to a multi-byte character, and a one-byte token would not be
// whole UTF-8 text. So a lead byte (0xC0 and above) takes its whole character as the token
// (end at the character's end, never past the text), and a continuation byte (0x80-0xBF),
// which sits inside a character, fails at pos. try_match_at keeps the one-byte rule.
Match CharElement::token_end(const char* text, uint64_t n, uint64_t pos) const noexcept {
  if (!match(text, n, pos).matched) return Match::none();
  const auto b = static_cast<unsigned char>(text[pos]);
  if (is_continuation_byte(b)) return Match::none();
  // For "é" (0xC3 0xA9) at pos, the lead byte 0xC3 gives a token of two bytes ending at pos + 2;
  // if the sequence length is 3 but only 2 bytes remain, the clamp ends the token at n.
  uint64_t width = utf8_sequence_length(b);
  if (width > n - pos) width = n - pos;
  return Match::at(pos + width);
}

ParseOutcome CharElement::parse_impl(ParseContext& ctx, uint64_t pos) const noexcept {
  return matched_text_outcome(ctx, pos, token_end(ctx.text, ctx.length, pos), message);
}
Match CharElement::parse_into(ParseContext& ctx, uint64_t pos, FlatResults& out) const noexcept {
  return matched_text_into(ctx, pos, token_end(ctx.text, ctx.length, pos), message, out);
}

ByteSet CharElement::first_bytes() const noexcept {
  ByteSet set;
  // Scans all 256 table entries, so the set holds exactly the marked bytes, continuation bytes
  // included.
  for (unsigned b = 0; b < 256; ++b) {
    if (char_table[b] != 0) set.insert(b);
  }
  return set;
}

ElementRef new_char_element(std::string_view chars) noexcept { return ElementRef::make<CharElement>(chars); }

}  // namespace vantorel
