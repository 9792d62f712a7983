// The translator: walks the parsed tree with the current flags and produces RE2 text built
// only from constructs whose RE2 meaning is the dialect's. Unicode-off scopes reject what can
// match invalid UTF-8 or needs Unicode data (the caller then retries with Unicode on). A
// pattern with assertions RE2 cannot spell goes on to the context pass, which this pass
// hands the flags of every node and the texts of the parts without such assertions.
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
#include "regex/assertions.hpp"
#include "regex/class.hpp"
#include "regex/context.hpp"
#include "regex/repeat.hpp"
#include "regex/tables.hpp"

namespace vantorel::regex {

namespace {

// The translation of one node, with what its parent needs to know of it.
struct Frag {
  Fragment f;
  int64_t width = 0;  // characters every match consumes, or -1 when matches differ in length
  bool ctx = false;   // holds a context assertion (the context pass spells the node)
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

class Translator {
 public:
  Translator(const Ast& ast, bool unicode, WorkMeter& meter, bool measure)
      : ast_(ast), meter_(meter), measure_(measure) {
    flags_ = unicode ? kFlagUni : 0;
    pass_one.flags.assign(ast.nodes.size(), 0);
    pass_one.texts.resize(ast.nodes.size());
    pass_one.has_text.assign(ast.nodes.size(), 0);
  }

  std::optional<SyntaxError> error;
  bool size_exceeded = false;
  uint64_t class_work = 0;        // ranges read by class evaluation
  uint64_t largest_fragment = 0;  // bytes of the longest RE2 text made for one node
  PassOne pass_one;

  Frag run() { return tr(ast_.root); }

  // Whether a class of the pattern counted its lower bound where it could have been measured.
  [[nodiscard]] bool unmeasured() const { return unmeasured_; }

 private:
  [[nodiscard]] bool has(uint8_t flag) const { return (flags_ & flag) != 0; }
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
    pass_one.flags[i] = flags_;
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
    pass_one.texts[i] = f.f;
    pass_one.has_text[i] = 1;
  }

  Frag tr_node(uint32_t i) {
    if (failed() || !charge(kNodeWork)) return {};
    const Node& n = node(i);
    switch (n.kind) {
      case NodeKind::Empty: return {};
      case NodeKind::Flags: apply(n.flags); return {};
      case NodeKind::Literal: return kept(i, literal(n));
      case NodeKind::Dot: return kept(i, dot(n));
      case NodeKind::Assertion: return assertion(i, n);
      case NodeKind::Perl:
      case NodeKind::Unicode:
      case NodeKind::Bracketed: return kept(i, klass(i));
      case NodeKind::Repetition: return repetition(n);
      case NodeKind::Group: {
        const uint8_t saved = flags_;
        apply(n.flags);
        Frag f = tr(n.kids[0]);
        flags_ = saved;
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

  void apply(const FlagChange& c) { flags_ = static_cast<uint8_t>((flags_ | c.on) & ~c.off); }

  static Frag leaf(std::string text) {
    Frag f;
    f.f.text = std::move(text);
    f.f.insts = 1;
    f.f.joins = kJoinsStep;
    f.f.written = f.f.text.size();
    f.width = 1;
    return f;
  }

  Frag literal(const Node& n) {
    const uint32_t c = n.c;
    const bool ascii_letter = c < 0x80 && (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    std::string text;
    if (!has(kFlagUni)) {
      if (n.hex_byte && c >= 0x80) return fail(n.span, ErrorCode::ByteEscapeWithoutUnicode);
      if (has(kFlagI) && ascii_letter) {
        text = ascii_letter_either_case(c);
      } else {
        append_literal(text, c);
      }
    } else if (has(kFlagI) && (c >= 0x80 || ascii_letter)) {
      text = case_insensitive_char_text(c);
    } else {
      append_literal(text, c);
    }
    return leaf(std::move(text));
  }

  Frag dot(const Node& n) {
    if (!has(kFlagUni)) return fail(n.span, ErrorCode::DotWithoutUnicode);
    if (has(kFlagS)) return leaf("(?s:.)");
    return leaf(has(kFlagR) ? "[^\\x{A}\\x{D}]" : "[^\\x{A}]");
  }

  // RE2 spells the anchors outside CRLF mode and ASCII \b and \B; the context pass spells
  // the rest.
  Frag assertion(uint32_t i, const Node& n) {
    Frag f;
    if (is_context_assertion(n, flags_)) {
      f.ctx = true;
      return f;
    }
    const auto k = static_cast<AssertKind>(n.sub);
    if (is_word_assertion(n)) {
      f.f.text = k == AssertKind::WordBoundary ? "\\b" : "\\B";
    } else {
      f.f.text = anchor_text(k, has(kFlagM));
    }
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
    ClassTranslation c = translate_class(ast_, i, flags_, class_work);
    if (!c.ok) return fail(c.error);
    if (!charge(c.text.size())) return {};
    const uint64_t lower = std::max<uint64_t>(1, (c.ascii_ranges + 1) / 2 + c.other_ranges);
    const uint64_t likely = std::max<uint64_t>(lower, (c.ascii_ranges + c.other_ranges) * 7 / 4);
    uint64_t insts = lower;
    if (c.other_ranges >= kMeasuredClassRanges) {
      if (!measure_) {
        unmeasured_ = true;
      } else {
        auto it = measured_.find(c.text);
        if (it == measured_.end()) {
          if (!charge(re2_work(c.text.size(), 1, lower))) return {};
          const uint64_t base = re2_base_program_size();
          const uint64_t one = re2_program_size(c.text);
          it = measured_.emplace(c.text, one > base ? one - base : 0).first;
        }
        insts = std::max(lower, it->second);
      }
    }
    Frag f = leaf(std::move(c.text));
    f.f.insts = insts;
    f.likely = measure_ ? insts : likely;
    return f;
  }

  // ---- structure ----
  // Keeps the texts of the children without context assertions when some child has one.
  void keep_plain_kids(const Node& n, const std::vector<Frag>& kids) {
    const bool any = std::any_of(kids.begin(), kids.end(), [](const Frag& f) { return f.ctx; });
    if (!any || failed()) return;
    for (size_t j = 0; j < kids.size(); ++j) {
      if (!kids[j].ctx) keep(n.kids[j], kids[j]);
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
    for (const Frag& f : items) {
      out.width = (out.width < 0 || f.width < 0) ? -1 : out.width + f.width;
      out.ctx = out.ctx || f.ctx;
      out.f.product = std::max(out.f.product, f.f.product);
      out.f.insts = saturating_add(out.f.insts, f.f.insts);
      out.likely = saturating_add(out.likely, f.likely);
      out.f.written = saturating_add(out.f.written, f.f.written);
      if (f.f.text.empty()) continue;
      out.f.joins = joins_then(out.f.joins, f.f.joins);
      ++pieces;
      out.f.text += f.f.prec == Prec::Alt ? "(?:" + f.f.text + ")" : f.f.text;
      out.f.prec = f.f.prec == Prec::Alt ? Prec::Atom : f.f.prec;
    }
    if (pieces > 1) out.f.prec = Prec::Concat;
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
    Frag out;
    out.f.insts = insts;
    out.likely = likely;
    for (size_t j = 0; j < branches.size(); ++j) {
      const Frag& f = branches[j];
      out.width = j == 0 ? f.width : (out.width == f.width ? out.width : -1);
      if (j > 0) out.f.text += "|";
      out.f.text += f.f.text;
      out.ctx = out.ctx || f.ctx;
      out.f.product = std::max(out.f.product, f.f.product);
      out.f.joins = j == 0 ? f.f.joins : joins_or(out.f.joins, f.f.joins);
      out.f.written = saturating_add(out.f.written, f.f.written);
    }
    out.f.prec = Prec::Alt;
    return out;
  }

  Frag repetition(const Node& n) {
    Frag body = tr(n.kids[0]);
    if (failed()) return {};
    keep_plain_kids(n, {body});
    Frag out;
    out.ctx = body.ctx;
    out.width = (!n.unbounded && n.min == n.max && body.width >= 0) ? body.width * n.min : -1;
    if (body.width == 0) out.width = 0;
    if (!n.unbounded && n.max == 0) {  // x{0} matches the empty text
      out.width = 0;
      return out;
    }
    const bool greedy = n.greedy != has(kFlagU);
    if (body.ctx) {
      // The context pass spells this repetition from its body's parts; only the bounds of
      // its size are needed here (no text, and no part of it measured).
      out.f.insts = repetition_insts(body.f.insts, n.min, n.max, n.unbounded);
      out.f.written = repetition_written(body.f.written, n.min, n.max, n.unbounded);
      out.likely = repetition_insts(body.likely, n.min, n.max, n.unbounded);
      return out;
    }
    if (!charge(body.f.text.size() + 8)) return {};
    const std::string atom = atom_text(body.f);
    RepeatedText r = repeat(RepeatBody{atom, body.f.product, body.f.insts, body.f.joins, body.width >= 0,
                                       body.f.written},
                            n.min, n.max, n.unbounded, greedy, meter_);
    if (r.size_exceeded) {
      size_exceeded = true;
      return {};
    }
    out.f.text = std::move(r.text);
    out.f.prec = r.chained ? Prec::Concat : Prec::Repeat;
    out.f.product = r.product;
    out.f.insts = r.insts;
    out.f.joins = r.joins;
    out.f.written = r.written;
    out.likely = std::max(r.insts, repetition_insts(body.likely, n.min, n.max, n.unbounded));
    return out;
  }

  // The parts of a branch in order, through groups and concatenations, without the empty
  // ones.
  void items_of(uint32_t b, std::vector<uint32_t>& out) {
    sequence_items(ast_, b, out);
    std::erase_if(out, [this](uint32_t i) { return node(i).kind == NodeKind::Empty || node(i).kind == NodeKind::Flags; });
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
      const bool one_class_left = items.size() - shared == 1 && is_class_or_char(node(items[shared]).kind);
      if (!one_class_left) {
        rest = saturating_add(rest, info_[b].insts - std::min(info_[b].insts, shared_insts));
        rest_likely = saturating_add(rest_likely, info_[b].likely - std::min(info_[b].likely, shared_likely));
      }
      std::swap(before, items);
    }
    return {std::max(largest, rest), std::max(largest_likely, rest_likely)};
  }

  static bool is_class_or_char(NodeKind k) {
    return k == NodeKind::Literal || k == NodeKind::Dot || k == NodeKind::Perl || k == NodeKind::Unicode ||
           k == NodeKind::Bracketed;
  }

  // What an alternation reads of each node after its translation.
  struct NodeInfo {
    size_t hash = 0;     // of its RE2 text
    uint64_t insts = 0;  // its Frag's f.insts
    uint64_t likely = 0; // its Frag's likely
  };

  const Ast& ast_;
  WorkMeter& meter_;
  bool measure_ = false;
  bool unmeasured_ = false;
  std::unordered_map<std::string, uint64_t> measured_;  // class text -> its instructions
  std::vector<NodeInfo> info_ = std::vector<NodeInfo>(ast_.nodes.size());
  uint8_t flags_ = 0;
};

// The translation, with the context pass's memo on or off.
Translation translate_with(const Ast& ast, bool unicode, WorkMeter& meter, bool memoize) {
  Translation out;
  auto pass = std::make_unique<Translator>(ast, unicode, meter, false);
  Frag f = pass->run();
  // A pattern whose large classes, counted as RE2 usually compiles them, may come near the
  // size limit is translated again with those classes measured, so that one past the limit
  // is refused here rather than after RE2 has compiled it.
  // (The class evaluation runs again under its own budget; the meter counts both passes.)
  if (!pass->size_exceeded && !pass->error && pass->unmeasured() && f.likely > kMaxProgramSize / 2) {
    pass = std::make_unique<Translator>(ast, unicode, meter, true);
    f = pass->run();
  }
  Translator& t = *pass;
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
  if (!f.ctx) {
    out.re2 = std::move(f.f.text);
    out.joins = f.f.joins;
    out.written = f.f.written;
    out.insts = f.f.insts;
    out.ok = true;
    return out;
  }
  ContextTranslation c = translate_context(ast, t.pass_one, meter, memoize);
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

Translation translate(const Ast& ast, bool unicode) {
  WorkMeter unlimited(UINT64_MAX);
  return translate(ast, unicode, unlimited);
}

Translation translate_without_memo(const Ast& ast, bool unicode) {
  WorkMeter unlimited(UINT64_MAX);
  return translate_with(ast, unicode, unlimited, false);
}

Translation translate(const Ast& ast, bool unicode, WorkMeter& meter) { return translate_with(ast, unicode, meter, true); }

}  // namespace vantorel::regex
