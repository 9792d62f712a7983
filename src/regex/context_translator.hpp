// The translator of the context pass (regex/context): rests of the pattern as functions of
// the state they are entered in (continuations), and the translator that writes each node
// followed by its rest. Its core (the memo, sequences, alternatives, characters and the
// whole pattern) is in regex/context.cpp, its repetitions and loops in regex/context_loops.cpp.
// Private to the context pass.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "regex/analysis.hpp"
#include "regex/context.hpp"
#include "regex/context_states.hpp"
#include "regex/context_text.hpp"

namespace vantorel::regex {

// ---- continuations --------------------------------------------------------------------------

// The text of the rest of a pattern, as a function of the state it is entered in;
// computed once per state. A rest that no assertion of its reads the kind before (or the
// consumed mark) sees every state with that part set to one value.
class Cont {
 public:
  Cont(bool reads_prev, bool reads_consumed) : reads_prev_(reads_prev), reads_consumed_(reads_consumed) {}
  Cont(const Cont&) = delete;
  Cont& operator=(const Cont&) = delete;
  virtual ~Cont() = default;

  [[nodiscard]] State canonical(State s) const {
    if (!reads_prev_) s.c = kAnyPrev;
    if (!reads_consumed_) s.consumed = false;
    return s;
  }
  // The references stay valid: the memo never moves its values. A rest is asked about a
  // few states, so the keys are searched in order.
  const Piece& at(State s) {
    s = canonical(s);
    const uint16_t key = s.key();
    if (const Piece* known = find(key)) return *known;
    Piece p = compute(s);
    // A state asked for again while its text was being made has it already.
    if (const Piece* known = find(key)) return *known;
    if (count_ < kInline) {
      keys_[count_] = key;
      values_[count_] = p;
      return values_[count_++];
    }
    if (!more_) more_ = std::make_unique<std::deque<std::pair<uint16_t, Piece>>>();
    more_->emplace_back(key, p);
    return more_->back().second;
  }
  [[nodiscard]] bool reads_prev() const { return reads_prev_; }
  [[nodiscard]] bool reads_consumed() const { return reads_consumed_; }
  [[nodiscard]] virtual bool hole() const { return false; }

 protected:
  virtual Piece compute(State s) = 0;

 private:
  const Piece* find(uint16_t key) const {
    for (uint32_t m = 0; m < count_; ++m) {
      if (keys_[m] == key) return &values_[m];
    }
    if (more_) {
      for (const auto& [k, v] : *more_) {
        if (k == key) return &v;
      }
    }
    return nullptr;
  }

  bool reads_prev_;
  bool reads_consumed_;
  // The answers so far: a few in place, the rest in a deque (whose elements never move).
  static constexpr uint32_t kInline = 4;
  uint32_t count_ = 0;
  std::array<uint16_t, kInline> keys_{};
  std::array<Piece, kInline> values_{};
  std::unique_ptr<std::deque<std::pair<uint16_t, Piece>>> more_;
};

// The end of a node's own text: the empty rest.
class HoleCont final : public Cont {
 public:
  HoleCont() : Cont(false, false) {}
  [[nodiscard]] bool hole() const override { return true; }

 protected:
  Piece compute(State) override { return {}; }
};

class FuncCont final : public Cont {
 public:
  FuncCont(std::function<Piece(State)> f, bool reads_prev, bool reads_consumed)
      : Cont(reads_prev, reads_consumed), f_(std::move(f)) {}

 protected:
  Piece compute(State s) override { return f_(s); }

 private:
  std::function<Piece(State)> f_;
};

// A rest seen through a recorder: it answers as `k` does and notes each state asked for,
// with the answer, in the order asked. A computation that sees its rest only through one
// gives the same text for every rest that gives the same answers (see
// ContextTranslator::memoized).
class TracingCont final : public Cont {
 public:
  explicit TracingCont(Cont& k) : Cont(k.reads_prev(), k.reads_consumed()), k_(k) {}
  std::vector<std::pair<uint16_t, Piece>> trace;

 protected:
  Piece compute(State s) override {
    Piece p = k_.at(s);
    trace.emplace_back(s.key(), p);
    return p;
  }

 private:
  Cont& k_;
};

// ---- the translator -------------------------------------------------------------------------

// The work of one step of the pass (a node entered, a memo question, a rest made), in the
// meter's units, in which a byte of text made counts one.
inline constexpr uint64_t kStepWork = 64;

// Writes the pattern in continuation-passing style: a node's text is followed by the text
// of the rest of the pattern in each state the node can end in (see regex/context.cpp).
class ContextTranslator {
 public:
  // The translator of the analysed pattern, from the first pass's texts, telling apart the
  // characters of `kinds`; with `memoize` false every rest's text is made anew for each
  // question (the plain road).
  ContextTranslator(Analysis& analysis, const NodeTexts& node_texts, const Kinds& kinds, WorkMeter& meter,
                    bool memoize);
  ContextTranslator(const ContextTranslator&) = delete;
  ContextTranslator& operator=(const ContextTranslator&) = delete;

  // One translation of the whole pattern. The end of a match is followed by a test of the
  // character after it where an assertion still restricts it: that character (a kind still
  // allowed) is consumed, or the text's end, and capture group () after the character marks
  // the match to be shortened by it; `*tests_after` tells whether any end has such a test.
  // With `consume_all`, the ends that need no test consume any character (or the text's end)
  // all the same, so that every match that ends before the text's end has consumed one.
  ContextTranslation assemble(bool consume_all, bool* tests_after);

 private:
  const Node& node(uint32_t i) const { return analysis_.node(i); }
  uint8_t flags(uint32_t i) const { return analysis_.flags(i); }
  [[nodiscard]] bool aborted() const { return status_.aborted(); }
  uint8_t all() const { return model_.all(); }

  // A rest made of `f`, owned by the translator (so that no rest outlives what it calls).
  Cont& func(std::function<Piece(State)> f, bool reads_prev, bool reads_consumed);

  // The text of node `i` entered in state `s`, followed by the rest `k`.
  Piece emit(uint32_t i, State s, Cont& k);
  Piece emit_checked(uint32_t i, State s, Cont& k);
  Piece memoized(uint32_t i, State s, Cont& k);
  // The first pass's text of node `i` (which has one), as a piece.
  Piece first_pass(uint32_t i);
  // The node's own text in state `s` (followed by the empty rest).
  Piece direct(uint32_t i, State s);
  // The node's text followed by `k`, by the node's kind.
  Piece structural(uint32_t i, State s, Cont& k);

  Piece concat_from(uint32_t i, size_t j, State s, Cont& k);
  Cont& rest(uint32_t i, size_t j, Cont& k);
  std::pair<bool, bool> rest_reads(uint32_t i, size_t j, const Cont& k);  // reads the kind before, the mark
  State rest_canonical(uint32_t i, size_t j, const Cont& k, State t);
  Piece alternation(uint32_t i, State s, Cont& k);

  // One character of the kinds `mask` (bit 0, the end, excluded), and of the set `within`.
  Piece kinds_piece(uint8_t mask, const RangeSet* within = nullptr);
  std::string kinds_text(uint8_t mask) { return std::string(text_.text(kinds_piece(mask))); }
  Piece leaf(uint32_t i, State s, Cont& k);
  Piece leaf_text(uint32_t i, uint8_t mask);

  // Repetitions and loops (regex/context_loops.cpp).
  Piece repetition(uint32_t i, State s, Cont& k);
  Piece unroll(uint32_t x, State s, Cont& k, uint32_t min, uint32_t max, bool unbounded, bool greedy);
  Piece loop(uint32_t x, State s, Cont& k, bool plus, bool greedy);
  std::vector<Piece> solve(uint32_t x, const States& heads, bool greedy, const std::function<State(State)>& head_of,
                           Cont& stops);
  bool keeps_order(uint32_t x, State u, const std::function<State(State)>& head_of);
  std::optional<State> single_head(uint32_t x, State s0, bool count_empty, const Cont& k);
  bool body_is_uniform(uint32_t x, State s);

  Analysis& analysis_;
  const NodeTexts& node_texts_;
  PassStatus status_;
  StateModel model_;
  PieceAlgebra text_;
  bool memoize_;
  bool exact_ = true;  // the dialect's preference between matches is kept everywhere so far
  std::vector<std::map<uint8_t, Piece>> leaf_texts_;  // per character node: its text by kinds
  std::unordered_map<uint64_t, Piece> direct_;
  std::map<std::tuple<uint32_t, size_t, const Cont*>, Cont*> rests_;
  std::vector<std::unique_ptr<Cont>> conts_;
  HoleCont hole_;
  int depth_ = 0;
  std::unordered_map<uint32_t, Piece> first_pass_;
  // The memo of emit (see memoized): its nodes, the root per node of the tree, entry state
  // and kind of rest, and the edges by answer.
  struct MemoNode {
    bool done = false;   // a computation ended here, with `result`
    bool asked = false;  // the computations through here asked the rest about `ask` next
    uint16_t ask = 0;
    Piece result;
  };
  struct MemoEdge {
    uint32_t node;
    Piece answer;
    bool operator==(const MemoEdge& o) const { return node == o.node && identical(answer, o.answer); }
  };
  struct MemoEdgeHash {
    size_t operator()(const MemoEdge& e) const {
      uint64_t h = (uint64_t{e.node} << 32) ^ e.answer.text ^ (uint64_t{e.answer.fail} << 31);
      h = h * 0x9E3779B97F4A7C15u ^
          (e.answer.insts + (uint64_t{e.answer.product} << 40) + (static_cast<uint64_t>(e.answer.prec) << 56));
      return static_cast<size_t>(h * 0xBF58476D1CE4E5B9u ^ (h >> 29));
    }
  };
  std::vector<MemoNode> memo_;
  std::unordered_map<uint64_t, uint32_t> memo_roots_;
  std::unordered_map<MemoEdge, uint32_t, MemoEdgeHash> memo_edges_;
};

}  // namespace vantorel::regex
