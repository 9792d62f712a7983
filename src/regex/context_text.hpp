// The text generation of the context pass (regex/context): RE2 texts kept once each in a
// table and named by number, so that pieces are compared and copied in constant time and a
// memo can key on what a rest answers; and the algebra of pieces (sequence, alternatives,
// repetition) that writes them, with the size of every text checked before it is made.
// Private to the context pass.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "regex/context_states.hpp"
#include "regex/ranges.hpp"
#include "regex/re2_text.hpp"

namespace vantorel::regex {

// A part of a text to be made: a stored text (by number), or bytes given as they are.
struct TextPart {
  uint32_t id = 0;
  std::string_view bytes;
  bool stored = true;
};
[[nodiscard]] inline TextPart stored_text(uint32_t id) { return TextPart{id, {}, true}; }
[[nodiscard]] inline TextPart given_text(std::string_view bytes) { return TextPart{0, bytes, false}; }

// The texts the pass makes, each kept once and named by its number. Number 0 is the empty
// text. A text made by joining texts gets its hash from theirs (a polynomial hash, so the
// hash of a join is a function of its parts' hashes and lengths), and a text that is there
// already is found by comparing it part by part with the stored one, without being built:
// most texts the pass makes are made more than once. Equal hashes are always confirmed byte
// by byte. The texts live as long as the table (one translation).
class TextTable {
 public:
  TextTable();
  TextTable(const TextTable&) = delete;
  TextTable& operator=(const TextTable&) = delete;

  [[nodiscard]] std::string_view operator[](uint32_t id) const { return texts_[id]; }

  // The number of `text`, stored on its first appearance.
  uint32_t add(std::string_view text);

  // The number of the concatenation of `parts`, stored on its first appearance. Charges
  // `status` before bytes are compared or copied (a comparison counts an eighth of its
  // bytes); when the charge is refused, nothing more is done and the result is kNone.
  uint32_t join(const TextPart* parts, size_t count, PassStatus& status);

  static constexpr uint32_t kNone = UINT32_MAX;

 private:
  std::string_view part_bytes(const TextPart& p) const { return p.stored ? texts_[p.id] : p.bytes; }
  uint32_t find(uint64_t h, uint64_t len, const TextPart* parts, size_t count) const;
  char* room(uint64_t len);
  uint32_t store(std::string_view t, uint64_t h);

  static constexpr uint64_t kBlock = uint64_t{1} << 16;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> big_;  // texts of more than a quarter of a block
  uint64_t used_ = 0;                         // bytes used in the last block
  std::vector<std::string_view> texts_;
  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> next_;                    // the text stored before it with the same hash, or kNone
  std::unordered_map<uint64_t, uint32_t> first_;  // the last text stored with each hash
};

// RE2 text (a number in the pass's table) with its precedence and estimate, or the knowledge
// that nothing matches. A piece's `written` is at least the length of its text.
struct Piece : Re2Estimate {
  bool fail = false;
  Prec prec = Prec::Atom;
  uint32_t text = 0;
};

[[nodiscard]] inline Piece never() {
  Piece p;
  p.fail = true;
  return p;
}

// Whether two pieces match alike: the same text, or both nothing.
[[nodiscard]] inline bool same(const Piece& a, const Piece& b) {
  return a.fail == b.fail && (a.fail || a.text == b.text);
}

// Whether two pieces are one value in every field (a memo's answers must be).
[[nodiscard]] inline bool identical(const Piece& a, const Piece& b) {
  return a.fail == b.fail && a.text == b.text && a.prec == b.prec && a.product == b.product && a.insts == b.insts &&
         a.joins == b.joins && a.written == b.written;
}

// The pieces of one pass: each made in the pass's table, its work charged on the pass's
// meter first. The estimate of every text is checked before the text is made: a text past
// the size limit is never built (the pass then ends with the size limit). Once the pass is
// aborted, every operation gives never().
class PieceAlgebra {
 public:
  explicit PieceAlgebra(PassStatus& status) : status_(status) {}

  [[nodiscard]] std::string_view text(const Piece& p) const { return texts_[p.text]; }

  // A piece of the text `t` with the estimate `e` (its written count at least t's length).
  Piece make(std::string_view t, Prec prec, const Re2Estimate& e);
  // A class, an assertion or an anchor: one step RE2 takes, of `insts` instructions.
  Piece text_piece(std::string_view t, uint64_t insts);
  // The piece of a text made elsewhere (the first pass's, or a repetition's).
  Piece piece_of(const Fragment& f) { return make(f.text, f.prec, f); }
  // One character of the set `s` (regex/class's spelling).
  Piece class_piece(const RangeSet& s);

  // A piece of the concatenation of `parts`, of precedence `prec`, with the estimate `e`.
  Piece joined(std::initializer_list<TextPart> parts, Prec prec, const Re2Estimate& e) {
    return joined(parts.begin(), parts.size(), prec, e);
  }
  Piece joined(const TextPart* parts, size_t count, Prec prec, const Re2Estimate& e);

  // a then b.
  Piece seq(const Piece& a, const Piece& b);
  // The alternatives in order, leaving out those that never match. The alternatives this
  // pass makes are mostly copies followed by different rests, which RE2 keeps apart: their
  // instructions add up.
  Piece alt(const std::vector<const Piece*>& parts);
  // The alternatives of a repetition in the order of its greed.
  Piece ordered(const Piece& more, const Piece& stop, bool greedy) {
    return greedy ? alt({&more, &stop}) : alt({&stop, &more});
  }
  // body{min,max} (body{min,} when `unbounded`), lazy unless `greedy`, through regex/repeat;
  // `body_width` is the body's width (-1 when its matches differ in length).
  Piece repeat_piece(const Piece& body, uint32_t min, uint32_t max, bool unbounded, bool greedy, int64_t body_width);

  // The instructions of a class of `ranges` ranges: RE2 shares none between copies of a
  // class (four \w cost four times one), so a text full of split classes costs the sum of
  // theirs, and RE2 compiles a Unicode class to about 7/4 instructions per range (\w: 770
  // ranges, 1397 instructions).
  [[nodiscard]] static uint64_t class_insts(uint64_t ranges) { return ranges * 7 / 4 > 1 ? ranges * 7 / 4 : 1; }

 private:
  // Whether a text of `insts` instructions and `bytes` bytes may be made; past the limits
  // the pass ends with the size limit.
  bool fits(uint64_t insts, uint64_t bytes);

  PassStatus& status_;
  TextTable texts_;
};

}  // namespace vantorel::regex
