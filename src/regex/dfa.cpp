// The byte DFA: a priority NFA over bytes built from the parsed pattern, then the subset
// construction that RE2's own DFA performs for leftmost-first matching: a state is the
// ordered list of the NFA threads still alive, highest priority first, cut after the first
// thread that has matched (the threads behind it can only give matches of lower priority).
// A run remembers the last position at which the state held a match; the threads ahead of
// that match are the only ones that can give a better one, so the last match seen before
// the state dies is the leftmost-first match.
//
// What keeps the construction cheap for large Unicode classes: each character set is one
// small deterministic automaton over its UTF-8 bytes (a trie of byte ranges in which equal
// branches are one instruction), so a thread inside a character is one instruction and a
// state holds a few threads; the 256 byte values are compressed into classes of bytes that
// no instruction tells apart; and a row is filled range by range from its threads' edges,
// the list reached by one thread's edge being worked out once per target instruction.
#include "regex/dfa.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <span>
#include <utility>

#include "base/byte_set.hpp"
#include "base/fatal.hpp"
#include "base/utf8.hpp"
#include "regex/ranges.hpp"

namespace vantorel::regex {

namespace {

// The budget of one construction. Every quantity below is counted as it grows, and the
// construction stops as soon as one passes its bound: the DFA is then not built and RE2
// alone answers, with the same results. Together they hold a construction to a few
// milliseconds and a few megabytes at most; the finished automaton is at most
// kMaxCells * 4 bytes of table (256 KiB).
constexpr uint32_t kMaxInsts = 4096;                   // NFA instructions
constexpr uint32_t kMaxEdges = uint32_t{1} << 16;      // byte-range edges of all Switch instructions
constexpr uint32_t kMaxSequences = uint32_t{1} << 14;  // UTF-8 sequences of all character sets
constexpr uint64_t kMaxCells = uint64_t{1} << 16;      // states x byte classes: the table's entries
constexpr uint64_t kMaxWork = uint64_t{1} << 20;       // nodes visited; closure steps, thread lists and row entries

// One step of a Switch: the bytes lo..hi lead to the instruction `out`.
struct Edge {
  uint8_t lo = 0;
  uint8_t hi = 0;
  uint32_t out = 0;
  friend bool operator==(const Edge&, const Edge&) = default;
};

struct Inst {
  enum Op : uint8_t {
    Switch,  // reads one byte: the edges of switch `out` (disjoint, in order) say where to go; no edge, no thread
    Split,   // goes to `out` (preferred) and to `out1` without reading
    Match,
  };
  Op op = Match;
  uint32_t out = 0;
  uint32_t out1 = 0;
};

uint64_t key_of(const Edge& e) { return uint64_t{e.lo} | uint64_t{e.hi} << 8 | uint64_t{e.out} << 16; }
uint64_t key_of(uint32_t v) { return v; }

// Slices of values, each kept once: interning a slice equal to an earlier one gives that
// one's id; any other is copied into the pool under the next id (0, 1, ...). An open
// addressing table of ids, kept at most half full.
template <class T>
class Interner {
 public:
  // The id of `items`, and whether it was added now.
  std::pair<uint32_t, bool> intern(std::span<const T> items) {
    if (2 * (size_t{count()} + 1) > slots_.size()) grow();
    const uint64_t h = hash(items);
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask) {
      const uint32_t id = slots_[i] - 1;
      if (hashes_[id] == h && std::ranges::equal(slice(id), items)) return {id, false};
    }
    const uint32_t id = count();
    slots_[i] = id + 1;
    hashes_.push_back(h);
    pool_.insert(pool_.end(), items.begin(), items.end());
    ends_.push_back(static_cast<uint32_t>(pool_.size()));
    return {id, true};
  }

  [[nodiscard]] std::span<const T> slice(uint32_t id) const {
    return {pool_.data() + ends_[id], pool_.data() + ends_[id + 1]};
  }
  [[nodiscard]] uint32_t count() const { return static_cast<uint32_t>(hashes_.size()); }
  // The values held by all slices together.
  [[nodiscard]] size_t pool_size() const { return pool_.size(); }
  [[nodiscard]] const std::vector<T>& pool() const { return pool_; }

 private:
  static uint64_t hash(std::span<const T> items) {
    uint64_t h = 0x9E3779B97F4A7C15u ^ items.size();
    for (const T& x : items) h = (h ^ key_of(x)) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    return h ^ (h >> 29);
  }

  void grow() {
    slots_.assign(std::max<size_t>(16, slots_.size() * 2), 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t id = 0; id < count(); ++id) {
      size_t i = hashes_[id] & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = id + 1;
    }
  }

  std::vector<T> pool_;
  std::vector<uint32_t> ends_{0};  // slice id: pool_[ends_[id], ends_[id + 1])
  std::vector<uint64_t> hashes_;   // per id
  std::vector<uint32_t> slots_;    // id + 1, or 0 for a free slot
};

// One UTF-8 byte sequence of a range of code points: byte k lies in [lo[k], hi[k]].
struct Sequence {
  uint32_t length = 0;
  uint8_t lo[4] = {};
  uint8_t hi[4] = {};
};

// Appends the byte sequences of the code points [lo, hi] (lo >= 0x80), in increasing order:
// the range is split until each part has one length and, at every byte, either a single
// value or the whole span of continuation values below the bytes before it, so each part
// is one sequence of byte ranges. Each sequence takes one of `allowance`; false when none
// is left.
//
// Two facts the trie below relies on follow from the splitting: a byte whose range holds
// more than one value is followed only by full continuation ranges, so the sequence covers
// whole blocks; and of two sequences of disjoint code points that agree on their first k
// bytes (then single values), the ranges at byte k are equal or disjoint, in order.
bool utf8_sequences(uint32_t lo, uint32_t hi, std::vector<Sequence>& out, uint32_t& allowance) {
  // The parts still to split, the lower on top. The lower part of each split is taken
  // first, so few wait at any time (four at most).
  std::array<std::pair<uint32_t, uint32_t>, 16> stack;
  size_t top = 0;
  auto push = [&](uint32_t s, uint32_t e) {
    VANTOREL_CHECK(top < stack.size(), "UTF-8 range split too deep");
    stack[top++] = {s, e};
  };
  push(lo, hi);
  while (top > 0) {
    auto [s, e] = stack[--top];
    if (s > e) continue;
    bool split = false;
    for (uint32_t max : {0x7Fu, 0x7FFu, 0xFFFFu}) {
      if (s <= max && max < e) {
        push(max + 1, e);
        push(s, max);
        split = true;
        break;
      }
    }
    if (split) continue;
    const uint32_t n = utf8_encoded_length(s);
    for (uint32_t i = 1; i < n && !split; ++i) {
      const uint32_t m = (1u << (6 * i)) - 1;
      if ((s & ~m) == (e & ~m)) continue;
      if ((s & m) != 0) {
        push((s | m) + 1, e);
        push(s, s | m);
        split = true;
      } else if ((e & m) != m) {
        push(e & ~m, e);
        push(s, (e & ~m) - 1);
        split = true;
      }
    }
    if (split) continue;
    if (allowance == 0) return false;
    --allowance;
    Sequence seq;
    seq.length = n;
    encode_utf8(s, seq.lo);
    encode_utf8(e, seq.hi);
    out.push_back(seq);
  }
  return true;
}

// A character set as the UTF-8 byte sequences of its members: the ranges of its ASCII
// members, then the sequences of the others, in increasing order.
struct Spelling {
  std::vector<std::pair<uint8_t, uint8_t>> ascii;
  std::vector<Sequence> multibyte;
};

// The NFA of a pattern, built back to front: each node is built with the instruction that
// follows it, so a repetition's copies are plain copies. The flags, the widths and the
// characters of the nodes are the analysis's, as the translation reads them.
class NfaBuilder {
 public:
  explicit NfaBuilder(Analysis& analysis) : analysis_(analysis), spellings_(analysis.ast().nodes.size()) {}

  bool ok = true;
  std::vector<Inst> insts;
  Interner<Edge> switches;  // the edges of each Switch instruction, by switch id

  // The start of the NFA of the pattern, followed by a match. An assertion anywhere refuses
  // the pattern, before any instruction is built.
  uint32_t run() {
    const uint32_t root = analysis_.ast().root;
    if (analysis_.has_assertion(root)) ok = false;
    insts.push_back({Inst::Match, 0, 0});
    return ok ? build(root, 0) : 0;
  }

 private:
  static constexpr uint32_t kOpen = ~uint32_t{0};  // an edge whose target is not built yet

  const Node& node(uint32_t i) const { return analysis_.node(i); }

  uint32_t emit(Inst inst) {
    if (insts.size() >= kMaxInsts) {
      ok = false;
      return 0;
    }
    insts.push_back(inst);
    return static_cast<uint32_t>(insts.size() - 1);
  }
  uint32_t split(uint32_t preferred, uint32_t other) { return emit({Inst::Split, preferred, other}); }

  // The Switch instruction of `edges` (in order, disjoint), adjacent ranges with one target
  // joined; an equal Switch built before is shared, as it behaves alike.
  uint32_t switch_of(std::span<const Edge> edges) {
    merged_.clear();
    for (const Edge& e : edges) {
      if (!merged_.empty() && merged_.back().out == e.out && merged_.back().hi + 1 == e.lo) {
        merged_.back().hi = e.hi;
      } else {
        merged_.push_back(e);
      }
    }
    const auto [id, added] = switches.intern(merged_);
    if (added) {
      switch_inst_.push_back(emit({Inst::Switch, id, 0}));
      if (switches.pool_size() > kMaxEdges) ok = false;
    }
    return switch_inst_[id];
  }

  // The spelling of a character node, worked out once for all its copies; null when the
  // node is refused or its sequences pass the budget.
  const Spelling* spelling(uint32_t i) {
    if (spellings_[i]) return &*spellings_[i];
    // The characters as the translation spells them (a refused node is the translation's
    // error, and this automaton is built only for what it accepts).
    uint64_t work = 0;
    const CharacterSet& set = analysis_.characters(i, work);
    if (!set.ok) return nullptr;
    Spelling s;
    for (const CodePointRange& r : set.members.ranges()) {
      if (r.lo < 0x80) s.ascii.emplace_back(r.lo, std::min<uint32_t>(r.hi, 0x7F));
      if (r.hi >= 0x80 && !utf8_sequences(std::max<uint32_t>(r.lo, 0x80), r.hi, s.multibyte, sequences_left_)) {
        return nullptr;
      }
    }
    spellings_[i] = std::move(s);
    return &*spellings_[i];
  }

  // One character of `s`, then `next`: the trie of its sequences with equal branches
  // shared, built in one pass over the sequences in order (each is a word of byte ranges).
  // open_[k] holds the edges of the node at byte k on the path of the last sequence; a new
  // sequence keeps the nodes of the bytes it shares with that path, and every node below
  // is finished (made a Switch) before the new one adds its edges.
  uint32_t character(const Spelling& s, uint32_t next) {
    for (std::vector<Edge>& level : open_) level.clear();
    for (const auto& [lo, hi] : s.ascii) open_[0].push_back({lo, hi, next});
    uint32_t depth = 0;  // the open levels below the root
    for (const Sequence& q : s.multibyte) {
      uint32_t d = 0;
      while (d < depth && d + 1 < q.length && open_[d].back().lo == q.lo[d] && open_[d].back().hi == q.hi[d]) ++d;
      close_levels(d, depth);
      for (uint32_t k = d; k < q.length; ++k) {
        VANTOREL_CHECK(open_[k].empty() || open_[k].back().hi < q.lo[k], "UTF-8 sequences out of order");
        open_[k].push_back({q.lo[k], q.hi[k], k + 1 == q.length ? next : kOpen});
      }
      depth = q.length - 1;
      if (!ok) return 0;
    }
    close_levels(0, depth);
    return switch_of(open_[0]);
  }

  // Finishes the open nodes at levels depth..above+1, each becoming the target of the last
  // edge of the level above it.
  void close_levels(uint32_t above, uint32_t depth) {
    for (uint32_t j = depth; j > above; --j) {
      open_[j - 1].back().out = switch_of(open_[j]);
      open_[j].clear();
    }
  }

  uint32_t build(uint32_t i, uint32_t next) {
    // Each visit counts: copies of parts that emit nothing (an empty group repeated inside
    // a repetition) add no instruction, but they are work.
    if (!ok || ++visits_ > kMaxWork) {
      ok = false;
      return 0;
    }
    const Node& n = node(i);
    switch (n.kind) {
      case NodeKind::Empty:
      case NodeKind::Flags: return next;
      case NodeKind::Group: return build(n.kids[0], next);
      case NodeKind::Concat:
        for (size_t k = n.kids.size(); k-- > 0;) next = build(n.kids[k], next);
        return next;
      case NodeKind::Alternation: {
        std::vector<uint32_t> starts;
        for (uint32_t k : n.kids) starts.push_back(build(k, next));
        if (!ok) return 0;
        uint32_t start = starts.back();
        for (size_t k = starts.size() - 1; k-- > 0;) start = split(starts[k], start);
        return start;
      }
      case NodeKind::Repetition: return repetition(n, next);
      case NodeKind::Literal:
      case NodeKind::Dot:
      case NodeKind::Perl:
      case NodeKind::Unicode:
      case NodeKind::Bracketed: {
        const Spelling* s = spelling(i);
        if (s == nullptr) {
          ok = false;
          return 0;
        }
        return character(*s, next);
      }
      default:  // assertions: RE2 alone
        ok = false;
        return 0;
    }
  }

  // x{min,max}: min copies, then the optional copies nested as (x(x(x)?)?)?; x{min,}: min - 1
  // copies and x+ (or x*). The order of preference is RE2's. A loop over a part that can
  // match the empty text is left to RE2, which orders its iterations in its own way.
  uint32_t repetition(const Node& n, uint32_t next) {
    const uint32_t body = n.kids[0];
    const bool greedy = n.greedy != ((analysis_.flags(body) & kFlagU) != 0);
    if (!n.unbounded && n.max == 0) return next;
    if (n.unbounded) {
      if (analysis_.nullable(body)) {
        ok = false;
        return 0;
      }
      // The loop: a split that either runs the body again or leaves.
      const uint32_t loop = split(0, 0);
      const uint32_t start = build(body, loop);
      if (!ok) return 0;
      insts[loop].out = greedy ? start : next;
      insts[loop].out1 = greedy ? next : start;
      uint32_t at = n.min == 0 ? loop : start;
      for (uint32_t k = 1; k < n.min && ok; ++k) at = build(body, at);
      return at;
    }
    uint32_t at = next;
    for (uint32_t k = n.min; k < n.max && ok; ++k) {
      const uint32_t copy = build(body, at);
      at = greedy ? split(copy, next) : split(next, copy);
    }
    for (uint32_t k = 0; k < n.min && ok; ++k) at = build(body, at);
    return at;
  }

  Analysis& analysis_;
  std::vector<std::optional<Spelling>> spellings_;  // per node, once asked for
  uint64_t visits_ = 0;                             // calls of build
  uint32_t sequences_left_ = kMaxSequences;
  std::vector<uint32_t> switch_inst_;      // switch id -> its instruction
  std::array<std::vector<Edge>, 4> open_;  // character: the open trie nodes, by byte
  std::vector<Edge> merged_;               // switch_of: the joined edges
};

}  // namespace

// The subset construction over the NFA, bounded by the budget above.
class DfaBuilder {
 public:
  DfaBuilder(const std::vector<Inst>& insts, const Interner<Edge>& switches)
      : insts_(insts), switches_(switches), seen_(insts.size(), 0), reached_(insts.size(), kUnknown) {}

  std::unique_ptr<ByteDfa> run(uint32_t start) {
    std::unique_ptr<ByteDfa> dfa(new ByteDfa());
    byte_classes(*dfa);
    k_ = dfa->classes_;
    (void)lists_.intern({});  // the dead state, 0: no thread
    // A state is mostly one thread at one instruction, so the table rarely passes one row per
    // instruction; reserving that much spares the copies of a growing table.
    cells_.reserve(std::min<uint64_t>(kMaxCells, uint64_t{k_} * (insts_.size() + 2)));
    cells_.assign(k_, 0);  // the dead state's row: dead on every class
    dfa->start_ = state_after(start);
    for (uint32_t s = 1; s < lists_.count() && ok_; ++s) fill_row(s);
    if (!ok_) return nullptr;
    first_bytes(*dfa);
    finish_table(*dfa);
    return dfa;
  }

 private:
  static constexpr uint32_t kUnknown = ~uint32_t{0};

  std::span<const Edge> edges(uint32_t pc) const { return switches_.slice(insts_[pc].out); }

  // Bytes that no edge tells apart share a class: the classes are the runs between the
  // edges' bounds, and an edge covers whole classes.
  void byte_classes(ByteDfa& dfa) {
    std::array<bool, 257> cut{};
    for (const Edge& e : switches_.pool()) {
      cut[e.lo] = true;
      cut[e.hi + 1] = true;
    }
    uint32_t c = 0;
    for (unsigned b = 0; b < 256; ++b) {
      if (b > 0 && cut[b]) ++c;
      if (b == 0 || cut[b]) class_first_[c] = static_cast<uint8_t>(b);
      byte_class_[b] = static_cast<uint8_t>(c);
    }
    std::copy(byte_class_.begin(), byte_class_.end(), dfa.byte_class_);
    dfa.classes_ = c + 1;
  }

  // Makes cells_ the walk's table: classes on which every state goes to the same state
  // become one, so the table keeps one column for them (the classes from the edges' bounds
  // are runs of bytes, and runs apart, such as the bytes no instruction reads, often behave
  // alike); each target state becomes its row, with the accepting bit. Each merged class
  // takes the number of its first run, in order, so the table shrinks in place in one pass.
  void finish_table(ByteDfa& dfa) {
    const size_t states = lists_.count();
    dfa.accepting_.resize(states, 0);
    for (uint32_t s = 1; s < states; ++s) {
      const std::span<const uint32_t> list = lists_.slice(s);
      dfa.accepting_[s] = !list.empty() && insts_[list.back()].op == Inst::Match;
    }
    std::array<uint64_t, 256> hashes{};
    for (size_t s = 0; s < states; ++s) {
      // A rotation and an exclusive or per entry: cheap, and every collision is checked.
      for (uint32_t c = 0; c < k_; ++c) hashes[c] = std::rotl(hashes[c], 11) ^ cells_[s * k_ + c];
    }
    auto same = [&](uint32_t a, uint32_t b) {
      if (hashes[a] != hashes[b]) return false;
      for (size_t s = 0; s < states; ++s) {
        if (cells_[s * k_ + a] != cells_[s * k_ + b]) return false;
      }
      return true;
    };
    std::array<uint8_t, 256> merged{};  // class -> merged class
    std::array<uint32_t, 256> first{};  // merged class -> its first class
    uint32_t count = 0;
    for (uint32_t c = 0; c < k_; ++c) {
      uint32_t to = count;
      for (uint32_t d = 0; d < count && to == count; ++d) {
        if (same(first[d], c)) to = d;
      }
      if (to == count) first[count++] = c;
      merged[c] = static_cast<uint8_t>(to);
    }
    for (uint8_t& c : dfa.byte_class_) c = merged[c];
    dfa.classes_ = count;
    std::vector<uint32_t> step_of(states);  // state -> the entry that leads to it
    for (uint32_t s = 0; s < states; ++s) step_of[s] = s * count | (dfa.accepting_[s] != 0 ? ByteDfa::kAcceptBit : 0);
    // Every entry is read at or after the place it is written to, as first[c] >= c.
    for (size_t s = 0; s < states; ++s) {
      for (uint32_t c = 0; c < count; ++c) cells_[s * count + c] = step_of[cells_[s * k_ + first[c]]];
    }
    cells_.resize(states * count);
    if (cells_.capacity() > 2 * cells_.size()) cells_.shrink_to_fit();
    dfa.step_ = std::move(cells_);
  }

  // Fills the row of state s: for each class, the state of the threads that read a byte of
  // it. A state of one reading thread takes its targets edge by edge; a state of several
  // gathers, class by class, the targets of its threads in their order.
  void fill_row(uint32_t s) {
    const size_t base = size_t{s} * k_;
    cells_.resize(base + k_, 0);
    if (!spend(k_)) return;
    threads_.clear();
    for (uint32_t pc : lists_.slice(s)) {
      if (insts_[pc].op == Inst::Switch) threads_.push_back(pc);
    }
    if (threads_.empty()) return;  // only a match: dead after any byte
    if (threads_.size() == 1) {
      for (const Edge& e : edges(threads_[0])) {
        const uint32_t to = state_after(e.out);
        if (!ok_) return;
        std::fill(cells_.begin() + static_cast<ptrdiff_t>(base + byte_class_[e.lo]),
                  cells_.begin() + static_cast<ptrdiff_t>(base + byte_class_[e.hi] + 1), to);
      }
      return;
    }
    if (!spend(uint64_t{k_} * threads_.size())) return;
    cursors_.assign(threads_.size(), 0);
    previous_.clear();
    uint32_t previous_to = 0;
    for (uint32_t c = 0; c < k_ && ok_; ++c) {
      const uint8_t b = class_first_[c];
      targets_.clear();
      for (size_t t = 0; t < threads_.size(); ++t) {
        const std::span<const Edge> es = edges(threads_[t]);
        uint32_t& i = cursors_[t];
        while (i < es.size() && es[i].hi < b) ++i;
        if (i < es.size() && es[i].lo <= b) targets_.push_back(es[i].out);
      }
      uint32_t to = previous_to;
      if (c == 0 || targets_ != previous_) {
        to = targets_.empty() ? 0 : targets_.size() == 1 ? state_after(targets_[0]) : state_after_all(targets_);
      }
      cells_[base + c] = to;
      previous_.swap(targets_);
      previous_to = to;
    }
  }

  // The state of the threads that `pc` leads to without reading a byte; worked out once
  // per instruction.
  uint32_t state_after(uint32_t pc) {
    if (reached_[pc] == kUnknown) {
      const uint32_t pcs[1] = {pc};
      const uint32_t s = state_after_all(pcs);
      if (!ok_) return 0;
      reached_[pc] = s;
    }
    return reached_[pc];
  }

  // The state of the threads that the instructions `pcs` lead to, in order, cut after the
  // first match.
  uint32_t state_after_all(std::span<const uint32_t> pcs) {
    ++epoch_;
    list_.clear();
    for (uint32_t pc : pcs) {
      if (closure(pc)) break;
    }
    if (!ok_) return 0;
    const auto [id, added] = lists_.intern(list_);
    if (added && (id >= ByteDfa::kMaxStates || (uint64_t{id} + 1) * k_ > kMaxCells || !spend(list_.size()))) {
      ok_ = false;
      return 0;
    }
    return id;
  }

  // Appends to list_ the threads that `pc` leads to without reading a byte, in order of
  // priority; true once a match has been appended.
  bool closure(uint32_t pc) {
    stack_.assign(1, pc);
    while (!stack_.empty()) {
      const uint32_t at = stack_.back();
      stack_.pop_back();
      if (seen_[at] == epoch_) continue;
      seen_[at] = epoch_;
      if (!spend(1)) return true;
      const Inst& in = insts_[at];
      switch (in.op) {
        case Inst::Split:
          stack_.push_back(in.out1);
          stack_.push_back(in.out);
          break;
        case Inst::Switch:
          if (!edges(at).empty()) list_.push_back(at);  // a switch with no edge never reads a byte
          break;
        case Inst::Match: list_.push_back(at); return true;
      }
    }
    return false;
  }

  // Counts `units` of work; false (and the construction given up) past the budget.
  bool spend(uint64_t units) {
    work_ += units;
    if (work_ > kMaxWork) ok_ = false;
    return ok_;
  }

  // The bytes that leave the start state alive, with the finder that looks for them.
  void first_bytes(ByteDfa& dfa) const {
    ByteSet set;
    for (unsigned b = 0; b < 256; ++b) {
      if (cells_[size_t{dfa.start_} * k_ + dfa.byte_class_[b]] != ByteDfa::kDead) set.insert(b);
    }
    dfa.first_bytes_ = ByteFinder(set);
  }

  const std::vector<Inst>& insts_;
  const Interner<Edge>& switches_;
  std::vector<uint32_t> seen_;  // the epoch in which an instruction was last reached
  uint32_t epoch_ = 0;
  std::vector<uint32_t> reached_;  // instruction -> state_after, or kUnknown
  std::vector<uint32_t> stack_;
  std::vector<uint32_t> list_;  // the list being gathered
  uint64_t work_ = 0;
  bool ok_ = true;
  uint32_t k_ = 1;                          // byte classes
  std::array<uint8_t, 256> byte_class_{};   // byte -> its class
  std::array<uint8_t, 256> class_first_{};  // class -> its first byte
  Interner<uint32_t> lists_;                // state -> its threads
  std::vector<uint32_t> cells_;             // state * k_ + class -> state
  std::vector<uint32_t> threads_;           // fill_row: the reading threads of the state
  std::vector<uint32_t> cursors_;           // fill_row: per thread, its first edge not below the class
  std::vector<uint32_t> targets_;           // fill_row: the targets for the class
  std::vector<uint32_t> previous_;          // fill_row: those of the class before
};

std::unique_ptr<const ByteDfa> ByteDfa::build(Analysis& analysis) {
  NfaBuilder nfa(analysis);
  const uint32_t start = nfa.run();
  if (!nfa.ok) return nullptr;
  return DfaBuilder(nfa.insts, nfa.switches).run(start);
}

}  // namespace vantorel::regex
