// The context pass. A state says what is known at a point of a match: the kind of the
// character before it (or the start of the text) and the kinds still allowed for the
// character after it (or the end of the text), which an assertion narrows. The pattern is
// translated in continuation-passing style: a node's text is followed by the text of the
// rest of the pattern in each state the node can end in. Where every such state leads to
// the same text, the node keeps one text followed by it; where they differ, the rest is
// carried into the node's alternatives, and a character class is split into the kinds of
// character that lead to different rests. Carrying a rest into alternatives keeps the
// order of preference (it is (a|b)c = ac|bc), so the result keeps the dialect's leftmost-
// first matches. Repetitions whose iterations end in different states are solved as a
// small system of equations (regex/context_loops.cpp). This file holds the translator's
// core: the memo, sequences, alternatives, characters and the whole pattern.
#include "regex/context.hpp"

#include <algorithm>
#include <string_view>

#include "base/fatal.hpp"
#include "regex/class.hpp"
#include "regex/context_translator.hpp"

namespace vantorel::regex {

namespace {

// Beyond this depth of nested emits the translation is refused with the size limit: a
// pattern nested too deeply to translate on the stack.
constexpr int kMaxDepth = 1000;

// The kinds of `mask` (bits 1 to count - 1) grouped by the text `text(kind)` each leads to,
// in the order of their first kind; a kind whose text never matches is left out.
template <class Text>
std::vector<std::pair<uint8_t, const Piece*>> group_kinds(int count, uint8_t mask, Text text) {
  std::vector<std::pair<uint8_t, const Piece*>> groups;
  for (int q = 1; q < count; ++q) {
    if (!(mask & (1u << q))) continue;
    const Piece& to = text(q);
    if (to.fail) continue;
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return same(*x.second, to); });
    if (g != groups.end()) {
      g->first |= static_cast<uint8_t>(1u << q);
    } else {
      groups.emplace_back(static_cast<uint8_t>(1u << q), &to);
    }
  }
  return groups;
}

}  // namespace

ContextTranslator::ContextTranslator(Analysis& analysis, const NodeTexts& node_texts, const Kinds& kinds,
                                     WorkMeter& meter, bool memoize)
    : analysis_(analysis),
      node_texts_(node_texts),
      status_(meter),
      model_(analysis, kinds, status_),
      text_(status_),
      memoize_(memoize),
      leaf_texts_(analysis.ast().nodes.size()) {}

Cont& ContextTranslator::func(std::function<Piece(State)> f, bool reads_prev, bool reads_consumed) {
  (void)status_.charge(kStepWork);
  conts_.push_back(std::make_unique<FuncCont>(std::move(f), reads_prev, reads_consumed));
  return *conts_.back();
}

Piece ContextTranslator::emit(uint32_t i, State s, Cont& k) {
  if (aborted() || !status_.charge(kStepWork)) return never();
  if (++depth_ > kMaxDepth) {
    status_.size_exceeded = true;
    --depth_;
    return never();
  }
  Piece out = k.hole() ? direct(i, s) : memoize_ ? memoized(i, s, k) : emit_checked(i, s, k);
  --depth_;
  return aborted() ? never() : out;
}

Piece ContextTranslator::emit_checked(uint32_t i, State s, Cont& k) {
  if (k.hole()) return direct(i, s);
  const States& ex = model_.exits(i, s);
  if (ex.empty()) return never();
  // One text after every state the node can end in: the node keeps its own text.
  const Piece& first = k.at(ex[0]);
  bool uniform = true;
  for (size_t m = 1; m < ex.size() && uniform; ++m) uniform = same(k.at(ex[m]), first);
  if (uniform) return first.fail ? never() : text_.seq(direct(i, s), first);
  return structural(i, s, k);
}

// emit for a rest that is not the hole, through the memo. Whatever the computation does,
// it learns of its rest only what the rest answers for the states it asks about, and it
// asks in an order that depends on nothing else: the same node, entry state and kind of
// rest, with the same answers, give the same questions and the same text. The memo keeps,
// per node, entry state and kind of rest, a tree of the questions asked and the answers
// met, each path ending in its text; a lookup asks the rest at hand the same questions in
// the same order (the computation would ask them too) and follows its answers. A rest made
// anew for one repetition (the loops make their rests afresh) thus meets the texts made
// for an earlier one that answers alike, and each text is made once.
Piece ContextTranslator::memoized(uint32_t i, State s, Cont& k) {
  const uint64_t key =
      (uint64_t{i} << 12) | (uint64_t{s.key()} << 2) | (k.reads_prev() ? 2u : 0u) | (k.reads_consumed() ? 1u : 0u);
  auto [root, fresh] = memo_roots_.try_emplace(key, static_cast<uint32_t>(memo_.size()));
  const uint32_t first = root->second;
  if (fresh) memo_.emplace_back();
  uint32_t node = first;
  while (!memo_[node].done && memo_[node].asked) {
    if (!status_.charge(kStepWork)) return never();
    const Piece answer = k.at(State::of_key(memo_[node].ask));
    if (aborted()) return never();
    auto next = memo_edges_.find(MemoEdge{node, answer});
    if (next == memo_edges_.end()) break;
    node = next->second;
  }
  if (memo_[node].done) return memo_[node].result;
  conts_.push_back(std::make_unique<TracingCont>(k));
  auto& seen = static_cast<TracingCont&>(*conts_.back());
  const Piece out = emit_checked(i, s, seen);
  if (aborted() || !status_.charge(kStepWork * (seen.trace.size() + 1))) return never();
  node = first;
  for (const auto& [ask, answer] : seen.trace) {
    VANTOREL_CHECK(!memo_[node].done && (!memo_[node].asked || memo_[node].ask == ask),
                   "a memoized translation that asked its rest another question");
    memo_[node].asked = true;
    memo_[node].ask = ask;
    auto [next, added] = memo_edges_.try_emplace(MemoEdge{node, answer}, static_cast<uint32_t>(memo_.size()));
    if (added) memo_.emplace_back();
    node = next->second;
  }
  VANTOREL_CHECK(!memo_[node].asked, "a memoized translation that stopped asking early");
  memo_[node].done = true;
  memo_[node].result = out;
  return out;
}

Piece ContextTranslator::first_pass(uint32_t i) {
  auto it = first_pass_.find(i);
  if (it != first_pass_.end()) return it->second;
  const Piece p = text_.piece_of(node_texts_.texts[i]);
  if (!aborted()) first_pass_.emplace(i, p);
  return p;
}

// The first pass's text when the node holds no context assertion and nothing restricts its
// first character.
Piece ContextTranslator::direct(uint32_t i, State s) {
  if (!analysis_.has_context(i) && s.n == all() && node_texts_.has_text[i]) return first_pass(i);
  State key = s;
  key.consumed = false;
  if (!analysis_.reads_prev(i)) key.c = kAnyPrev;
  const uint64_t memo = (uint64_t{i} << 16) | key.key();
  auto it = direct_.find(memo);
  if (it != direct_.end()) return it->second;
  Piece p = structural(i, s, hole_);
  if (aborted()) return never();
  direct_.emplace(memo, p);
  return p;
}

Piece ContextTranslator::structural(uint32_t i, State s, Cont& k) {
  if (aborted()) return never();
  const Node& n = node(i);
  switch (n.kind) {
    case NodeKind::Empty:
    case NodeKind::Flags: return k.at(s);
    case NodeKind::Assertion: {
      if (is_followed(n, flags(i))) {
        const State t = model_.step(i, s);
        return t.n == 0 ? never() : k.at(t);
      }
      return text_.seq(text_.text_piece(native_assertion_text(n, flags(i)), 0), k.at(s));
    }
    case NodeKind::Group: return emit(n.kids[0], s, k);
    case NodeKind::Concat: return concat_from(i, 0, s, k);
    case NodeKind::Alternation: return alternation(i, s, k);
    case NodeKind::Repetition: return repetition(i, s, k);
    default: return leaf(i, s, k);
  }
}

std::pair<bool, bool> ContextTranslator::rest_reads(uint32_t i, size_t j, const Cont& k) {
  const int8_t r = model_.rest_reads(i)[j];
  return {(r & StateModel::kReads) != 0 || ((r & StateModel::kReadsIfRest) != 0 && k.reads_prev()),
          (r & StateModel::kConsumedIfRest) != 0 && k.reads_consumed()};
}

State ContextTranslator::rest_canonical(uint32_t i, size_t j, const Cont& k, State t) {
  const auto [prev, consumed] = rest_reads(i, j, k);
  if (!prev) t.c = kAnyPrev;
  if (!consumed) t.consumed = false;
  return t;
}

Cont& ContextTranslator::rest(uint32_t i, size_t j, Cont& k) {
  auto key = std::make_tuple(i, j, static_cast<const Cont*>(&k));
  auto it = rests_.find(key);
  if (it != rests_.end()) return *it->second;
  const auto [prev, consumed] = rest_reads(i, j, k);
  Cont& c = func([this, i, j, &k](State s) { return concat_from(i, j, s, k); }, prev, consumed);
  rests_.emplace(key, &c);
  return c;
}

// The items of a concatenation from the j-th: one after the other while each ends in one
// state (as what follows tells states apart), then with the rest carried into the item.
Piece ContextTranslator::concat_from(uint32_t i, size_t j, State s, Cont& k) {
  const Node& n = node(i);
  Piece acc;
  State cur = s;
  for (; j < n.kids.size(); ++j) {
    const uint32_t kid = n.kids[j];
    const States& ex = model_.exits(kid, cur);
    if (ex.empty()) return never();
    const State first = rest_canonical(i, j + 1, k, ex[0]);
    bool single = true;
    for (State t : ex) single = single && rest_canonical(i, j + 1, k, t) == first;
    if (!single) return text_.seq(acc, emit(kid, cur, rest(i, j + 1, k)));
    acc = text_.seq(acc, direct(kid, cur));
    if (acc.fail || aborted()) return never();
    cur = first;
  }
  return text_.seq(acc, k.at(cur));
}

// The union of the kinds' members, within `within` when given.
Piece ContextTranslator::kinds_piece(uint8_t mask, const RangeSet* within) {
  const Kinds& kinds = model_.kinds();
  std::vector<const RangeSet*> parts;
  for (int k = 1; k < kinds.count; ++k) {
    if (mask & (1u << k)) parts.push_back(&kinds.members[k]);
  }
  RangeSet set;
  set.add_all(parts, [](const RangeSet* p) -> const RangeSet& { return *p; });
  if (within != nullptr) set = set.intersect(*within);
  return text_.class_piece(set);
}

// One character of the leaf, of the kinds `mask`: the first pass's text when that is all of
// the leaf, else its members of those kinds.
Piece ContextTranslator::leaf_text(uint32_t i, uint8_t mask) {
  const Leaf& leaf = model_.leaf(i);
  mask &= leaf.kinds;
  if (mask == leaf.kinds) {
    Piece p = first_pass(i);
    p.insts = std::max<uint64_t>(p.insts, PieceAlgebra::class_insts(leaf.members->size()));
    return p;
  }
  std::map<uint8_t, Piece>& texts = leaf_texts_[i];
  auto it = texts.find(mask);
  if (it != texts.end()) return it->second;
  Piece p = kinds_piece(mask, leaf.members);
  texts.emplace(mask, p);
  return p;
}

// A character of the leaf, split by kind where the rest differs between kinds (the parts
// match different characters, so their order does not matter).
Piece ContextTranslator::leaf(uint32_t i, State s, Cont& k) {
  const Leaf& info = model_.leaf(i);
  if (aborted()) return never();
  const uint8_t allowed = static_cast<uint8_t>(info.kinds & s.n & ~1u);
  if (allowed == 0) return never();
  const auto groups = group_kinds(model_.kinds().count, allowed, [&](int q) -> const Piece& {
    return k.at(State{static_cast<uint8_t>(q), all(), true});
  });
  std::vector<Piece> parts;
  for (const auto& [mask, after] : groups) parts.push_back(text_.seq(leaf_text(i, mask), *after));
  std::vector<const Piece*> refs;
  for (const Piece& p : parts) refs.push_back(&p);
  return text_.alt(refs);
}

// Branches that end in states with one rest share it: runs of them keep their own texts
// and are followed by it once; the others carry the rest into themselves.
Piece ContextTranslator::alternation(uint32_t i, State s, Cont& k) {
  const Node& n = node(i);
  std::vector<Piece> out;
  std::vector<Piece> run;
  const Piece* run_rest = nullptr;
  auto flush = [&] {
    if (run.empty()) return;
    std::vector<const Piece*> refs;
    for (const Piece& p : run) refs.push_back(&p);
    out.push_back(text_.seq(text_.alt(refs), *run_rest));
    run.clear();
  };
  for (uint32_t b : n.kids) {
    const States& ex = model_.exits(b, s);
    if (ex.empty()) continue;
    const Piece* shared = &k.at(ex[0]);
    for (size_t m = 1; m < ex.size() && shared != nullptr; ++m) {
      if (!same(k.at(ex[m]), *shared)) shared = nullptr;
    }
    if (shared == nullptr) {
      flush();
      out.push_back(structural(b, s, k));
      continue;
    }
    if (shared->fail) continue;
    if (run_rest != nullptr && !same(*run_rest, *shared)) flush();
    run_rest = shared;
    run.push_back(direct(b, s));
  }
  flush();
  std::vector<const Piece*> refs;
  for (const Piece& p : out) refs.push_back(&p);
  return text_.alt(refs);
}

ContextTranslation ContextTranslator::assemble(bool consume_all, bool* tests_after) {
  const uint32_t root = analysis_.ast().root;
  const uint8_t all = this->all();
  Cont& end = func(
      [this, all, consume_all, tests_after](State s) -> Piece {
        if (s.n == all && !consume_all) return {};
        if (s.n != all) *tests_after = true;
        const uint8_t chars = static_cast<uint8_t>(s.n & ~1u);
        if (chars == 0) return text_.text_piece("\\z", 0);
        const Piece next = kinds_piece(chars);
        if (next.fail) return next;
        Re2Estimate e = next;
        const Joins marked = joins_then(next.joins, kJoinsStep);
        if (s.n & 1) {
          e.joins = joins_or(marked, kJoinsStep);
          e.written = next.written + 4;
          return text_.joined({given_text("(?:"), stored_text(next.text), given_text("()|\\z)")}, next.prec, e);
        }
        e.joins = marked;
        e.written = next.written + 2;
        return text_.joined({stored_text(next.text), given_text("()")}, next.prec, e);
      },
      false, false);
  ContextTranslation out;
  // One version of the pattern per kind of character before the match: the start of the
  // text, or a character of that kind, consumed first. Kinds with the same version share it.
  std::vector<Piece> versions;
  if (!analysis_.reads_prev(root)) {
    versions.push_back(emit(root, State{kAnyPrev, all, false}, end));
  } else {
    // The distinct versions all go into one program: their sizes add up.
    uint64_t insts = 0;
    for (int c = 0; c < model_.kinds().count && !aborted(); ++c) {
      versions.push_back(emit(root, State{static_cast<uint8_t>(c), all, false}, end));
      const bool repeated =
          std::any_of(versions.begin(), versions.end() - 1, [&](const Piece& v) { return same(v, versions.back()); });
      if (!repeated) insts = saturating_add(insts, versions.back().insts);
      if (insts > kMaxProgramSize) status_.size_exceeded = true;
    }
    out.insts = insts;
  }
  if (versions.size() == 1) out.insts = versions[0].insts;
  // What RE2 writes out: each distinct version once (the kinds' classes beside them are small).
  for (size_t v = 0; v < versions.size(); ++v) {
    const bool repeated = std::any_of(versions.begin(), versions.begin() + static_cast<std::ptrdiff_t>(v),
                                      [&](const Piece& w) { return same(w, versions[v]); });
    if (!repeated) out.written = saturating_add(out.written, versions[v].written);
  }
  out.class_work = status_.class_work;
  if (status_.error) {
    out.error = *status_.error;
    return out;
  }
  if (status_.size_exceeded) {
    out.size_exceeded = true;
    return out;
  }
  bool one = true;
  for (const Piece& v : versions) one = one && same(v, versions[0]);
  if (one) {
    out.re2 = versions[0].fail ? std::string(kNeverMatches) : std::string(text_.text(versions[0]));
    out.joins = versions[0].fail ? kJoinsStep : versions[0].joins;
    out.exact = exact_;
    out.ok = true;
    return out;
  }
  // The kinds before the match, grouped by their version.
  const auto groups = group_kinds(model_.kinds().count, all,
                                  [&versions](int c) -> const Piece& { return versions[static_cast<size_t>(c)]; });
  const Piece& at_start = versions[0];
  // Each version is copied into the program's text (and again into the text for later
  // searches): counted before it is copied.
  bool within_budget = true;
  auto wrapped = [this, &within_budget](const Piece& p) {
    within_budget = within_budget && status_.charge(2 * text_.text(p).size() + 16);
    if (!within_budget) return std::string();
    const std::string body(text_.text(p));
    return grouped_in_concat(p.prec) ? "(?:" + body + ")" : body;
  };
  // The alternative for a match at the text's start comes first: it must win over a match
  // whose first consumed character is the text's first one, and its marker must be group 1.
  std::vector<std::string> alternatives;
  Joins joins;
  const std::string start = groups.empty() ? "\\A" : "\\A()";
  auto merged = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return same(at_start, *g.second); });
  if (!at_start.fail && merged != groups.end()) {
    alternatives.push_back("(?:" + start + "|" + kinds_text(merged->first) + ")" + wrapped(*merged->second));
    joins = joins_then(joins_or(joins_then(kJoinsStep, kJoinsStep), kJoinsStep), merged->second->joins);
  } else if (!at_start.fail) {
    alternatives.push_back(start + wrapped(at_start));
    joins = joins_then(kJoinsStep, at_start.joins);
  }
  for (auto g = groups.begin(); g != groups.end(); ++g) {
    if (at_start.fail || g != merged) {
      alternatives.push_back(kinds_text(g->first) + wrapped(*g->second));
      const Joins after = joins_then(kJoinsStep, g->second->joins);
      joins = alternatives.size() == 1 ? after : joins_or(joins, after);
    }
  }
  if (alternatives.empty()) {
    out.re2 = std::string(kNeverMatches);
    out.exact = exact_;
    out.ok = true;
    return out;
  }
  out.prefix = !groups.empty();
  out.start_marker = out.prefix && !at_start.fail;
  for (size_t a = 0; a < alternatives.size(); ++a) out.re2 += (a == 0 ? "" : "|") + alternatives[a];
  if (out.start_marker) {
    for (size_t a = 0; a < groups.size(); ++a) {
      out.re2_later += (a == 0 ? "" : "|") + kinds_text(groups[a].first) + wrapped(*groups[a].second);
    }
  }
  if (!within_budget || aborted()) {
    out = ContextTranslation();
    out.class_work = status_.class_work;
    out.size_exceeded = true;
    return out;
  }
  out.joins = joins;
  out.exact = exact_;
  out.ok = true;
  return out;
}

ContextTranslation translate_context(Analysis& analysis, const NodeTexts& node_texts, WorkMeter& meter, bool memoize) {
  const Kinds kinds = pattern_kinds(analysis);
  // A pattern whose ends test the character after them is translated again with every end
  // consuming one: the adapter then needs RE2's capture groups only for a match that reaches
  // the text's end (or starts at its start), and finds every other match with RE2's DFAs.
  bool tests_after = false;
  ContextTranslation out = ContextTranslator(analysis, node_texts, kinds, meter, memoize).assemble(false, &tests_after);
  if (out.ok && tests_after) {
    out = ContextTranslator(analysis, node_texts, kinds, meter, memoize).assemble(true, &tests_after);
    out.suffix = true;
  }
  return out;
}

}  // namespace vantorel::regex
