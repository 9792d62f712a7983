// The state model of the context pass (regex/context): the kinds of character that a
// pattern's context assertions tell apart, the states a match can be in between two
// characters, and what a node does to them: the states its matches can end in, how its
// assertions narrow a state, the kinds of the first character it consumes. The pass's
// standing (its meter, its first error, its class work), which every part of the pass
// shares, is here too. Private to the context pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "regex/analysis.hpp"
#include "regex/assertions.hpp"
#include "regex/ast.hpp"
#include "regex/budget.hpp"
#include "regex/ranges.hpp"

namespace vantorel::regex {

// How one context pass stands: what its parts (the state model, the pieces of text, the
// translator) have counted and met. Once it is aborted, every part stops and gives up.
struct PassStatus {
  explicit PassStatus(WorkMeter& work_meter) : meter(work_meter) {}

  WorkMeter& meter;
  std::optional<SyntaxError> error;  // the first error met (a class refused)
  bool size_exceeded = false;        // the size limit was met, or the meter's budget
  uint64_t class_work = 0;           // ranges read by class evaluation

  [[nodiscard]] bool aborted() const { return size_exceeded || error.has_value(); }
  // Counts `units` of work about to be done; past the budget the pass ends with the size
  // limit, and the work is not done.
  bool charge(uint64_t units) {
    if (meter.charge(units)) return true;
    size_exceeded = true;
    return false;
  }
};

// ---- kinds of character and states ----------------------------------------------------------

inline constexpr int kMaxKinds = 6;     // the edge and at most five kinds of character
inline constexpr uint8_t kAnyPrev = 7;  // the kind before is unknown, and nothing that follows reads it

struct Kinds {
  int count = 1;  // kind 0 is the edge
  std::array<CharKind, kMaxKinds> kind{};
  std::array<RangeSet, kMaxKinds> members;  // the characters of kinds 1 to count - 1
  [[nodiscard]] uint8_t all() const { return static_cast<uint8_t>((1u << count) - 1); }
};

// The kinds that the context assertions of the analysed pattern need: line feed and carriage
// return for CRLF anchors, the word characters their modes read, and the rest (CharKind).
[[nodiscard]] Kinds pattern_kinds(const Analysis& analysis);

struct State {
  uint8_t c = 0;          // the kind of the character before (0: the start of the text)
  uint8_t n = 0;          // the kinds allowed for the character after (bit 0: the end of the text)
  bool consumed = false;  // a character was consumed since the innermost repetition's iteration began
  [[nodiscard]] uint16_t key() const { return static_cast<uint16_t>(c | (n << 3) | (consumed ? 0x200u : 0u)); }
  [[nodiscard]] static State of_key(uint16_t k) {
    return State{static_cast<uint8_t>(k & 7), static_cast<uint8_t>((k >> 3) & 0x3F), (k & 0x200) != 0};
  }
  [[nodiscard]] bool same_place(State o) const { return c == o.c && n == o.n; }
};
inline bool operator==(State a, State b) { return a.key() == b.key(); }

using States = std::vector<State>;  // a small set
inline void add_state(States& s, State t) {
  for (State u : s) {
    if (u == t) return;
  }
  s.push_back(t);
}

// The assertions whose effect the state follows: the context assertions, and the text
// anchors, which hold only at the edge kind. RE2 tests the others (multi-line ^ and $ outside
// CRLF mode, ASCII \b and \B) itself, wherever they stand.
[[nodiscard]] inline bool is_followed(const Node& n, uint8_t flags) {
  return is_context_assertion(n, flags) || is_start_anchor(n, flags) || is_end_anchor(n, flags);
}

// A character node's characters, and the kinds of character among them (bits 1 and up).
struct Leaf {
  bool ready = false;
  const RangeSet* members = nullptr;  // the analysis's (null when the node was refused)
  uint8_t kinds = 0;
};

// ---- the model ------------------------------------------------------------------------------

// What the nodes of one pattern do to states, each answer worked out once.
class StateModel {
 public:
  StateModel(Analysis& analysis, Kinds kinds, PassStatus& status);
  StateModel(const StateModel&) = delete;
  StateModel& operator=(const StateModel&) = delete;

  [[nodiscard]] const Kinds& kinds() const { return kinds_; }
  [[nodiscard]] uint8_t all() const { return kinds_.all(); }

  // The states in which the node's matches can end, entered in `s` (an empty set: none).
  const States& exits(uint32_t i, State s);

  // The state after the assertion `i` (a context assertion, or a native text anchor).
  [[nodiscard]] State step(uint32_t i, State s) const;

  // The characters of the character node `i` and their kinds. A class refused on the way is
  // the pass's error (the leaf then has no kinds).
  const Leaf& leaf(uint32_t i);

  // What the node can consume first.
  struct First {
    uint8_t kinds = 0;  // the kinds the first character consumed can have
    States empty;       // the states the node ends in without consuming
  };
  // The kinds of the first character the node consumes, entered in `s`, and the states of its
  // paths that consume none (a repetition is looked at for two iterations: enough to bound
  // what it can consume first).
  First first(uint32_t i, State s);
  // The same for the items items[from...] of a sequence, one after the other.
  First first_of(const std::vector<uint32_t>& items, size_t from, State s);
  // Whether at most one path of the node can be followed by a character of the kinds `follow`.
  bool one_path(uint32_t i, uint8_t follow);

  // Per item j of the concatenation i (and j = kids.size() for none), what the items from j on
  // read of the state they are entered in: kReads, the kind before; kReadsIfRest, the kind
  // before if the rest after the concatenation reads it (the items can all be empty without
  // reading it); kConsumedIfRest, the consumed mark if the rest reads it (the items can all be
  // empty).
  enum : int8_t { kReads = 1, kReadsIfRest = 2, kConsumedIfRest = 4 };
  const std::vector<int8_t>& rest_reads(uint32_t i);

 private:
  const Node& node(uint32_t i) const { return analysis_.node(i); }
  uint8_t flags(uint32_t i) const { return analysis_.flags(i); }

  Analysis& analysis_;
  Kinds kinds_;
  PassStatus& status_;
  std::vector<Leaf> leaves_;
  std::unordered_map<uint64_t, States> exits_;
  std::unordered_map<uint32_t, std::vector<int8_t>> rest_reads_;
};

}  // namespace vantorel::regex
