// The compilation pipeline: parse, analyse, translate, build, check the size; each failure
// becomes its error text here. Then the build policy of a Regex over it.
#include "regex/compile.hpp"

#include "regex/analysis.hpp"
#include "regex/dfa.hpp"
#include "regex/error.hpp"
#include "regex/line_start.hpp"
#include "regex/parse.hpp"
#include "regex/repeat.hpp"
#include "regex/translate.hpp"

namespace vantorel::regex {

namespace {

// Whether the wrapped pattern is its wrapper around exactly one bracket class: "^(?:[...])"
// or "(?:[...])", the class's span running from after "(?:" to before the final ")".
bool single_bracket_class(const Ast& ast) {
  const uint32_t len = static_cast<uint32_t>(ast.chars.size());
  const Node* root = &ast.nodes[ast.root];
  uint32_t group_start = 0;
  if (root->kind == NodeKind::Concat && root->kids.size() == 2 &&
      ast.nodes[root->kids[0]].kind == NodeKind::Assertion && ast.nodes[root->kids[0]].span.start == 0) {
    root = &ast.nodes[root->kids[1]];
    group_start = 1;
  }
  if (root->kind != NodeKind::Group || root->span.start != group_start || root->span.end != len) return false;
  const Node& inner = ast.nodes[root->kids[0]];
  return inner.kind == NodeKind::Bracketed && inner.span.start == group_start + 3 && inner.span.end + 1 == len;
}

// Whether the wrapped pattern is "(?:P)" with P inside the group: the root is the group and
// spans the whole text (a pattern such as "a)|(b" escapes it).
bool stays_in_group(const Ast& ast) {
  const Node& root = ast.nodes[ast.root];
  return root.kind == NodeKind::Group && root.span.start == 0 && root.span.end == ast.chars.size();
}

// compile() on the caller's meter.
CompileResult compile_counted(std::string_view wrapped, bool unicode, bool build, WorkMeter& meter) {
  CompileResult out;
  // The parse is linear, and the allowance for this text always covers it; the check only
  // keeps the meter's promise should it ever not.
  const bool exceeded_before = meter.exceeded();
  const ParseResult parsed = parse(wrapped, meter);
  if (!exceeded_before && meter.exceeded()) {
    out.error = std::string(kSizeLimitMessage);
    return out;
  }
  if (!parsed.ok) {
    out.error = format_error(wrapped, parsed.error);
    return out;
  }
  // The facts of the tree, read by the translation and the DFA alike.
  Analysis analysis(parsed.ast, unicode ? kFlagUni : 0);
  Translation t = translate(analysis, meter);
  out.class_work = t.class_work;
  out.largest_fragment = t.largest_fragment;
  if (t.size_exceeded) {
    out.error = std::string(kSizeLimitMessage);
    return out;
  }
  if (!t.ok) {
    out.error = format_error(wrapped, t.error);
    return out;
  }
  if (!build) return out;
  // What RE2 will do beyond compiling the instructions that kMaxProgramSize bounds (whose
  // cost is about proportional to them): read and write out a text far larger than such a
  // program needs (counted repetitions of parts that compile to little, alternatives that are
  // all empty), and flatten the program where the exits of optional parts and loops meet
  // (regex/joins.hpp). Counted before RE2 is asked.
  if (!meter.charge(saturating_add(re2_excess_work(t.re2.size(), t.written, t.insts),
                                   saturating_mul(joins_total(t.joins), kJoinWork)))) {
    out.error = std::string(kSizeLimitMessage);
    return out;
  }
  const bool context = t.prefix || t.suffix || t.start_marker;
  // The anchored text nests one level deeper (its root is "^" and the group), so it is
  // served only when that level is still within the limit.
  const bool serves_anchored = !context && parsed.depth < kNestLimit && stays_in_group(parsed.ast);
  std::shared_ptr<const ByteDfa> dfa;
  if (serves_anchored) dfa = ByteDfa::build(analysis);
  // A text that reads no context is matched as it stands, so its matches begin where the
  // pattern says they do.
  const LineStartFacts line_starts = context ? LineStartFacts{} : line_start_facts(analysis);
  BuiltExpression built =
      build_expression(std::move(t.re2), MatchShape{t.prefix, t.start_marker, std::move(t.re2_later), t.suffix},
                       std::move(dfa), line_starts);
  if (!built.expression) {
    // RE2 is handed only text it accepts, apart from its own size limit; should it refuse
    // anything else, its description is shown under the pattern.
    out.error = built.too_large ? std::string(kSizeLimitMessage) : format_unlocated_error(wrapped, built.re2_error);
    return out;
  }
  if (built.expression->program_size() > kMaxProgramSize) {
    out.error = std::string(kSizeLimitMessage);
    return out;
  }
  out.single_class = single_bracket_class(parsed.ast);
  out.serves_anchored = serves_anchored;
  out.exact = t.exact;
  out.expression = std::move(built.expression);
  return out;
}

}  // namespace

CompileResult compile(std::string_view wrapped, bool unicode, bool build, WorkMeter& meter) {
  meter.allow(saturating_mul(kCompileWorkPerByte, wrapped.size()));
  CompileResult out = compile_counted(wrapped, unicode, build, meter);
  out.work = meter.used();
  out.work_budget = meter.budget();
  return out;
}

CompileResult compile(std::string_view wrapped, bool unicode, bool build) {
  WorkMeter meter(kMaxCompileWork);
  return compile(wrapped, unicode, build, meter);
}

CompiledPattern compile_pattern(std::string_view pattern) {
  const std::string p(pattern);
  const std::string anchored_text = "^(?:" + p + ")";
  const std::string unanchored_text = "(?:" + p + ")";
  CompiledPattern out;

  // The byte road: the two whitespace-run patterns, or a candidate for the single-byte road:
  // [inner] with no '[' inside and an inner text that is not empty once unescaped (it is
  // empty only when it is empty or a lone backslash).
  bool single_byte_candidate = false;
  if (p == "\\s+" || p == "\\s*") {
    out.road = ByteRoad::WhitespaceRun;
  } else if (p.size() >= 2 && p.front() == '[' && p.back() == ']') {
    const std::string_view inner = std::string_view(p).substr(1, p.size() - 2);
    single_byte_candidate = inner.find('[') == std::string_view::npos && !inner.empty() && inner != "\\";
  }

  // Unicode off for both texts first; if either fails, both are built with Unicode on.
  //
  // One RE2 program serves both roles when the pattern stays inside its group and reads no
  // context: "^(?:P)" is then "(?:P)" run anchored at the start, and the two texts build or
  // fail together (the anchored one's program is the unanchored one's without its search
  // loop, so the size limit decides the same). Only an error needs the anchored text's own
  // build, for its message.
  //
  // When the unanchored text passes the size limit, so does the anchored one, whose program
  // is the same but for the search loop's few instructions: its front end still runs, since
  // its own error (one more level of nesting) comes first, but its program is not built.
  //
  // All the compilations of one pattern count their work on one meter, so that the budget
  // bounds the whole construction (regex/budget.hpp).
  WorkMeter meter(kMaxCompileWork);
  auto both = [&](bool unicode, CompileResult& a, CompileResult& u) {
    u = compile(unanchored_text, unicode, true, meter);
    if (u.expression && u.serves_anchored) {
      a.expression = u.expression->anchored_view();
      return true;
    }
    const bool too_large = !u.expression && u.error == kSizeLimitMessage;
    a = compile(anchored_text, unicode, !too_large, meter);
    if (too_large && a.error.empty()) a.error = u.error;
    return a.expression && u.expression;
  };
  CompileResult a;
  CompileResult u;
  const bool ascii = both(false, a, u);
  if (!ascii && !both(true, a, u)) {
    out.error = !a.expression ? std::move(a.error) : std::move(u.error);
    out.work = meter.used();
    out.work_budget = meter.budget();
    return out;
  }

  // The single-byte road only for a pattern that is exactly one bracket class built with
  // Unicode off: its members are then ASCII characters, each one byte, so testing one byte
  // against class_set gives the expression's verdict everywhere. class_set is read off the
  // compiled expression itself, one probe per ASCII byte. Every other class stays general.
  if (single_byte_candidate && ascii && u.single_class) {
    out.road = ByteRoad::SingleByte;
    for (unsigned b = 0; b < 128; ++b) {
      const char c = static_cast<char>(b);
      uint64_t end;
      if (a.expression->match_prefix(&c, 1, &end) && end == 1) out.class_set.insert(b);
    }
  }
  out.anchored = std::move(a.expression);
  out.unanchored = std::move(u.expression);
  out.work = meter.used();
  out.work_budget = meter.budget();
  return out;
}

}  // namespace vantorel::regex
