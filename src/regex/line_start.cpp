// The line-start facts of a pattern, from its tree: where its matches begin, through
// groups, concatenations, alternations and repetitions of at least one, under the flags in
// force at each node (read from the pattern's analysis).
#include "regex/line_start.hpp"

#include <optional>
#include <string>

namespace vantorel::regex {

namespace {

class Facts {
 public:
  explicit Facts(const Analysis& analysis) : analysis_(analysis), ast_(analysis.ast()) {}

  // True when every match of node i begins at a line start.
  [[nodiscard]] bool at_line_start(uint32_t i) const {
    const Node& n = ast_.nodes[i];
    switch (n.kind) {
      case NodeKind::Assertion: return anchors_line(i);
      case NodeKind::Group: return at_line_start(n.kids[0]);
      case NodeKind::Repetition: return n.min >= 1 && at_line_start(n.kids[0]);
      case NodeKind::Alternation:
        for (uint32_t k : n.kids) {
          if (!at_line_start(k)) return false;
        }
        return !n.kids.empty();
      case NodeKind::Concat:
        // The leading items that consume nothing all hold at the match's start: one line
        // anchor among them is enough, and the first item that consumes decides otherwise.
        for (uint32_t k : n.kids) {
          const Node& item = ast_.nodes[k];
          if (item.kind == NodeKind::Empty || item.kind == NodeKind::Flags) continue;
          if (item.kind == NodeKind::Assertion) {
            if (anchors_line(k)) return true;
            continue;
          }
          return at_line_start(k);
        }
        return false;
      default: return false;
    }
  }

  // The bytes every match of node i begins with, when it always holds a byte; nullopt when
  // it may be empty or the node is beyond this reading (classes, case-insensitive letters).
  [[nodiscard]] std::optional<ByteSet> first_bytes(uint32_t i) const {
    const Node& n = ast_.nodes[i];
    switch (n.kind) {
      case NodeKind::Literal: {
        if ((analysis_.flags(i) & kFlagI) != 0) return std::nullopt;
        std::string encoded;
        append_utf8(encoded, n.c);
        return ByteSet::of(static_cast<unsigned char>(encoded[0]));
      }
      case NodeKind::Group: return first_bytes(n.kids[0]);
      case NodeKind::Repetition:
        if (n.min == 0) return std::nullopt;
        return first_bytes(n.kids[0]);
      case NodeKind::Alternation: {
        ByteSet all;
        for (uint32_t k : n.kids) {
          const std::optional<ByteSet> b = first_bytes(k);
          if (!b) return std::nullopt;
          all = all | *b;
        }
        if (n.kids.empty()) return std::nullopt;
        return all;
      }
      case NodeKind::Concat:
        // Items that consume nothing are passed over; the first that consumes gives the byte.
        for (uint32_t k : n.kids) {
          const NodeKind kind = ast_.nodes[k].kind;
          if (kind == NodeKind::Empty || kind == NodeKind::Flags || kind == NodeKind::Assertion) continue;
          return first_bytes(k);
        }
        return std::nullopt;
      default: return std::nullopt;
    }
  }

 private:
  // The assertion i holds only at line starts: ^ (without m it is the text's start), \A, but
  // not ^ in multi-line CRLF mode, which also holds after a carriage return.
  [[nodiscard]] bool anchors_line(uint32_t i) const {
    const auto k = static_cast<AssertKind>(ast_.nodes[i].sub);
    if (k == AssertKind::StartText) return true;
    return k == AssertKind::StartLine && !((analysis_.flags(i) & kFlagM) != 0 && (analysis_.flags(i) & kFlagR) != 0);
  }

  const Analysis& analysis_;
  const Ast& ast_;
};

}  // namespace

LineStartFacts line_start_facts(const Analysis& analysis) {
  LineStartFacts out;
  const Ast& ast = analysis.ast();
  if (ast.nodes.empty()) return out;
  const Facts facts(analysis);
  out.only_at_line_start = facts.at_line_start(ast.root);
  if (out.only_at_line_start) {
    if (const std::optional<ByteSet> first = facts.first_bytes(ast.root)) out.first = *first;
  }
  return out;
}

}  // namespace vantorel::regex
