// The loop solving of the context pass: repetitions whose iterations begin or end in
// different states. A repetition whose body has one text everywhere is RE2's own; counted
// ones are unrolled into copies; x* and x+ are solved as a small system of equations over
// the states an iteration can end in, by elimination (P = A P | B gives P = A* B).
#include <algorithm>
#include <memory>

#include "base/fatal.hpp"
#include "regex/context_translator.hpp"

namespace vantorel::regex {

// Whether the body has one text in every state the loop can begin an iteration in.
bool ContextTranslator::body_is_uniform(uint32_t x, State s) {
  States heads{State{s.c, s.n, false}};
  for (size_t m = 0; m < heads.size(); ++m) {
    for (State e : model_.exits(x, heads[m])) add_state(heads, State{e.c, e.n, false});
  }
  const Piece first = direct(x, heads[0]);
  for (size_t m = 1; m < heads.size(); ++m) {
    if (!same(direct(x, heads[m]), first)) return false;
  }
  return true;
}

// The one state every iteration after the first begins in, when every iteration from it
// also ends in it (with `count_empty`, empty iterations count as iterations that continue).
std::optional<State> ContextTranslator::single_head(uint32_t x, State s0, bool count_empty, const Cont& k) {
  const bool prev_matters = analysis_.reads_prev(x) || k.reads_prev();
  auto head_of = [prev_matters](State t) { return State{prev_matters ? t.c : kAnyPrev, t.n, false}; };
  std::optional<State> u;
  for (State e : model_.exits(x, s0)) {
    if (!count_empty && !e.consumed) continue;
    const State h = head_of(e);
    if (u && !(*u == h)) return std::nullopt;
    u = h;
  }
  if (!u) return std::nullopt;
  for (State e : model_.exits(x, *u)) {
    if (!head_of(e).same_place(*u)) return std::nullopt;
  }
  return u;
}

Piece ContextTranslator::repetition(uint32_t i, State s, Cont& k) {
  const Node& n = node(i);
  const uint32_t x = n.kids[0];
  const bool greedy = n.greedy != ((flags(i) & kFlagU) != 0);
  if (!n.unbounded && n.max == 0) return k.at(s);
  // One body text for every iteration (and, as emit checked, one rest after every end):
  // RE2 repeats it as it stands.
  if (k.hole() && body_is_uniform(x, s)) {
    return text_.repeat_piece(direct(x, s), n.min, n.max, n.unbounded, greedy, analysis_.width(x));
  }
  if (n.unbounded && n.min <= 1) return loop(x, s, k, n.min == 1, greedy);
  const State s0{s.c, s.n, false};
  // After the first iteration every iteration begins and ends in one state: the first, then
  // RE2's repetition of the body in that state (the rest cannot tell how much was consumed).
  if (!k.reads_consumed()) {
    if (std::optional<State> u = single_head(x, s0, true, k)) {
      const uint32_t more_min = n.min > 0 ? n.min - 1 : 0;
      const Piece more =
          text_.repeat_piece(direct(x, *u), more_min, n.max - 1, n.unbounded, greedy, analysis_.width(x));
      const Piece once = text_.seq(direct(x, s0), text_.seq(more, k.at(*u)));
      return n.min == 0 ? text_.ordered(once, k.at(s), greedy) : once;
    }
  }
  return unroll(x, s, k, n.min, n.max, n.unbounded, greedy);
}

// x{min,max} as copies of the body, each followed by the rest of the copies; x{min,} as
// min - 1 copies followed by x+. Copies that end in one state are laid one after another.
Piece ContextTranslator::unroll(uint32_t x, State s, Cont& k, uint32_t min, uint32_t max, bool unbounded, bool greedy) {
  const uint32_t fixed = unbounded ? min - 1 : min;
  // (*copies)[j]: the copies from the j-th on, then the rest; made when first asked for.
  auto copies = std::make_shared<std::vector<Cont*>>(unbounded ? fixed + 1 : max + 1, nullptr);
  auto copy = std::make_shared<std::function<Cont&(uint32_t)>>();
  *copy = [this, x, &k, min, max, fixed, unbounded, greedy, copies,
           weak = std::weak_ptr<std::function<Cont&(uint32_t)>>(copy)](uint32_t j) -> Cont& {
    Cont*& slot = (*copies)[j];
    if (slot != nullptr) return *slot;
    if (unbounded && j == fixed) {
      slot = &func([this, x, &k, greedy](State t) { return loop(x, t, k, true, greedy); }, true, k.reads_consumed());
    } else if (!unbounded && j == max) {
      slot = &k;
    } else {
      auto next = weak.lock();
      slot = &func(
          [this, x, &k, j, min, greedy, next](State t) {
            const Piece more = emit(x, t, (*next)(j + 1));
            return j < min ? more : text_.ordered(more, k.at(t), greedy);
          },
          true, true);
    }
    return *slot;
  };
  Piece acc;
  State cur = s;
  uint32_t j = 0;
  for (; j < fixed; ++j) {
    const States& ex = model_.exits(x, cur);
    if (ex.size() != 1) break;
    acc = text_.seq(acc, direct(x, cur));
    if (acc.fail || aborted()) return never();
    cur = ex[0];
  }
  return text_.seq(acc, (*copy)(j).at(cur));
}

// x* or x+ (and its lazy forms), as the dialect and RE2 compile them: x+ is x followed by a
// loop node that goes back to x or stops; x* is (x+)?. The loop node is reached once per
// position, so after an iteration that consumed, an iteration that consumes nothing dies
// there (the node was reached at that position already), and the loop stops at the node's
// second branch; only an empty first iteration reaches the node afresh and stops at once.
//
// The loop node's state is the state the last iteration ended in (as far as the body and
// the rest tell states apart); what follows an iteration that consumed and ended in head h
// is tail_h = (iterations from h that consume, each followed by the tail of its end) | K_h.
// Three forms, from the smallest:
// - one head, and iterations from it that consume end in it again: RE2's repetition of
//   those iterations, then K;
// - the iterations that consume have one text from every head, and so has the last one
//   followed by its K: those iterations repeated, then the last one;
// - otherwise the heads are the unknowns of a system P_h = sum over h' of (iterations from h
//   ending in h') P_h' | (iterations from h, then the rest), solved by eliminating one head
//   after another with P = A P | B => P = A* B.
// The last two list every iteration that goes on before every one that stops. That is the
// dialect's order when every match of the body has one length (they then all end at one
// place); for a body of other lengths another of the matches can be preferred, which the
// README names.
Piece ContextTranslator::loop(uint32_t x, State s, Cont& k, bool plus, bool greedy) {
  const State s0{s.c, s.n, false};
  // Heads told apart by the kind before only where the body or the rest reads it.
  const bool prev_matters = analysis_.reads_prev(x) || k.reads_prev();
  auto head_of = [prev_matters](State t) { return State{prev_matters ? t.c : kAnyPrev, t.n, false}; };
  States heads;
  for (State e : model_.exits(x, s0)) {
    if (e.consumed) add_state(heads, head_of(e));
  }
  for (size_t m = 0; m < heads.size(); ++m) {
    for (State e : model_.exits(x, heads[m])) {
      if (e.consumed) add_state(heads, head_of(e));
    }
  }
  // tails[h]: what may follow an iteration that consumed and ended in heads[h].
  std::vector<Piece> tails(heads.size());
  auto stop = [&k](State t) -> const Piece& { return k.at(State{t.c, t.n, true}); };
  Cont& consumed = func([](State t) { return t.consumed ? Piece{} : never(); }, false, true);
  Cont& stops = func([&k](State t) { return t.consumed ? Piece(k.at(State{t.c, t.n, true})) : never(); }, true, true);
  // From each head: the iterations that consume (an empty one ends the loop), and the last
  // iteration followed by the rest. A head from which no iteration consumes only stops.
  std::vector<Piece> bodies;
  std::vector<Piece> lasts;
  std::vector<size_t> live;
  for (size_t h = 0; h < heads.size(); ++h) {
    bodies.push_back(emit(x, heads[h], consumed));
    lasts.push_back(emit(x, heads[h], stops));
    if (!bodies[h].fail) live.push_back(h);
  }
  // Whether every iteration from `from` that consumes ends in a head of `to`.
  auto ends_in = [&](State from, const std::vector<size_t>& to) {
    for (State e : model_.exits(x, from)) {
      if (!e.consumed) continue;
      const State h = head_of(e);
      if (std::none_of(to.begin(), to.end(), [&](size_t m) { return h.same_place(heads[m]); })) return false;
    }
    return true;
  };
  const bool one_head = live.size() == 1 && ends_in(heads[live[0]], live);
  // The iterations that go on: those that consume and end in a head from which the loop can
  // go on.
  auto live_heads = std::make_shared<States>();
  for (size_t h : live) live_heads->push_back(heads[h]);
  Cont& goes_on_from = func(
      [live_heads, head_of](State t) {
        if (!t.consumed) return never();
        const State h = head_of(t);
        const bool to_live =
            std::any_of(live_heads->begin(), live_heads->end(), [&](State m) { return h.same_place(m); });
        return to_live ? Piece{} : never();
      },
      true, true);
  std::vector<Piece> repeated(heads.size());
  bool one_body = !live.empty() && !one_head;
  for (size_t h : live) {
    repeated[h] = emit(x, heads[h], goes_on_from);
    one_body = one_body && same(repeated[h], repeated[live[0]]) && same(lasts[h], lasts[live[0]]);
  }
  // Whether the first iteration always consumes: it may then join the iterations after it
  // when its text is theirs.
  bool first_consumes = true;
  for (State e : model_.exits(x, s0)) first_consumes = first_consumes && e.consumed;
  for (size_t h = 0; h < heads.size(); ++h) tails[h] = stop(heads[h]);
  if (one_head) {
    const size_t u = live[0];
    if (first_consumes && ends_in(s0, live) && same(emit(x, s0, consumed), bodies[u])) {
      // Every iteration, the first included, is the body and ends in the one head: body+, then K.
      const Piece once =
          text_.seq(text_.repeat_piece(bodies[u], 1, 0, true, greedy, analysis_.width(x)), stop(heads[u]));
      return plus ? once : text_.ordered(once, k.at(s), greedy);
    }
    tails[u] = text_.seq(text_.repeat_piece(bodies[u], 0, 0, true, greedy, analysis_.width(x)), stop(heads[u]));
  } else if (one_body) {
    const size_t u = live[0];
    const Piece more = text_.repeat_piece(repeated[u], 0, 0, true, greedy, analysis_.width(x));
    const Piece goes_on = text_.seq(more, lasts[u]);
    if (analysis_.width(x) <= 0 && !keeps_order(x, heads[u], head_of)) exact_ = false;
    if (first_consumes && same(emit(x, s0, goes_on_from), repeated[u]) && same(emit(x, s0, stops), lasts[u])) {
      // The first iteration is one of the repeated ones: the loop is the repeated part.
      return plus ? goes_on : text_.ordered(goes_on, k.at(s), greedy);
    }
    for (size_t h : live) tails[h] = text_.ordered(goes_on, stop(heads[h]), greedy);
  } else if (!live.empty()) {
    std::vector<Piece> goes_on = solve(x, heads, greedy, head_of, stops);
    for (size_t h = 0; h < heads.size(); ++h) tails[h] = text_.ordered(goes_on[h], stop(heads[h]), greedy);
    if (analysis_.width(x) <= 0 && !(live.size() == 1 && keeps_order(x, heads[live[0]], head_of))) exact_ = false;
  }
  // RE2 cuts an iteration where a repetition inside the body was reached at the same place
  // by the iteration before; the forms above repeat the body as the pattern does, except the
  // first iteration and the last two forms, which copy it. Copies change that only for a body
  // that can be empty and holds a repetition of its own.
  if (analysis_.nullable(x) && analysis_.holds_loop(x)) exact_ = false;
  if (aborted()) return never();
  // The first iteration: after one that consumed, the loop goes on as above; after an empty
  // one it stops.
  auto shared_tails = std::make_shared<std::vector<Piece>>(std::move(tails));
  Cont& first = func(
      [&k, heads, shared_tails, s, head_of](State t) -> Piece {
        if (t.consumed) {
          const State h = head_of(t);
          for (size_t m = 0; m < heads.size(); ++m) {
            if (h.same_place(heads[m])) return (*shared_tails)[m];
          }
          VANTOREL_CHECK(false, "an iteration ending in no head of its loop");
        }
        return k.at(State{t.c, t.n, s.consumed});
      },
      true, true);
  const Piece once = emit(x, s0, first);
  if (plus) return once;
  return text_.ordered(once, k.at(s), greedy);
}

// Whether the forms that list every iteration that goes on before every one that stops keep
// the dialect's order for a body of several lengths, when the loop goes on from one head `u`
// (the others only stop). They do when the body, from `u`, has at most one path that can go
// on and no path before it can match: each item of the body has one path that can be followed
// by what may come after it on a path that goes on (the items after it, then the next
// iteration), and an item with several lengths is a greedy run whose longest run, its first,
// is that path. Then the longest runs are the only way to go on and come first, as the dialect
// tries them. (?:\b\w+\b\s*)+ and (?mR)(?:^[a-z]{3}\r?)+ are of this form.
bool ContextTranslator::keeps_order(uint32_t x, State u, const std::function<State(State)>& head_of) {
  std::vector<uint32_t> items;
  sequence_items(analysis_.ast(), x, items);
  States before{u};
  for (size_t k = 0; k < items.size(); ++k) {
    States after;
    for (State t : before) {
      for (State e : model_.exits(items[k], t)) add_state(after, e);
    }
    uint8_t follow = 0;
    for (State t : after) {
      const StateModel::First f = model_.first_of(items, k + 1, t);
      follow |= f.kinds;
      for (State e : f.empty) follow |= static_cast<uint8_t>(model_.first(x, head_of(e)).kinds & e.n);
    }
    const Node& n = node(items[k]);
    const bool lazy = n.kind == NodeKind::Repetition && n.greedy == ((flags(items[k]) & kFlagU) != 0);
    if (lazy || !model_.one_path(items[k], static_cast<uint8_t>(follow & ~1u))) return false;
    before = std::move(after);
  }
  return true;
}

// The loop from each head, by Gauss-Jordan elimination over regular expressions.
std::vector<Piece> ContextTranslator::solve(uint32_t x, const States& heads, bool greedy,
                                            const std::function<State(State)>& head_of, Cont& stops) {
  const size_t m = heads.size();
  std::vector<std::vector<Piece>> via(m, std::vector<Piece>(m));  // via[a][b]: iterations from a that end in b
  std::vector<Piece> out(m);                                      // iterations from a, then the rest
  for (size_t b = 0; b < m; ++b) {
    Cont& to_b = func(
        [head = heads[b], head_of](State t) { return t.consumed && head_of(t).same_place(head) ? Piece{} : never(); },
        true, true);
    for (size_t a = 0; a < m; ++a) via[a][b] = emit(x, heads[a], to_b);
  }
  for (size_t a = 0; a < m; ++a) out[a] = emit(x, heads[a], stops);
  for (size_t h = 0; h < m && !aborted(); ++h) {
    // P_h = via[h][h] P_h | rest  =>  P_h = via[h][h]* rest
    const Piece self = text_.repeat_piece(via[h][h], 0, 0, true, greedy, -1);
    via[h][h] = never();
    for (size_t b = 0; b < m; ++b) {
      if (!via[h][b].fail) via[h][b] = text_.seq(self, via[h][b]);
    }
    out[h] = text_.seq(self, out[h]);
    for (size_t r = 0; r < m; ++r) {
      if (r == h || via[r][h].fail) continue;
      const Piece into = via[r][h];
      via[r][h] = never();
      for (size_t b = 0; b < m; ++b) {
        if (b == h || via[h][b].fail) continue;
        const Piece added = text_.seq(into, via[h][b]);
        via[r][b] = text_.alt({&via[r][b], &added});
      }
      // Through h the loop goes on: before stopping at r when greedy, after it when lazy.
      const Piece added = text_.seq(into, out[h]);
      out[r] = text_.ordered(added, out[r], greedy);
    }
  }
  return out;
}

}  // namespace vantorel::regex
