// The translation's first pass (NodeTranslator): walks the parsed tree and produces RE2 text
// built only from constructs whose RE2 meaning is the dialect's. Unicode-off scopes reject
// what can match invalid UTF-8 or needs Unicode data (the caller then retries with Unicode
// on). A pattern with assertions RE2 cannot spell goes on to the context pass, which this
// pass hands the texts of the parts without such assertions. The flags and widths of the
// nodes, and the characters of the classes, are the analysis's (regex/analysis).
#include "regex/translate.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "regex/adapter.hpp"
#include "regex/analysis.hpp"
#include "regex/assertions.hpp"
#include "regex/class.hpp"
#include "regex/context.hpp"
#include "regex/re2_text.hpp"
#include "regex/repeat.hpp"
#include "regex/tables.hpp"

namespace vantorel::regex {

namespace {

// The translation of one node, with what its parent needs to know of it beyond the
// analysis's facts.
struct Frag {
  Fragment f;
  // f.insts with classes counted at the instructions RE2 usually gives them (about 7/4 a
  // range) where they are not measured: what decides whether measuring is worth it.
  uint64_t likely = 0;
};

// A class of at least this many ranges beyond ASCII is measured (one RE2 compile of it
// alone) when its pattern may come near the size limit; a smaller one counts its lower
// bound.
constexpr uint64_t kMeasuredClassRanges = 16;

// The first pass's work per node, in the meter's units (one per byte of text made).
constexpr uint64_t kNodeWork = 32;

// The first pass: each node's RE2 text made from its children's, bottom up, with a lower
// bound on the program RE2 will make of it. A node with a context assertion gets no text
// here (only its bounds); the texts of its children without one are kept for the context
// pass.
class NodeTranslator {
 public:
  // The texts for the context pass are kept only for a pattern that goes on to it.
  NodeTranslator(Analysis& analysis, WorkMeter& meter, bool measure)
      : analysis_(analysis),
        ast_(analysis.ast()),
        meter_(meter),
        measure_(measure),
        keeps_texts_(analysis.has_context(analysis.ast().root)) {
    if (!keeps_texts_) return;
    node_texts.texts.resize(ast_.nodes.size());
    node_texts.has_text.assign(ast_.nodes.size(), 0);
  }

  std::optional<SyntaxError> error;
  bool size_exceeded = false;
  uint64_t class_work = 0;        // ranges read by class evaluation
  uint64_t largest_fragment = 0;  // bytes of the longest RE2 text made for one node
  NodeTexts node_texts;

  Frag run() { return tr(ast_.root); }

  // Whether a class of the pattern counted its lower bound where it could have been measured.
  [[nodiscard]] bool unmeasured() const { return unmeasured_; }

 private:
  [[nodiscard]] bool failed() const { return error.has_value() || size_exceeded; }
  // Counts `units` of work about to be done; past the budget the translation ends with the
  // size limit, and the work is not done.
  bool charge(uint64_t units) {
    if (meter_.charge(units)) return true;
    size_exceeded = true;
    return false;
  }
  Frag fail(SyntaxError e) {
    if (!failed()) error = e;
    return {};
  }
  Frag fail(Span span, ErrorCode code) { return fail(SyntaxError{code, span, false, {}}); }
  const Node& node(uint32_t i) const { return ast_.nodes[i]; }

  Frag tr(uint32_t i) {
    Frag f = tr_node(i);
    if (f.likely < f.f.insts) f.likely = f.f.insts;
    // RE2 reads every byte of the text, whatever it writes out for it.
    f.f.written = std::max<uint64_t>(f.f.written, f.f.text.size());
    largest_fragment = std::max<uint64_t>(largest_fragment, f.f.text.size());
    if (!failed() && charge(f.f.text.size() / 4 + 1)) {
      // What an enclosing alternation compares its branches' leading parts by.
      info_[i] = NodeInfo{std::hash<std::string>{}(f.f.text), f.f.insts, f.likely};
    }
    return f;
  }

  // Keeps the text of a node without context assertions whose parent has one: the context
  // pass starts from it.
  void keep(uint32_t i, const Frag& f) {
    if (!keeps_texts_) return;
    node_texts.texts[i] = f.f;
    node_texts.has_text[i] = 1;
  }

  Frag tr_node(uint32_t i) {
    if (failed() || !charge(kNodeWork)) return {};
    const Node& n = node(i);
    switch (n.kind) {
      case NodeKind::Empty:
      case NodeKind::Flags: return {};
      case NodeKind::Literal: return kept(i, literal(i));
      case NodeKind::Dot: return kept(i, dot(i));
      case NodeKind::Assertion: return assertion(i);
      case NodeKind::Perl:
      case NodeKind::Unicode:
      case NodeKind::Bracketed: return kept(i, klass(i));
      case NodeKind::Repetition: return repetition(i);
      case NodeKind::Group: {
        Frag f = tr(n.kids[0]);
        if (f.f.prec != Prec::Atom) {
          if (!charge(f.f.text.size() + 4)) return {};
          f.f.text = atom_text(f.f);
          f.f.prec = Prec::Atom;
        }
        return f;
      }
      case NodeKind::Alternation: return alternation(n);
      case NodeKind::Concat: return concat(n);
      default: return {};
    }
  }

  Frag kept(uint32_t i, Frag f) {
    if (!failed()) keep(i, f);
    return f;
  }

  static Frag leaf(std::string text) {
    Frag f;
    f.f.text = std::move(text);
    f.f.insts = 1;
    f.f.joins = kJoinsStep;
    f.f.written = f.f.text.size();
    return f;
  }

  // A literal is spelled from its case rule directly (its characters, which the analysis
  // also gives, would cost a set per literal).
  Frag literal(uint32_t i) {
    const Node& n = node(i);
    const uint8_t flags = analysis_.flags(i);
    const uint32_t c = n.c;
    if ((flags & kFlagUni) == 0 && n.hex_byte && c >= 0x80) return fail(n.span, ErrorCode::ByteEscapeWithoutUnicode);
    std::string text;
    switch (literal_case(n, flags)) {
      case LiteralCase::Exact: append_literal(text, c); break;
      case LiteralCase::AsciiPair: text = ascii_letter_either_case(c); break;
      case LiteralCase::UnicodeFold: text = case_insensitive_char_text(c); break;
    }
    return leaf(std::move(text));
  }

  Frag dot(uint32_t i) {
    const uint8_t flags = analysis_.flags(i);
    if ((flags & kFlagUni) == 0) return fail(node(i).span, ErrorCode::DotWithoutUnicode);
    if ((flags & kFlagS) != 0) return leaf("(?s:.)");
    return leaf((flags & kFlagR) != 0 ? "[^\\x{A}\\x{D}]" : "[^\\x{A}]");
  }

  // RE2 spells the anchors outside CRLF mode and ASCII \b and \B; the context pass spells
  // the rest.
  Frag assertion(uint32_t i) {
    Frag f;
    if (analysis_.has_context(i)) return f;
    f.f.text = native_assertion_text(node(i), analysis_.flags(i));
    f.f.joins = kJoinsStep;
    f.f.written = f.f.text.size();
    keep(i, f);
    return f;
  }

  // A class counts at least one instruction for each range beyond ASCII and one for each two
  // ASCII ranges (RE2 gives a class that holds both cases of letters one instruction for
  // both): its RE2 program has a byte instruction of its own for each. A large class is
  // measured when the pattern may come near the size limit (measure_), once per text.
  Frag klass(uint32_t i) {
    const CharacterSet& c = analysis_.characters(i, class_work);
    if (!c.ok) return fail(c.error);
    std::string text = set_class_text(c.members);
    uint64_t ascii_ranges = 0;
    uint64_t other_ranges = 0;
    for (const CodePointRange& r : c.members.ranges()) ++(r.hi < 0x80 ? ascii_ranges : other_ranges);
    if (!charge(text.size())) return {};
    const uint64_t lower = std::max<uint64_t>(1, (ascii_ranges + 1) / 2 + other_ranges);
    const uint64_t likely = std::max<uint64_t>(lower, (ascii_ranges + other_ranges) * 7 / 4);
    uint64_t insts = lower;
    if (other_ranges >= kMeasuredClassRanges) {
      if (!measure_) {
        unmeasured_ = true;
      } else {
        auto it = measured_.find(text);
        if (it == measured_.end()) {
          if (!charge(re2_work(text.size(), 1, lower))) return {};
          const uint64_t base = re2_base_program_size();
          const uint64_t one = re2_program_size(text);
          it = measured_.emplace(text, one > base ? one - base : 0).first;
        }
        insts = std::max(lower, it->second);
      }
    }
    Frag f = leaf(std::move(text));
    f.f.insts = insts;
    f.likely = measure_ ? insts : likely;
    return f;
  }

  // ---- structure ----
  // Keeps the texts of the children without context assertions when some child has one.
  void keep_plain_kids(const Node& n, const std::vector<Frag>& kids) {
    const bool any = std::any_of(n.kids.begin(), n.kids.end(), [this](uint32_t k) { return analysis_.has_context(k); });
    if (!any || failed()) return;
    for (size_t j = 0; j < kids.size(); ++j) {
      if (!analysis_.has_context(n.kids[j])) keep(n.kids[j], kids[j]);
    }
  }

  Frag concat(const Node& n) {
    std::vector<Frag> items;
    items.reserve(n.kids.size());
    for (uint32_t k : n.kids) {
      items.push_back(tr(k));
      if (failed()) return {};
    }
    keep_plain_kids(n, items);
    uint64_t bytes = 0;
    for (const Frag& f : items) bytes += f.f.text.size() + 4;
    if (!charge(bytes)) return {};
    Frag out;
    size_t pieces = 0;
    Prec last = Prec::Atom;
    for (const Frag& f : items) {
      // An empty text estimates nothing RE2 would flatten (its joins are kJoinsEmpty).
      static_cast<Re2Estimate&>(out.f) = estimate_then(out.f, f.f);
      out.likely = saturating_add(out.likely, f.likely);
      if (f.f.text.empty()) continue;
      ++pieces;
      append_concat_item(out.f.text, f.f.text, f.f.prec);
      last = f.f.prec;
    }
    out.f.prec = concat_prec(pieces, last);
    return out;
  }

  Frag alternation(const Node& n) {
    std::vector<Frag> branches;
    branches.reserve(n.kids.size());
    for (uint32_t k : n.kids) {
      branches.push_back(tr(k));
      if (failed()) return {};
    }
    keep_plain_kids(n, branches);
    uint64_t bytes = 0;
    for (const Frag& f : branches) bytes += f.f.text.size() + 1;
    if (!charge(bytes)) return {};
    const auto [insts, likely] = alternation_insts(n);
    if (failed()) return {};
    // Alternatives never need a group: alternation binds least.
    Frag out;
    for (size_t j = 0; j < branches.size(); ++j) {
      const Frag& f = branches[j];
      if (j > 0) out.f.text += "|";
      out.f.text += f.f.text;
      static_cast<Re2Estimate&>(out.f) = j == 0 ? static_cast<const Re2Estimate&>(f.f) : estimate_or(out.f, f.f);
    }
    out.f.insts = insts;
    out.likely = likely;
    out.f.prec = Prec::Alt;
    return out;
  }

  Frag repetition(uint32_t i) {
    const Node& n = node(i);
    Frag body = tr(n.kids[0]);
    if (failed()) return {};
    keep_plain_kids(n, {body});
    Frag out;
    if (!n.unbounded && n.max == 0) return out;  // x{0} matches the empty text
    const bool greedy = n.greedy != ((analysis_.flags(i) & kFlagU) != 0);
    if (analysis_.has_context(n.kids[0])) {
      // The context pass spells this repetition from its body's parts; only the bounds of
      // its size are needed here (no text, and no part of it measured).
      out.f.insts = repetition_insts(body.f.insts, n.min, n.max, n.unbounded);
      out.f.written = repetition_written(body.f.written, n.min, n.max, n.unbounded);
      out.likely = repetition_insts(body.likely, n.min, n.max, n.unbounded);
      return out;
    }
    if (!charge(body.f.text.size() + 8)) return {};
    const std::string atom = atom_text(body.f);
    RepeatedText r =
        repeat(RepeatBody{atom, body.f, analysis_.width(n.kids[0]) >= 0}, n.min, n.max, n.unbounded, greedy, meter_);
    if (r.size_exceeded) {
      size_exceeded = true;
      return {};
    }
    out.f = std::move(r.fragment);
    out.likely = std::max(out.f.insts, repetition_insts(body.likely, n.min, n.max, n.unbounded));
    return out;
  }

  // The parts of a branch in order, through groups and concatenations, without the empty
  // ones.
  void items_of(uint32_t b, std::vector<uint32_t>& out) {
    sequence_items(ast_, b, out);
    std::erase_if(out,
                  [this](uint32_t i) { return node(i).kind == NodeKind::Empty || node(i).kind == NodeKind::Flags; });
  }

  // A lower bound on RE2's instructions for the alternation `n` (and the same from the likely
  // counts). RE2 factors the leading parts that neighbouring branches share (ab|ac is
  // a(?:b|c)) and merges branches that are one character or class into one class, but it
  // keeps the rest of every branch: beyond the largest branch, the alternation needs the
  // instructions of each branch after the parts it shares with the branch before it (parts
  // compared by their texts' hashes: two that only collide count as shared, which can only
  // lower the bound), unless one character or class is all that is left of it.
  std::pair<uint64_t, uint64_t> alternation_insts(const Node& n) {
    uint64_t largest = 0;
    uint64_t largest_likely = 0;
    uint64_t rest = 0;
    uint64_t rest_likely = 0;
    std::vector<uint32_t> before;
    std::vector<uint32_t> items;
    for (uint32_t b : n.kids) {
      items.clear();
      items_of(b, items);
      if (!charge(kNodeWork + items.size())) return {0, 0};
      largest = std::max(largest, info_[b].insts);
      largest_likely = std::max(largest_likely, info_[b].likely);
      size_t shared = 0;
      uint64_t shared_insts = 0;
      uint64_t shared_likely = 0;
      while (shared < items.size() && shared < before.size() &&
             info_[items[shared]].hash == info_[before[shared]].hash) {
        shared_insts += info_[items[shared]].insts;
        shared_likely += info_[items[shared]].likely;
        ++shared;
      }
      const bool one_class_left = items.size() - shared == 1 && is_character_kind(node(items[shared]).kind);
      if (!one_class_left) {
        rest = saturating_add(rest, info_[b].insts - std::min(info_[b].insts, shared_insts));
        rest_likely = saturating_add(rest_likely, info_[b].likely - std::min(info_[b].likely, shared_likely));
      }
      std::swap(before, items);
    }
    return {std::max(largest, rest), std::max(largest_likely, rest_likely)};
  }

  // What an alternation reads of each node after its translation.
  struct NodeInfo {
    size_t hash = 0;      // of its RE2 text
    uint64_t insts = 0;   // its Frag's f.insts
    uint64_t likely = 0;  // its Frag's likely
  };

  Analysis& analysis_;
  const Ast& ast_;
  WorkMeter& meter_;
  bool measure_ = false;
  bool keeps_texts_ = false;  // the pattern holds a context assertion
  bool unmeasured_ = false;
  std::unordered_map<std::string, uint64_t> measured_;  // class text -> its instructions
  std::vector<NodeInfo> info_ = std::vector<NodeInfo>(ast_.nodes.size());
};

// The translation, with the context pass's memo on or off.
Translation translate_with(Analysis& analysis, WorkMeter& meter, bool memoize) {
  Translation out;
  auto pass = std::make_unique<NodeTranslator>(analysis, meter, false);
  Frag f = pass->run();
  // A pattern whose large classes, counted as RE2 usually compiles them, may come near the
  // size limit is translated again with those classes measured, so that one past the limit
  // is refused here rather than after RE2 has compiled it.
  // (The class evaluation runs again under its own budget; the meter counts both passes.)
  if (!pass->size_exceeded && !pass->error && pass->unmeasured() && f.likely > kMaxProgramSize / 2) {
    pass = std::make_unique<NodeTranslator>(analysis, meter, true);
    f = pass->run();
  }
  NodeTranslator& t = *pass;
  out.class_work = t.class_work;
  out.largest_fragment = t.largest_fragment;
  if (t.size_exceeded) {
    out.size_exceeded = true;
    return out;
  }
  if (t.error) {
    out.error = *t.error;
    return out;
  }
  // The instructions counted so far are a lower bound on RE2's program: past the limit, the
  // program is refused without being compiled.
  if (f.f.insts > kMaxProgramSize) {
    out.size_exceeded = true;
    return out;
  }
  if (!analysis.has_context(analysis.ast().root)) {
    out.re2 = std::move(f.f.text);
    out.joins = f.f.joins;
    out.written = f.f.written;
    out.insts = f.f.insts;
    out.ok = true;
    return out;
  }
  ContextTranslation c = translate_context(analysis, t.node_texts, meter, memoize);
  out.class_work += c.class_work;
  if (c.size_exceeded) {
    out.size_exceeded = true;
    return out;
  }
  if (!c.ok) {
    out.error = c.error;
    return out;
  }
  out.largest_fragment = std::max<uint64_t>(out.largest_fragment, c.re2.size());
  out.re2 = std::move(c.re2);
  out.joins = c.joins;
  out.written = c.written;
  out.insts = c.insts;
  out.prefix = c.prefix;
  out.start_marker = c.start_marker;
  out.re2_later = std::move(c.re2_later);
  out.suffix = c.suffix;
  out.exact = c.exact;
  out.ok = true;
  return out;
}

}  // namespace

Translation translate(Analysis& analysis, WorkMeter& meter) { return translate_with(analysis, meter, true); }

Translation translate(const Ast& ast, bool unicode) {
  Analysis analysis(ast, unicode ? kFlagUni : 0);
  WorkMeter unlimited(UINT64_MAX);
  return translate_with(analysis, unlimited, true);
}

Translation translate_without_memo(const Ast& ast, bool unicode) {
  Analysis analysis(ast, unicode ? kFlagUni : 0);
  WorkMeter unlimited(UINT64_MAX);
  return translate_with(analysis, unlimited, false);
}

}  // namespace vantorel::regex
