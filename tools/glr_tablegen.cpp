// Table generator of the GLR parse engine: reads the LALR(1) automaton that
// Bison writes with --xml and writes the grammar's parse tables as a C++
// source (the compact form of elkhound/parse_tables.h) and a header that
// declares them. It knows no particular grammar.
//
// Numbering of the tables:
// - terminals: by token number when the terminals other than "error" have
//   exactly the numbers 0..N-1 (so a grammar can fix them to its lexer's
//   kinds), else in Bison's symbol order; the end token is named "EOF";
// - nonterminals: 0 "empty" (no productions), 1 "__EarlyStartSymbol"
//   (Bison's $accept), then Bison's nonterminals in symbol order, which
//   follows their first declaration;
// - productions: Bison's rule numbers (rule 0 is "$accept: start EOF");
// - states: Bison's state numbers.
// Every cell that Bison left with several actions (its unresolved
// conflicts) becomes an ambiguous cell: the shift first, then the
// reductions by rule number. Bison must be run with
// lr.default-reduction=accepting, so that every reduction is listed with
// its lookahead.
//
// Usage: glr_tablegen XML OUT.cpp OUT.h NAMESPACE NAME
// It builds without the program's library, which holds its output.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& msg) { throw std::runtime_error(msg); }

// ---------------------------------------------------------------------------
// A reader for the XML subset Bison writes: elements with attributes, text,
// the five predefined entities and numeric character references, the XML
// declaration and comments.

struct Element {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::vector<std::unique_ptr<Element>> children;
  std::string text;

  const std::string& attr(const std::string& key) const {
    auto it = attrs.find(key);
    if (it == attrs.end()) fail("<" + name + "> has no attribute " + key);
    return it->second;
  }
  const Element* child(const std::string& n) const {
    for (auto& c : children)
      if (c->name == n) return c.get();
    return nullptr;
  }
  const Element& need(const std::string& n) const {
    const Element* c = child(n);
    if (!c) fail("<" + name + "> has no <" + n + ">");
    return *c;
  }
  std::vector<const Element*> all(const std::string& n) const {
    std::vector<const Element*> r;
    for (auto& c : children)
      if (c->name == n) r.push_back(c.get());
    return r;
  }
};

class Xml_reader {
 public:
  // Elements named in skip are read but not kept (Bison's item sets are
  // most of the file and the tables do not need them).
  Xml_reader(std::string text, std::set<std::string> skip) : s_(std::move(text)), skip_(std::move(skip)) {}

  std::unique_ptr<Element> document() {
    for (;;) {
      skip_space();
      if (starts("<?")) {
        skip_past("?>");
      } else if (starts("<!--")) {
        skip_past("-->");
      } else if (starts("<!")) {
        skip_past(">");
      } else {
        break;
      }
    }
    if (!starts("<")) fail("no root element");
    return element(false);
  }

 private:
  bool starts(const char* p) const { return s_.compare(pos_, std::char_traits<char>::length(p), p) == 0; }
  void skip_space() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  void skip_past(const char* p) {
    size_t at = s_.find(p, pos_);
    if (at == std::string::npos) fail(std::string("unterminated XML construct, expected ") + p);
    pos_ = at + std::char_traits<char>::length(p);
  }
  std::string name() {
    size_t b = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '-' ||
                                s_[pos_] == '_' || s_[pos_] == ':' || s_[pos_] == '.'))
      ++pos_;
    if (b == pos_) fail("XML name expected at offset " + std::to_string(b));
    return s_.substr(b, pos_ - b);
  }
  std::string decode(const std::string& raw) const {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      size_t semi = raw.find(';', i);
      if (semi == std::string::npos) fail("bad XML entity");
      std::string ent = raw.substr(i + 1, semi - i - 1);
      if (ent == "lt") out += '<';
      else if (ent == "gt") out += '>';
      else if (ent == "amp") out += '&';
      else if (ent == "quot") out += '"';
      else if (ent == "apos") out += '\'';
      else if (!ent.empty() && ent[0] == '#') {
        long code = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X') ? std::strtol(ent.c_str() + 2, nullptr, 16)
                                                                       : std::strtol(ent.c_str() + 1, nullptr, 10);
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
      } else {
        fail("unknown XML entity &" + ent + ";");
      }
      i = semi;
    }
    return out;
  }
  // Reads one element starting at '<'; returns null when it is skipped.
  std::unique_ptr<Element> element(bool discard) {
    ++pos_;  // '<'
    auto e = std::make_unique<Element>();
    e->name = name();
    discard = discard || skip_.count(e->name) > 0;
    for (;;) {
      skip_space();
      if (pos_ >= s_.size()) fail("unterminated XML tag <" + e->name + ">");
      if (starts("/>")) {
        pos_ += 2;
        return discard ? nullptr : std::move(e);
      }
      if (s_[pos_] == '>') {
        ++pos_;
        break;
      }
      std::string key = name();
      skip_space();
      if (pos_ >= s_.size() || s_[pos_] != '=') fail("'=' expected in <" + e->name + ">");
      ++pos_;
      skip_space();
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) fail("quoted value expected");
      char q = s_[pos_++];
      size_t end = s_.find(q, pos_);
      if (end == std::string::npos) fail("unterminated attribute value");
      if (!discard) e->attrs[key] = decode(s_.substr(pos_, end - pos_));
      pos_ = end + 1;
    }
    std::string text;
    for (;;) {
      if (pos_ >= s_.size()) fail("element <" + e->name + "> not closed");
      if (starts("</")) {
        pos_ += 2;
        std::string n = name();
        if (n != e->name) fail("</" + n + "> closes <" + e->name + ">");
        skip_space();
        if (pos_ >= s_.size() || s_[pos_] != '>') fail("'>' expected");
        ++pos_;
        break;
      }
      if (starts("<!--")) {
        skip_past("-->");
      } else if (s_[pos_] == '<') {
        auto c = element(discard);
        if (c) e->children.push_back(std::move(c));
      } else {
        size_t b = pos_;
        while (pos_ < s_.size() && s_[pos_] != '<') ++pos_;
        if (!discard) text += s_.substr(b, pos_ - b);
      }
    }
    if (discard) return nullptr;
    // Bison's text content is a symbol name: trim the indentation around it.
    size_t b = text.find_first_not_of(" \t\r\n"), l = text.find_last_not_of(" \t\r\n");
    e->text = b == std::string::npos ? "" : decode(text.substr(b, l - b + 1));
    return e;
  }

  std::string s_;
  size_t pos_ = 0;
  std::set<std::string> skip_;
};

int to_int(const std::string& s) {
  size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(s, &used);
  } catch (const std::exception&) {
    fail("number expected, got \"" + s + "\"");
  }
  if (used != s.size()) fail("number expected, got \"" + s + "\"");
  return v;
}

// ---------------------------------------------------------------------------
// The tables in the engine's encoding.

struct Tables {
  std::vector<std::string> termNames, nontermNames;
  int numStates = 0;
  std::vector<std::vector<std::pair<int, int>>> actions;  // per state: (terminal, code)
  std::vector<std::vector<std::pair<int, int>>> gotos;    // per state: (nonterminal, target)
  std::vector<int> rhsLen, lhsIndex, stateSymbol, ambigTable, nontermOrder;
  int shifts = 0, reduces = 0, ambiguous = 0;
};

Tables convert(const Element& root) {
  Tables t;
  const Element& grammar = root.need("grammar");

  // Terminals.
  struct Term {
    int symbol, token;
    std::string name;
  };
  std::vector<Term> terms;
  for (const Element* e : grammar.need("terminals").all("terminal")) {
    std::string n = e->attr("name");
    if (n == "error" || n == "$undefined" || n == "YYUNDEF") continue;
    terms.push_back({to_int(e->attr("symbol-number")), to_int(e->attr("token-number")), n});
  }
  std::map<std::string, int> termIndex;
  {
    std::vector<int> tokens;
    for (auto& x : terms) tokens.push_back(x.token);
    std::sort(tokens.begin(), tokens.end());
    bool dense = true;
    for (size_t i = 0; i < tokens.size(); ++i) dense = dense && tokens[i] == static_cast<int>(i);
    auto eof = std::find_if(terms.begin(), terms.end(), [](const Term& x) { return x.token == 0; });
    if (eof == terms.end()) fail("no end token (token number 0)");
    std::sort(terms.begin(), terms.end(), [&](const Term& a, const Term& b) {
      if (dense) return a.token < b.token;
      if ((a.token == 0) != (b.token == 0)) return a.token == 0;
      return a.symbol < b.symbol;
    });
    for (size_t i = 0; i < terms.size(); ++i) {
      termIndex[terms[i].name] = static_cast<int>(i);
      t.termNames.push_back(terms[i].token == 0 ? "EOF" : terms[i].name);
    }
    termIndex["$end"] = 0;
  }

  // Nonterminals.
  std::map<std::string, int> ntIndex;
  t.nontermNames = {"empty", "__EarlyStartSymbol"};
  {
    std::vector<std::pair<int, std::string>> nts;
    for (const Element* e : grammar.need("nonterminals").all("nonterminal")) {
      std::string n = e->attr("name");
      if (n == "$accept") continue;
      if (n == "empty" || n == "__EarlyStartSymbol") fail("nonterminal name " + n + " is reserved");
      nts.emplace_back(to_int(e->attr("symbol-number")), n);
    }
    std::sort(nts.begin(), nts.end());
    ntIndex["$accept"] = 1;
    for (auto& [num, n] : nts) {
      ntIndex[n] = static_cast<int>(t.nontermNames.size());
      t.nontermNames.push_back(n);
    }
  }
  auto symbolId = [&](const std::string& n) -> int {
    if (auto it = termIndex.find(n); it != termIndex.end()) return it->second + 1;
    if (auto it = ntIndex.find(n); it != ntIndex.end()) return -(it->second + 1);
    fail("unknown symbol " + n);
  };

  // Productions, in rule order.
  std::vector<std::vector<int>> rhs;
  for (const Element* e : grammar.need("rules").all("rule")) {
    int num = to_int(e->attr("number"));
    if (e->attr("usefulness") != "useful") fail("rule " + std::to_string(num) + " is useless");
    if (num != static_cast<int>(t.lhsIndex.size())) fail("rules out of order at " + std::to_string(num));
    int lhs = symbolId(e->need("lhs").text);
    if (lhs >= 0) fail("rule " + std::to_string(num) + " has a terminal left-hand side");
    t.lhsIndex.push_back(-lhs - 1);
    std::vector<int> r;
    for (auto& c : e->need("rhs").children)
      if (c->name == "symbol") r.push_back(symbolId(c->text));
    t.rhsLen.push_back(static_cast<int>(r.size()));
    rhs.push_back(r);
  }
  if (t.lhsIndex.empty() || t.lhsIndex[0] != 1 || rhs[0].size() != 2 || rhs[0][1] != 1)
    fail("rule 0 must be $accept: start EOF");

  // States.
  const Element& automaton = root.need("automaton");
  auto states = automaton.all("state");
  t.numStates = static_cast<int>(states.size());
  t.actions.resize(t.numStates);
  t.gotos.resize(t.numStates);
  t.stateSymbol.assign(t.numStates, 0);
  std::vector<bool> entered(t.numStates, false);
  int acceptState = -1;
  for (const Element* st : states) {
    int s = to_int(st->attr("number"));
    if (s < 0 || s >= t.numStates || !t.actions[s].empty()) fail("bad state number " + std::to_string(s));
    const Element& acts = st->need("actions");
    std::map<int, std::vector<int>> cells;  // terminal -> codes (shift first)
    std::map<int, std::vector<int>> reductions;
    for (const Element* tr : acts.need("transitions").all("transition")) {
      int target = to_int(tr->attr("state"));
      if (target < 0 || target >= t.numStates) fail("bad transition target");
      int sym = symbolId(tr->attr("symbol"));
      const std::string& type = tr->attr("type");
      if ((type == "shift") != (sym > 0)) fail("transition type does not match its symbol");
      if (entered[target] && t.stateSymbol[target] != sym)
        fail("state " + std::to_string(target) + " is entered by two symbols");
      entered[target] = true;
      t.stateSymbol[target] = sym;
      if (sym > 0) cells[sym - 1].push_back(target + 1);
      else t.gotos[s].emplace_back(-sym - 1, target);
    }
    for (const Element* r : acts.need("reductions").all("reduction")) {
      const std::string& rule = r->attr("rule");
      const std::string& sym = r->attr("symbol");
      if (rule == "accept") {
        if (sym != "$default") fail("accept on a lookahead is not supported");
        acceptState = s;
        continue;
      }
      if (sym == "$default")
        fail("state " + std::to_string(s) +
             " has a default reduction: run Bison with lr.default-reduction=accepting");
      int id = symbolId(sym);
      if (id <= 0) fail("reduction on a nonterminal");
      reductions[id - 1].push_back(to_int(rule));
    }
    for (auto& [term, rules] : reductions) {
      std::sort(rules.begin(), rules.end());
      for (int p : rules) cells[term].push_back(-p - 1);
    }
    for (auto& [term, codes] : cells) {
      if (codes.size() == 1) {
        t.actions[s].emplace_back(term, codes[0]);
        if (codes[0] > 0) ++t.shifts;
        else ++t.reduces;
        continue;
      }
      int k = static_cast<int>(t.ambigTable.size());
      t.ambigTable.push_back(static_cast<int>(codes.size()));
      for (int c : codes) t.ambigTable.push_back(c);
      t.actions[s].emplace_back(term, -1000000 - k);  // made a code below, once numStates is known
      ++t.ambiguous;
    }
    std::sort(t.gotos[s].begin(), t.gotos[s].end());
  }
  for (auto& row : t.actions)
    for (auto& [term, code] : row)
      if (code <= -1000000) code = t.numStates + 1 + (-1000000 - code);
  if (acceptState < 0) fail("no accepting state");
  for (int s = 1; s < t.numStates; ++s)
    if (!entered[s]) fail("state " + std::to_string(s) + " is never entered");

  // Ordinals: a nonterminal B that some production A -> alpha B beta (alpha
  // and beta nullable, B other than A) makes A cover exactly comes before A.
  int nn = static_cast<int>(t.nontermNames.size());
  std::vector<bool> nullable(nn, false);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t p = 0; p < rhs.size(); ++p) {
      if (nullable[t.lhsIndex[p]]) continue;
      bool all = std::all_of(rhs[p].begin(), rhs[p].end(), [&](int x) { return x < 0 && nullable[-x - 1]; });
      if (all) nullable[t.lhsIndex[p]] = changed = true;
    }
  }
  std::vector<std::set<int>> after(nn);
  std::vector<int> indegree(nn, 0);
  for (size_t p = 0; p < rhs.size(); ++p) {
    int a = t.lhsIndex[p];
    const auto& r = rhs[p];
    for (size_t i = 0; i < r.size(); ++i) {
      if (r[i] > 0 || -r[i] - 1 == a) continue;
      auto nul = [&](int x) { return x < 0 && nullable[-x - 1]; };
      bool ok = std::all_of(r.begin(), r.begin() + i, nul) && std::all_of(r.begin() + i + 1, r.end(), nul);
      if (ok && after[-r[i] - 1].insert(a).second) ++indegree[a];
    }
  }
  std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
  for (int n = 0; n < nn; ++n)
    if (indegree[n] == 0) ready.push(n);
  t.nontermOrder.assign(nn, -1);
  int next = 0;
  while (!ready.empty()) {
    int n = ready.top();
    ready.pop();
    t.nontermOrder[n] = next++;
    for (int a : after[n])
      if (--indegree[a] == 0) ready.push(a);
  }
  if (next != nn) {
    std::string cyc;
    for (int n = 0; n < nn; ++n)
      if (t.nontermOrder[n] < 0) cyc += " " + t.nontermNames[n];
    fail("nonterminals that cover each other in a cycle:" + cyc);
  }
  return t;
}

// ---------------------------------------------------------------------------
// Output.

std::string c_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void write_ints(std::ostream& o, const char* name, const std::vector<int>& v) {
  o << "const int32_t " << name << "[] = {";
  for (size_t i = 0; i < v.size(); ++i) o << (i % 16 == 0 ? "\n  " : " ") << v[i] << ",";
  if (v.empty()) o << "0";
  o << "\n};\n\n";
}

void write_names(std::ostream& o, const char* name, const std::vector<std::string>& v) {
  o << "const char* const " << name << "[] = {\n";
  for (auto& s : v) o << "  " << c_string(s) << ",\n";
  o << "};\n\n";
}

std::vector<int> flatten(const std::vector<std::vector<std::pair<int, int>>>& rows) {
  std::vector<int> out;
  for (auto& r : rows) {
    out.push_back(static_cast<int>(r.size()));
    for (auto& [c, v] : r) {
      out.push_back(c);
      out.push_back(v);
    }
  }
  return out;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  if (!f) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s XML OUT.cpp OUT.h NAMESPACE NAME\n", argv[0]);
    return 2;
  }
  std::string xml = argv[1], out_cpp = argv[2], out_h = argv[3], ns = argv[4], name = argv[5];
  try {
    std::ifstream in(xml, std::ios::binary);
    if (!in) fail("cannot read " + xml);
    std::stringstream buf;
    buf << in.rdbuf();
    Xml_reader reader(buf.str(), {"itemset", "solved-conflicts"});
    auto root = reader.document();
    if (root->name != "bison-xml-report") fail("not a Bison XML report");
    Tables t = convert(*root);

    std::string header_name = out_h.substr(out_h.find_last_of('/') + 1);
    std::ostringstream h;
    h << "// Generated by glr_tablegen from " << xml.substr(xml.find_last_of('/') + 1) << "; do not edit.\n"
      << "#pragma once\n\n#include \"elkhound/parse_tables.h\"\n\nnamespace " << ns << " {\n\n"
      << "/// The parse tables of this grammar in compact form (unpack_tables expands them).\n"
      << "extern const kemlu::elkhound::packed_tables " << name << ";\n\n"
      << "}  // namespace " << ns << "\n";

    std::ostringstream c;
    c << "// Generated by glr_tablegen from " << xml.substr(xml.find_last_of('/') + 1) << "; do not edit.\n"
      << "// " << t.termNames.size() << " terminals, " << t.nontermNames.size() << " nonterminals, "
      << t.rhsLen.size() << " productions, " << t.numStates << " states; " << t.shifts << " shift, "
      << t.reduces << " reduce and " << t.ambiguous << " ambiguous action entries.\n"
      << "#include \"" << header_name << "\"\n\nnamespace {\n\n";
    write_ints(c, "actions", flatten(t.actions));
    write_ints(c, "gotos", flatten(t.gotos));
    write_ints(c, "rhsLen", t.rhsLen);
    write_ints(c, "lhsIndex", t.lhsIndex);
    write_ints(c, "stateSymbol", t.stateSymbol);
    write_ints(c, "ambigTable", t.ambigTable);
    write_ints(c, "nontermOrder", t.nontermOrder);
    write_names(c, "termNames", t.termNames);
    write_names(c, "nontermNames", t.nontermNames);
    c << "}  // namespace\n\nnamespace " << ns << " {\n\n"
      << "const kemlu::elkhound::packed_tables " << name << " = {\n"
      << "  " << t.termNames.size() << ", " << t.nontermNames.size() << ", " << t.rhsLen.size() << ", "
      << t.numStates << ",\n"
      << "  actions, sizeof actions / sizeof actions[0], gotos, sizeof gotos / sizeof gotos[0],\n"
      << "  rhsLen, lhsIndex, stateSymbol, " << t.ambigTable.size() << ", ambigTable, nontermOrder,\n"
      << "  0, 0, termNames, nontermNames,\n};\n\n}  // namespace " << ns << "\n";
    write_file(out_cpp, c.str());
    write_file(out_h, h.str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glr_tablegen: %s: %s\n", xml.c_str(), e.what());
    return 1;
  }
  return 0;
}
