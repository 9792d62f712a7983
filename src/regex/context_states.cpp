// The state model of the context pass: the kinds of a pattern, and the exits, steps and
// first characters of its nodes.
#include "regex/context_states.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "base/fatal.hpp"
#include "regex/tables.hpp"

namespace vantorel::regex {

namespace {

// The ASCII word characters: digits, both letter cases and the underscore, as four ranges.
RangeSet ascii_word_set() {
  RangeSet s('0', '9');
  s.add('A', 'Z');
  s.add('_', '_');
  s.add('a', 'z');
  return s;
}

// Builds the kinds of characters the pass tells apart. Slot 0 is the Edge, which stands for no
// character and gets no members. Then come the line kinds in CRLF mode, the word kinds the pattern
// asks for, and Other last. Kind sets are used as bits of a uint8_t, and there are at most six
// kinds: Edge, two line kinds, two word kinds and Other.
Kinds kinds_for(bool crlf, bool word_ascii, bool word_unicode) {
  Kinds k;
  auto add = [&k](CharKind c, RangeSet s) {
    k.kind[k.count] = c;
    k.members[k.count] = std::move(s);
    ++k.count;
  };
  k.kind[0] = CharKind::Edge;
  if (crlf) {
    add(CharKind::LineFeed, RangeSet(0xA, 0xA));
    add(CharKind::CarriageReturn, RangeSet(0xD, 0xD));
  }
  const RangeSet ascii_word = ascii_word_set();
  if (word_ascii) add(CharKind::WordAscii, ascii_word);
  if (word_unicode) {
    const RangeSet word = RangeSet::of_span(word_members());
    // With both ASCII and Unicode word assertions, the Unicode word set is split into its ASCII
    // part and the rest, so WordAscii and WordOther never overlap.
    if (word_ascii) {
      add(CharKind::WordOther, word.intersect(ascii_word.complement()));
    } else {
      add(CharKind::Word, word);
    }
  }
  RangeSet taken;
  // Slots 1 to 5 cover every kind added before Other, so Other gets the characters outside all of
  // them.
  taken.add_all(std::vector<int>{1, 2, 3, 4, 5}, [&k](int i) -> const RangeSet& { return k.members[i]; });
  add(CharKind::Other, taken.complement());
  return k;
}

}  // namespace

// Only context assertions decide the kinds. A non-word one asks for the line kinds. A word one
// asks for the ASCII or the Unicode word kinds, by its Unicode flag.
Kinds pattern_kinds(const Analysis& analysis) {
  bool crlf = false;
  bool word_ascii = false;
  bool word_unicode = false;
  for (uint32_t i = 0; i < analysis.ast().nodes.size(); ++i) {
    const Node& n = analysis.node(i);
    if (!is_context_assertion(n, analysis.flags(i))) continue;
    if (!is_word_assertion(n)) {
      crlf = true;
    } else if ((analysis.flags(i) & kFlagUni) != 0) {
      word_unicode = true;
    } else {
      word_ascii = true;
    }
  }
  return kinds_for(crlf, word_ascii, word_unicode);
}

StateModel::StateModel(Analysis& analysis, Kinds kinds, PassStatus& status)
    : analysis_(analysis), kinds_(std::move(kinds)), status_(status), leaves_(analysis.ast().nodes.size()) {}

// Applies one assertion to a state. The previous kind stays, and n, the bitmask of kinds the next
// character may have, is narrowed; an empty mask means the assertion cannot hold here.
State StateModel::step(uint32_t i, State s) const {
  const Node& n = node(i);
  if (is_start_anchor(n, flags(i))) {
    VANTOREL_CHECK(s.c != kAnyPrev, "a start anchor where the character before was not followed");
    // Kind 0 is the Edge, so unless the character before is the text's start, no next kind is
    // left.
    if (s.c != 0) s.n = 0;
    return s;
  }
  if (is_end_anchor(n, flags(i))) {
    // Bit 0 is the Edge kind: only the text's end may follow.
    s.n &= 1;
    return s;
  }
  VANTOREL_CHECK(s.c != kAnyPrev, "an assertion where the character before was not followed");
  const auto k = static_cast<AssertKind>(n.sub);
  const bool unicode = (flags(i) & kFlagUni) != 0;
  uint8_t allowed = 0;
  // Each candidate next kind q is tested against the previous kind, and q's bit is kept only where
  // the assertion holds between them.
  for (int q = 0; q < kinds_.count; ++q) {
    if (assertion_holds(k, unicode, kinds_.kind[s.c], kinds_.kind[q])) allowed |= static_cast<uint8_t>(1u << q);
  }
  s.n &= allowed;
  return s;
}

const States& StateModel::exits(uint32_t i, State s) {
  // The node index and the state's key share one 64-bit memo key, with the key in the low 16 bits,
  // the width the uint16_t keys below store it in.
  const uint64_t memo = (uint64_t{i} << 16) | s.key();
  auto it = exits_.find(memo);
  if (it != exits_.end()) return it->second;
  const Node& n = node(i);
  States out;
  auto after_all = [&](const States& from, uint32_t kid) {
    States next;
    for (State t : from) {
      for (State e : exits(kid, t)) add_state(next, e);
    }
    return next;
  };
  switch (n.kind) {
    case NodeKind::Empty:
    case NodeKind::Flags: out.push_back(s); break;
    case NodeKind::Assertion:
      if (is_followed(n, flags(i))) {
        const State t = step(i, s);
        // A state whose allowed next kinds were all cleared has no exit, so this path cannot
        // match.
        if (t.n != 0) out.push_back(t);
      } else {
        out.push_back(s);  // RE2 tests it itself
      }
      break;
    case NodeKind::Group: out = exits(n.kids[0], s); break;
    case NodeKind::Concat: {
      // The states are threaded through the kids in order; once the set is empty, no later kid can
      // be reached.
      out.push_back(s);
      for (uint32_t k : n.kids) {
        out = after_all(out, k);
        if (out.empty()) break;
      }
      break;
    }
    case NodeKind::Alternation:
      for (uint32_t k : n.kids) {
        for (State e : exits(k, s)) add_state(out, e);
      }
      break;
    case NodeKind::Repetition: {
      // Layers of iterations; once the minimum is reached, every layer reachable from there
      // (more than the maximum allows is harmless: the set only decides how much to split).
      const uint32_t x = n.kids[0];
      if (!n.unbounded && n.max == 0) {
        out.push_back(s);
        break;
      }
      States layer{s};
      std::map<std::vector<uint16_t>, uint32_t> seen;  // layer -> iteration count, to skip a cycle
      for (uint32_t count = 0; count < n.min && !layer.empty();) {
        layer = after_all(layer, x);
        ++count;
        std::vector<uint16_t> keys;
        for (State t : layer) keys.push_back(t.key());
        std::sort(keys.begin(), keys.end());
        auto [pos, fresh] = seen.emplace(std::move(keys), count);
        // A layer seen before means the layers repeat, so whole periods are skipped. For example,
        // with min 10 and the layer after 3 iterations equal to the one after 1, the period is 2
        // and count becomes 3 + 6 = 9, leaving one real iteration. The map is cleared so stale
        // counts are not compared.
        if (!fresh) {
          const uint32_t period = count - pos->second;
          count += (n.min - count) / period * period;
          seen.clear();
        }
      }
      out = layer;
      // Every state reachable by further iterations is added. Out grows while it is read, so the
      // index loop runs until nothing new appears.
      for (size_t m = 0; m < out.size(); ++m) {
        for (State e : exits(x, out[m])) add_state(out, e);
      }
      break;
    }
    default: {
      const Leaf& leaf = this->leaf(i);
      const uint8_t allowed = static_cast<uint8_t>(leaf.kinds & s.n);
      // A character leaf exits in one state per kind that both the leaf and the allowed mask hold,
      // from 1 since Edge is no character. After a character, every next kind is allowed again and
      // the state is marked consumed.
      for (int q = 1; q < kinds_.count; ++q) {
        if (allowed & (1u << q)) out.push_back(State{static_cast<uint8_t>(q), all(), true});
      }
      break;
    }
  }
  return exits_.emplace(memo, std::move(out)).first->second;
}

// The characters come from the analysis, which works them out as the first pass spells the
// node (and counts their work on this pass as if it did so anew).
const Leaf& StateModel::leaf(uint32_t i) {
  // Ready is set before the class is asked for, so a failed class is never evaluated again and
  // keeps no members. The shared status keeps only the first error.
  Leaf& leaf = leaves_[i];
  if (leaf.ready) return leaf;
  leaf.ready = true;
  const CharacterSet& c = analysis_.characters(i, status_.class_work);
  if (!c.ok) {
    if (!status_.error) status_.error = c.error;
    return leaf;
  }
  leaf.members = &c.members;
  // Each kind test counts the class's size as work: a class of 3 ranges against 4 kinds beyond
  // Edge adds 12.
  for (int q = 1; q < kinds_.count; ++q) {
    status_.class_work += leaf.members->size();
    if (!leaf.members->intersect(kinds_.members[q]).empty()) leaf.kinds |= static_cast<uint8_t>(1u << q);
  }
  return leaf;
}

// Whether node i, with the kinds in `follow` able to come after it, has one way to match.
// Concatenations and alternations never count as one path. A repetition counts only when its body,
// past groups, is a single character node.
bool StateModel::one_path(uint32_t i, uint8_t follow) {
  const Node& n = node(i);
  switch (n.kind) {
    case NodeKind::Group: return one_path(n.kids[0], follow);
    case NodeKind::Concat:
    case NodeKind::Alternation: return false;
    case NodeKind::Repetition: {
      uint32_t body = n.kids[0];
      while (node(body).kind == NodeKind::Group) body = node(body).kids[0];
      if (!is_character_kind(node(body).kind)) return false;
      // A fixed count of one class has one path; a run of a class that cannot be followed by
      // a character of its own ends only where the class stops.
      return (!n.unbounded && n.min == n.max) || (leaf(body).kinds & follow) == 0;
    }
    default: return true;
  }
}

// Passes the items from `from` on. Kinds gathers the kinds a first consumed character may have,
// and empty holds the states in which all the items can be passed without consuming.
StateModel::First StateModel::first_of(const std::vector<uint32_t>& items, size_t from, State s) {
  First out;
  States cur{s};
  for (size_t k = from; k < items.size() && !cur.empty(); ++k) {
    States next;
    for (State t : cur) {
      const First f = first(items[k], t);
      out.kinds |= f.kinds;
      for (State e : f.empty) add_state(next, e);
    }
    cur = std::move(next);
  }
  out.empty = std::move(cur);
  return out;
}

StateModel::First StateModel::first(uint32_t i, State s) {
  const Node& n = node(i);
  First out;
  switch (n.kind) {
    case NodeKind::Empty:
    case NodeKind::Flags: out.empty.push_back(s); break;
    case NodeKind::Assertion: out.empty = exits(i, s); break;
    case NodeKind::Group: out = first(n.kids[0], s); break;
    case NodeKind::Concat: out = first_of(n.kids, 0, s); break;
    case NodeKind::Alternation:
      for (uint32_t k : n.kids) {
        const First f = first(k, s);
        out.kinds |= f.kinds;
        for (State e : f.empty) add_state(out.empty, e);
      }
      break;
    // Empty exits of the body let the second iteration consume first, so its first kinds are added
    // too; later iterations are not followed.
    case NodeKind::Repetition: {
      if (n.min == 0) out.empty.push_back(s);
      if (!n.unbounded && n.max == 0) break;
      const First once = first(n.kids[0], s);
      out.kinds = once.kinds;
      for (State e : once.empty) {
        add_state(out.empty, e);
        out.kinds |= first(n.kids[0], e).kinds;
      }
      break;
    }
    default: out.kinds = static_cast<uint8_t>(leaf(i).kinds & s.n); break;
  }
  return out;
}

// Per position j among node i's kids, flags saying how the rest from kid j on reads the character
// before it. The extra last entry stands for the rest after the node. Filled from the back and
// memoized per node.
const std::vector<int8_t>& StateModel::rest_reads(uint32_t i) {
  auto it = rest_reads_.find(i);
  if (it != rest_reads_.end()) return it->second;
  const Node& n = node(i);
  std::vector<int8_t> r(n.kids.size() + 1, 0);
  r[n.kids.size()] = kReadsIfRest | kConsumedIfRest;
  for (size_t j = n.kids.size(); j-- > 0;) {
    const uint32_t kid = n.kids[j];
    if (analysis_.reads_prev(kid)) {
      r[j] = kReads;
    } else if (!analysis_.nullable(kid)) {
      r[j] = 0;
    } else {
      r[j] = static_cast<int8_t>(r[j + 1] & ~kConsumedIfRest);
    }
    // For a nullable kid, the two steps together copy r[j+1] whole; a nullable kid that reads the
    // previous character still keeps the kConsumedIfRest bit. So that bit reaches j only through
    // kids that may be empty.
    if (analysis_.nullable(kid)) r[j] = static_cast<int8_t>(r[j] | (r[j + 1] & kConsumedIfRest));
  }
  return rest_reads_.emplace(i, std::move(r)).first->second;
}

}  // namespace vantorel::regex
