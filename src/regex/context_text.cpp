// The text generation of the context pass: the table of texts and the algebra of pieces.
#include "regex/context_text.hpp"

#include <algorithm>

#include "regex/class.hpp"
#include "regex/repeat.hpp"

namespace vantorel::regex {

namespace {

// Beyond this a text is refused with the size limit: a text whose copies of the rest multiply
// (a pattern built to blow up).
constexpr uint64_t kMaxTextBytes = uint64_t{16} << 20;

// The polynomial hash of the table, modulo a Mersenne prime.
constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;
constexpr uint64_t kBase = 0x1F3D5B79A2C4E687u % kPrime;

uint64_t mul(uint64_t a, uint64_t b) {
  __extension__ using Wide = unsigned __int128;
  const Wide p = static_cast<Wide>(a) * b;
  uint64_t r = static_cast<uint64_t>(p & kPrime) + static_cast<uint64_t>(p >> 61);
  if (r >= kPrime) r -= kPrime;
  return r;
}

uint64_t power(uint64_t n) {
  uint64_t r = 1;
  uint64_t b = kBase;
  for (; n > 0; n >>= 1) {
    if (n & 1) r = mul(r, b);
    b = mul(b, b);
  }
  return r;
}

// The hash of x then y, from the hash of x, that of y, and the length of y.
uint64_t combine(uint64_t hx, uint64_t hy, uint64_t len_y) {
  uint64_t r = mul(hx, power(len_y)) + hy;
  if (r >= kPrime) r -= kPrime;
  return r;
}

uint64_t hash_of(std::string_view s) {
  uint64_t h = 0;
  for (unsigned char c : s) {
    h = mul(h, kBase) + c + 1;
    if (h >= kPrime) h -= kPrime;
  }
  return h;
}

}  // namespace

// ---- the table ------------------------------------------------------------------------------

TextTable::TextTable() { add(std::string_view()); }

uint32_t TextTable::add(std::string_view text) {
  const uint64_t h = hash_of(text);
  const TextPart whole = given_text(text);
  const uint32_t found = find(h, text.size(), &whole, 1);
  if (found != kNone) return found;
  char* at = room(text.size());
  std::copy(text.begin(), text.end(), at);
  return store(std::string_view(at, text.size()), h);
}

uint32_t TextTable::join(const TextPart* parts, size_t count, PassStatus& status) {
  uint64_t h = 0;
  uint64_t len = 0;
  for (size_t k = 0; k < count; ++k) {
    const uint64_t n = part_bytes(parts[k]).size();
    h = combine(h, parts[k].stored ? hashes_[parts[k].id] : hash_of(parts[k].bytes), n);
    len += n;
  }
  // A match is confirmed by comparing every byte (a fraction of the cost of a copy).
  if (!status.charge(len / 8 + 1)) return kNone;
  const uint32_t found = find(h, len, parts, count);
  if (found != kNone) return found;
  if (!status.charge(len)) return kNone;
  char* const at = room(len);
  char* out = at;
  for (size_t k = 0; k < count; ++k) {
    const std::string_view b = part_bytes(parts[k]);
    out = std::copy(b.begin(), b.end(), out);
  }
  return store(std::string_view(at, len), h);
}

uint32_t TextTable::find(uint64_t h, uint64_t len, const TextPart* parts, size_t count) const {
  auto it = first_.find(h);
  for (uint32_t id = it == first_.end() ? kNone : it->second; id != kNone; id = next_[id]) {
    const std::string_view t = texts_[id];
    if (t.size() != len) continue;
    uint64_t at = 0;
    bool equal = true;
    for (size_t k = 0; k < count && equal; ++k) {
      const std::string_view b = part_bytes(parts[k]);
      equal = t.compare(at, b.size(), b) == 0;
      at += b.size();
    }
    if (equal) return id;
  }
  return kNone;
}

// `len` bytes in the arena: the texts are kept in large blocks, allocated rarely and freed
// all at once, which is most of what the pass allocates.
char* TextTable::room(uint64_t len) {
  if (len > kBlock / 4) {
    big_.push_back(std::make_unique_for_overwrite<char[]>(len));
    return big_.back().get();
  }
  if (blocks_.empty() || used_ + len > kBlock) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  used_ += len;
  return at;
}

uint32_t TextTable::store(std::string_view t, uint64_t h) {
  const auto id = static_cast<uint32_t>(texts_.size());
  texts_.push_back(t);
  hashes_.push_back(h);
  auto [it, fresh] = first_.try_emplace(h, id);
  next_.push_back(fresh ? kNone : it->second);
  it->second = id;
  return id;
}

// ---- the pieces -----------------------------------------------------------------------------

Piece PieceAlgebra::make(std::string_view t, Prec prec, const Re2Estimate& e) {
  // Reading it for its hash, and storing it.
  if (!status_.charge(2 * t.size())) return never();
  Piece p;
  static_cast<Re2Estimate&>(p) = e;
  p.text = texts_.add(t);
  p.prec = prec;
  p.written = std::max<uint64_t>(e.written, t.size());
  return p;
}

Piece PieceAlgebra::text_piece(std::string_view t, uint64_t insts) {
  Re2Estimate e;
  e.insts = insts;
  e.joins = kJoinsStep;
  return make(t, Prec::Atom, e);
}

// Surrogates, which no text holds, are left out of the set first.
Piece PieceAlgebra::class_piece(const RangeSet& s) {
  static const RangeSet no_surrogates = RangeSet(0xD800, 0xDFFF).complement();
  const RangeSet set = s.intersect(no_surrogates);
  status_.class_work += set.size();
  return text_piece(set_class_text(set), class_insts(set.size()));
}

Piece PieceAlgebra::joined(const TextPart* parts, size_t count, Prec prec, const Re2Estimate& e) {
  const uint32_t id = texts_.join(parts, count, status_);
  if (id == TextTable::kNone) return never();
  Piece p;
  static_cast<Re2Estimate&>(p) = e;
  p.text = id;
  p.prec = prec;
  // RE2 reads every byte of the text, the separators of empty alternatives included.
  p.written = std::max<uint64_t>(e.written, texts_[id].size());
  return p;
}

bool PieceAlgebra::fits(uint64_t insts, uint64_t bytes) {
  if (insts <= kMaxProgramSize && bytes <= kMaxTextBytes) return true;
  status_.size_exceeded = true;
  return false;
}

Piece PieceAlgebra::seq(const Piece& a, const Piece& b) {
  if (a.fail || b.fail || status_.aborted()) return never();
  if (a.text == 0) return b;
  if (b.text == 0) return a;
  const Re2Estimate e = estimate_then(a, b);
  if (!fits(e.insts, text(a).size() + text(b).size())) return never();
  TextPart parts[6];
  size_t count = 0;
  for (const Piece* p : {&a, &b}) {
    if (grouped_in_concat(p->prec)) parts[count++] = given_text("(?:");
    parts[count++] = stored_text(p->text);
    if (grouped_in_concat(p->prec)) parts[count++] = given_text(")");
  }
  return joined(parts, count, Prec::Concat, e);
}

Piece PieceAlgebra::alt(const std::vector<const Piece*>& parts) {
  std::vector<const Piece*> live;
  uint64_t insts = 0;
  uint64_t bytes = 0;
  for (const Piece* p : parts) {
    if (p->fail) continue;
    live.push_back(p);
    insts = saturating_add(insts, p->insts);
    bytes += text(*p).size() + 1;
  }
  if (live.empty() || status_.aborted()) return never();
  if (live.size() == 1) return *live[0];
  if (!fits(insts, bytes)) return never();
  // Alternatives never need a group: alternation binds least.
  std::vector<TextPart> texts;
  Re2Estimate e = *live[0];
  for (size_t m = 0; m < live.size(); ++m) {
    if (m > 0) {
      texts.push_back(given_text("|"));
      e = estimate_or(e, *live[m]);
    }
    texts.push_back(stored_text(live[m]->text));
  }
  return joined(texts.data(), texts.size(), Prec::Alt, e);
}

Piece PieceAlgebra::repeat_piece(const Piece& body, uint32_t min, uint32_t max, bool unbounded, bool greedy,
                                 int64_t body_width) {
  if (!unbounded && max == 0) return {};
  if (body.fail) return min == 0 ? Piece{} : never();
  const std::string_view t = text(body);
  if (!status_.charge(t.size() + 8)) return never();
  const std::string atom = atom_text(t, body.prec);
  RepeatedText r = repeat(RepeatBody{atom, body, body_width >= 0}, min, max, unbounded, greedy, status_.meter);
  if (r.size_exceeded) {
    status_.size_exceeded = true;
    return never();
  }
  return piece_of(r.fragment);
}

}  // namespace vantorel::regex
