// The analysis: one walk over the tree with an explicit stack, the flags worked out on the way
// down in the translation's order, the other facts on the way up from the children's; the
// characters of a node when first asked for.
#include "regex/analysis.hpp"

#include <algorithm>

#include "regex/assertions.hpp"
#include "regex/budget.hpp"
#include "regex/class.hpp"
#include "regex/tables.hpp"

namespace vantorel::regex {

namespace {

bool is_container(NodeKind k) {
  return k == NodeKind::Group || k == NodeKind::Concat || k == NodeKind::Alternation || k == NodeKind::Repetition;
}

uint8_t changed(uint8_t flags, const FlagChange& c) { return static_cast<uint8_t>((flags | c.on) & ~c.off); }

uint64_t width_sum(uint64_t a, uint64_t b) {
  return (a == kUnboundedWidth || b == kUnboundedWidth) ? kUnboundedWidth : saturating_add(a, b);
}

// `count` matches of a part of width `w`; kUnboundedWidth as `count` repeats without bound.
uint64_t width_times(uint64_t count, uint64_t w) {
  if (count == 0 || w == 0) return 0;
  if (count == kUnboundedWidth || w == kUnboundedWidth) return kUnboundedWidth;
  return saturating_mul(count, w);
}

}  // namespace

LiteralCase literal_case(const Node& n, uint8_t flags) noexcept {
  if ((flags & kFlagI) == 0) return LiteralCase::Exact;
  const uint32_t c = n.c;
  const bool ascii_letter = c < 0x80 && (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  if ((flags & kFlagUni) == 0) return ascii_letter ? LiteralCase::AsciiPair : LiteralCase::Exact;
  return (c >= 0x80 || ascii_letter) ? LiteralCase::UnicodeFold : LiteralCase::Exact;
}

Analysis::Analysis(const Ast& ast, uint8_t initial_flags) : ast_(ast), facts_(ast.nodes.size()) { walk(initial_flags); }

// Depth first, children in order: a node's flags are recorded when it is entered, a Flags
// node changes them for what follows it, and a group restores them when it is left.
void Analysis::walk(uint8_t initial_flags) {
  struct Visit {
    uint32_t node;
    uint32_t next_kid;  // the child to enter next
    uint8_t saved;      // a group's flags before its own change
  };
  uint8_t flags = initial_flags;
  std::vector<Visit> stack;
  auto enter = [&](uint32_t i) {
    const Node& n = ast_.nodes[i];
    facts_[i].flags = flags;
    if (n.kind == NodeKind::Flags) flags = changed(flags, n.flags);
    const uint8_t saved = flags;
    if (n.kind == NodeKind::Group) flags = changed(flags, n.flags);
    stack.push_back(Visit{i, 0, saved});
  };
  enter(ast_.root);
  while (!stack.empty()) {
    Visit& v = stack.back();
    const Node& n = ast_.nodes[v.node];
    if (is_container(n.kind) && v.next_kid < n.kids.size()) {
      enter(n.kids[v.next_kid++]);  // may move `v`
      continue;
    }
    if (n.kind == NodeKind::Group) flags = v.saved;
    const uint32_t i = v.node;
    stack.pop_back();
    finish(i);
  }
}

void Analysis::finish(uint32_t i) {
  const Node& n = ast_.nodes[i];
  NodeFacts& f = facts_[i];
  if (is_character_kind(n.kind)) {
    f.min_width = 1;
    f.max_width = 1;
    return;
  }
  if (n.kind == NodeKind::Assertion) {
    f.has_assertion = true;
    f.has_context = is_context_assertion(n, f.flags);
    f.reads_prev = f.has_context || is_start_anchor(n, f.flags);
    return;
  }
  if (!is_container(n.kind)) return;  // Empty and Flags: no width, no assertion
  for (uint32_t k : n.kids) {
    const NodeFacts& kid = facts_[k];
    f.has_assertion = f.has_assertion || kid.has_assertion;
    f.has_context = f.has_context || kid.has_context;
    f.holds_loop = f.holds_loop || kid.holds_loop;
  }
  switch (n.kind) {
    case NodeKind::Group: {
      const NodeFacts& kid = facts_[n.kids[0]];
      f.reads_prev = kid.reads_prev;
      f.min_width = kid.min_width;
      f.max_width = kid.max_width;
      break;
    }
    case NodeKind::Concat: {
      bool before_consuming = true;  // every kid so far can match the empty text
      for (uint32_t k : n.kids) {
        const NodeFacts& kid = facts_[k];
        f.reads_prev = f.reads_prev || (before_consuming && kid.reads_prev);
        before_consuming = before_consuming && kid.min_width == 0;
        f.min_width = saturating_add(f.min_width, kid.min_width);
        f.max_width = width_sum(f.max_width, kid.max_width);
      }
      break;
    }
    case NodeKind::Alternation:
      for (size_t m = 0; m < n.kids.size(); ++m) {
        const NodeFacts& kid = facts_[n.kids[m]];
        f.reads_prev = f.reads_prev || kid.reads_prev;
        f.min_width = m == 0 ? kid.min_width : std::min(f.min_width, kid.min_width);
        f.max_width = m == 0 ? kid.max_width : std::max(f.max_width, kid.max_width);
      }
      break;
    case NodeKind::Repetition: {
      const NodeFacts& kid = facts_[n.kids[0]];
      f.holds_loop = f.holds_loop || n.unbounded;
      f.reads_prev = (n.unbounded || n.max > 0) && kid.reads_prev;
      f.min_width = width_times(n.min, kid.min_width);
      f.max_width = width_times(n.unbounded ? kUnboundedWidth : n.max, kid.max_width);
      break;
    }
    default: break;
  }
}

const CharacterSet& Analysis::characters(uint32_t i, uint64_t& work) {
  const Node& n = ast_.nodes[i];
  const uint8_t f = flags(i);
  auto it = characters_.find(i);
  if (it != characters_.end()) {
    CharacterSet& known = it->second;
    // Folding a literal has no budget of its own; a class's set operations have kMaxClassWork,
    // which they do not reach from `work` when they did not from 0 with this much left.
    const bool literal = n.kind == NodeKind::Literal;
    if (literal || known.work <= kMaxClassWork - work) {
      work += known.work;
      return known;
    }
    ClassMembers again = class_members(ast_, i, f, work);
    if (!again.ok) {
      refused_ = CharacterSet{false, again.error, {}, 0};
      return refused_;
    }
    known.members = std::move(again.members);
    return known;
  }
  CharacterSet out;
  switch (n.kind) {
    case NodeKind::Literal: {
      const uint32_t c = n.c;
      if ((f & kFlagUni) == 0 && n.hex_byte && c >= 0x80) {
        out.error = SyntaxError{ErrorCode::ByteEscapeWithoutUnicode, n.span, false, {}};
        break;
      }
      out.ok = true;
      switch (literal_case(n, f)) {
        case LiteralCase::Exact: out.members = RangeSet(c, c); break;
        case LiteralCase::AsciiPair:
          out.members = RangeSet(c | 0x20, c | 0x20);
          out.members.add(c & ~0x20u, c & ~0x20u);
          break;
        case LiteralCase::UnicodeFold:
          out.members = RangeSet::of_list(case_fold_closure(RangeList{{c, c}}, &out.work));
          break;
      }
      work += out.work;
      break;
    }
    case NodeKind::Dot: {
      if ((f & kFlagUni) == 0) {
        out.error = SyntaxError{ErrorCode::DotWithoutUnicode, n.span, false, {}};
        break;
      }
      RangeSet excluded;
      if ((f & kFlagS) == 0) excluded.add(0xA, 0xA);
      if ((f & kFlagS) == 0 && (f & kFlagR) != 0) excluded.add(0xD, 0xD);
      out.ok = true;
      out.members = excluded.complement();
      break;
    }
    default: {
      const uint64_t before = work;
      ClassMembers m = class_members(ast_, i, f, work);
      out.ok = m.ok;
      out.error = m.error;
      out.members = std::move(m.members);
      out.work = work - before;
      break;
    }
  }
  if (!out.ok) {
    refused_ = std::move(out);
    return refused_;
  }
  return characters_.emplace(i, std::move(out)).first->second;
}

void sequence_items(const Ast& ast, uint32_t i, std::vector<uint32_t>& out) {
  std::vector<uint32_t> todo{i};
  while (!todo.empty()) {
    const uint32_t k = todo.back();
    todo.pop_back();
    const Node& n = ast.nodes[k];
    if (n.kind == NodeKind::Group || n.kind == NodeKind::Concat) {
      for (size_t m = n.kids.size(); m-- > 0;) todo.push_back(n.kids[m]);
    } else {
      out.push_back(k);
    }
  }
}

}  // namespace vantorel::regex
