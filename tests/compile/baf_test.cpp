// The BAF compiler: the lexer's tokens, a table of small sources compiled
// to BCS text (every argument kind, each object form, ActionOverride, the
// joining modes, the reports after which compiling goes on), each of them
// compiled again from its printed form to the same BCS; whole scripts
// with their weights; the styles' own object fields; game texts; and the
// errors that end a compile, with their positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/baf.h"
#include "compile/baf_grammar.tab.hpp"
#include "compile/baf_print.h"
#include "compile/baflexer.h"
#include "compile/bcs.h"
#include "compile/dc.h"
#include "compile/dc_hooks.h"
#include "compile/ids.h"
#include "base/modder.h"
#include "base/parsing.h"
#include "support/script_fixture.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using testing::failure_of;
using testing::Output_capture;
using testing::Script_game;

// Adds the mod author's diagnostics and the parse hooks to what is put back around a test, since
// both change what a compile does or prints. dc::state is not among them: a test that changes it
// has to save and restore it itself.
class Baf : public ::testing::Test {
 protected:
  Baf() { reset(); }
  ~Baf() override { reset(); }
  static void reset() {
    testing::reset_util_flags();
    parsing::state = parsing::State{};
    modder::state = modder::State{};
    dc::parse_hooks = dc::Parse_hooks{};
  }
};

// Starts the grammar at a whole script, with IF blocks. The two functions below start it at a bare
// list instead, where IF or RESPONSE is a syntax error. All three give the source the name
// test.baf, which the expected reports repeat.
script compile(const std::string& text) {
  return parsing::parse_file(true, parse_source::text("test.baf", text), "parsing .baf files", baf_grammar::baf_file);
}
std::vector<trigger> compile_triggers(const std::string& text) {
  return parsing::parse_file(true, parse_source::text("test.baf", text), "parsing .baf files",
                             baf_grammar::trigger_list);
}
std::vector<action> compile_actions(const std::string& text) {
  return parsing::parse_file(true, parse_source::text("test.baf", text), "parsing .baf files",
                             baf_grammar::action_list);
}

// Writes in the dialect of the game passed in, so the same script gives different text for
// different styles. The two overloads below wrap a bare list in a minimal script, save that and
// cut the wrapping off again.
std::string bcs_of(game& g, const script& s) {
  std::string out;
  bcs::save_bcs(g, script_output::to_buffer(out), s);
  return out;
}

// The BCS text of the triggers alone: what lies between the CO lines.
std::string bcs_of(game& g, const std::vector<trigger>& t) {
  // The cut goes by the lengths of head and tail and does not compare their text, so both must
  // match what save_bcs writes around a block with no responses. An empty list leaves an empty
  // string.
  const std::string all = bcs_of(g, script{cr{t, {}}});
  const std::string head = "SC\nCR\nCO\n", tail = "CO\nRS\nRS\nCR\nSC\n";
  return all.substr(head.size(), all.size() - head.size() - tail.size());
}

// The BCS text of the actions alone: what lies between "RE\n0" and "RE\n".
std::string bcs_of(game& g, const std::vector<action>& a) {
  // The response gets weight 0, which is written right after "RE" and its line feed with no
  // separator before the first action. That is why head ends in the digit 0; another weight would
  // need another head.
  const std::string all = bcs_of(g, script{cr{{}, {response{0, a}}}});
  const std::string head = "SC\nCR\nCO\nCO\nRS\nRE\n0", tail = "RE\nRS\nCR\nSC\n";
  return all.substr(head.size(), all.size() - head.size() - tail.size());
}

// BCS objects (the BG2 dialect): the twelve numbers, then the name.
std::string ob(const std::string& numbers = "0 0 0 0 0 0 0 0 0 0 0 0", const std::string& name = "") {
  // The default is the empty object, which the expected texts need in nearly every record because
  // BCS writes an object even when it is unused.
  return "OB\n" + numbers + " \"" + name + "\"OB\n";
}
const std::string NO = ob();
// The parameters follow the order of the file, where the negation flag stands between the first
// and the second integer: !True() is tr(16419, 0, 1, ...). PST writes a point after the integers
// as well, so the tests for that style spell out their text instead of calling this.
std::string tr(int id, int int1, int negated, int int2, int int3, const std::string& s1, const std::string& s2,
               const std::string& object) {
  return "TR\n" + sprintf("%d %d %d %d %d \"%s\" \"%s\" ", id, int1, negated, int2, int3, s1, s2) + object + "TR\n";
}
// The actor is the first of the three objects, and the point stands between the first and the
// second integer: Everything with 7, 8, 9 and [5.6] is written 7 5 6 8 9. No blank separates the
// id from the first object or the last integer from the first string.
std::string ac(int id, const std::string& actor, const std::string& o2, const std::string& o3, int int1, int x, int y,
               int int2, int int3, const std::string& s1, const std::string& s2) {
  return "AC\n" + std::to_string(id) + actor + o2 + o3 +
         sprintf("%d %d %d %d %d\"%s\" \"%s\" AC\n", int1, x, y, int2, int3, s1, s2);
}
// An object with identifiers only, innermost first.
std::string ids_ob(int id1, int id2 = 0, int id3 = 0, int id4 = 0, int id5 = 0) {
  // Fills the eighth to the twelfth number, so ids_ob(21, 19, 16) is
  // LastAttackerOf(LastSeenBy(Player1)). Five identifiers are all an object can hold.
  return ob(sprintf("0 0 0 0 0 0 0 %d %d %d %d %d", id1, id2, id3, id4, id5));
}
const std::string PLAYER1 = ids_ob(21);

// ---------------------------------------------------------------------------
// Tokens.

std::string token_name(baf_grammar::parser::symbol_kind_type k) {
  using K = baf_grammar::parser::symbol_kind;
  // A kind without a case here comes out as a question mark and so shows up as a mismatch in the
  // table. The end of the text needs no name, because tokens() stops before asking for it.
  switch (k) {
    case K::S_IF: return "IF";
    case K::S_THEN: return "THEN";
    case K::S_END: return "END";
    case K::S_RESPONSE: return "RESPONSE";
    case K::S_ANYONE: return "ANYONE";
    case K::S_ACTIONOVERRIDE: return "ACTIONOVERRIDE";
    case K::S_LPAREN: return "\"(\"";
    case K::S_RPAREN: return "\")\"";
    case K::S_LBRACKET: return "\"[\"";
    case K::S_RBRACKET: return "\"]\"";
    case K::S_PERIOD: return "\".\"";
    case K::S_COMMA: return "\",\"";
    case K::S_NOT: return "\"!\"";
    case K::S_SYMBOL: return "SYMBOL";
    case K::S_STRING: return "STRING";
    case K::S_TILDE_STRING: return "TILDE_STRING";
    case K::S_INTEGER: return "INTEGER";
    case K::S_TRANS_REF: return "TRANS_REF";
    default: return "?";
  }
}

// Runs the lexer by itself, without the grammar. A failure becomes the last item, written as a
// blank, an exclamation mark and the failure's text, so the tokens read before it can be checked
// too. When the very first token fails, the result therefore begins with a blank.
std::string tokens(const std::string& text) {
  Output_capture cap;
  auto lb = parsing::lex_init_from_string("tokens", text);
  std::string out;
  try {
    for (;;) {
      baf_grammar::parser::symbol_type t = baflexer::initial(*lb);
      using K = baf_grammar::parser::symbol_kind;
      const auto k = t.kind();
      if (k == K::S_YYEOF) break;
      if (!out.empty()) out += " ";
      out += token_name(k);
      // The token's value is a variant, so it may be read only as the type that its kind carries:
      // a string for these three kinds, a 32-bit integer for the two below, and nothing for the
      // rest.
      if (k == K::S_SYMBOL || k == K::S_STRING || k == K::S_TILDE_STRING)
        out += "<" + t.value.as<std::string>() + ">";
      if (k == K::S_INTEGER || k == K::S_TRANS_REF) out += "<" + std::to_string(t.value.as<std::int32_t>()) + ">";
    }
  } catch (const std::exception& e) {
    out += " !" + exn_text(e);
  }
  // The parser state is put back by hand, so the next source starts from a fresh one whether this
  // one was read to its end or failed halfway.
  parsing::state = parsing::State{};
  return out;
}

// Keywords match in any case, but the longest match wins, so ACTIONOVERRIDEx is a symbol. A 0x
// number stops at the first letter: 0x1F is the integer 1 and the symbol F, and 0xA is 0 followed
// by xA. Hexadecimal values may use all 32 bits, so 0x99999999 wraps to 2576980377 - 4294967296 =
// -1717986919, while the decimal 2147483649 is an error.
TEST_F(Baf, LexerTokens) {
  // The character that a NOT token takes along is lost to the grammar: the comma in "a,!b" and the
  // bracket in "[!c" yield no token, and even $ disappears in "$!a". An opening parenthesis is
  // kept, as "(!d" shows, and so is a "!" before another one. Inside a symbol, as in x!y, the mark
  // is an ordinary character.
  const struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"IF if ThEn END response Anyone ActionOverride ACTIONOVERRIDEx",
       "IF IF THEN END RESPONSE ANYONE ACTIONOVERRIDE SYMBOL<ACTIONOVERRIDEx>"},
      {"See(Player1) a_b-c#d!e _x", "SYMBOL<See> \"(\" SYMBOL<Player1> \")\" SYMBOL<a_b-c#d!e> SYMBOL<_x>"},
      {"#100 # 100 #\t7 #abc #_x #-y #!z", "INTEGER<100> INTEGER<100> INTEGER<7> SYMBOL<#abc> SYMBOL<#_x> "
                                            "SYMBOL<#-y> SYMBOL<#!z>"},
      // Only decimal digits belong to a 0x number.
      {"0x1F 0xA 0x10 -12 -0x5 007", "INTEGER<1> SYMBOL<F> INTEGER<0> SYMBOL<xA> INTEGER<16> INTEGER<-12> "
                                     "INTEGER<0> SYMBOL<x5> INTEGER<7>"},
      {"0x99999999 2147483647", "INTEGER<-1717986919> INTEGER<2147483647>"},
      {"@12 [1.2.3.4] ,", "TRANS_REF<12> \"[\" INTEGER<1> \".\" INTEGER<2> \".\" INTEGER<3> \".\" INTEGER<4> \"]\" "
                          "\",\""},
      {"\"a ~b~ %c%\" ~x \"y\"~ %p~q% \"\"", "STRING<a ~b~ %c%> TILDE_STRING<x \"y\"> TILDE_STRING<p~q> STRING<>"},
      {"~~~~~a~\"%\nb~~~~~ \"\"\"\"\"odd.\"sym(x)\"\"\"\"\"",
       "STRING<a~\"%\nb> SYMBOL<odd.\"sym(x)>"},
      {"~~ ~~~~~~~~~~", "TILDE_STRING<> STRING<>"},
      // Comments nest; "//" runs to the end of the line or of the text.
      {"a /* b /* c */ d */ e // f\ng // h", "SYMBOL<a> SYMBOL<e> SYMBOL<g>"},
      // NOT takes along the character before it when nothing longer
      // begins there.
      {"!a ! b !!c x!y (!d) (!!e", "\"!\" SYMBOL<a> \"!\" SYMBOL<b> \"!\" \"!\" SYMBOL<c> SYMBOL<x!y> \"(\" \"!\" "
                                    "SYMBOL<d> \")\" \"(\" \"!\" SYMBOL<e>"},
      {"a,!b [!c .!d", "SYMBOL<a> \"!\" SYMBOL<b> \"!\" SYMBOL<c> \"!\" SYMBOL<d>"},
      {"\"!x\" ~!y~ \"!z", "STRING<!x> TILDE_STRING<!y> \"!\" SYMBOL<z>"},
      {"$!a @!b", "\"!\" SYMBOL<a> \"!\" SYMBOL<b>"},
      // What begins no token.
      {"a $", "SYMBOL<a> !Failure(\"lexing: empty token\")"},
      {"\"open", " !Failure(\"lexing: empty token\")"},
      {"~open", " !Failure(\"lexing: empty token\")"},
      {"# x", " !Failure(\"lexing: empty token\")"},
      {"@x", " !Failure(\"lexing: empty token\")"},
      {"- 1", " !Failure(\"lexing: empty token\")"},
      {"/ x", " !Failure(\"lexing: empty token\")"},
      {"a /* b /* c */", "SYMBOL<a> !Parsing.Parse_error"},
      {"~~~~~abc~~~~", " !Parsing.Parse_error"},
      {"\"\"\"\"\"abc\"\"\"\"", " !Parsing.Parse_error"},
      {"2147483649", " !Parsing.Parse_error"},
      {"0x123456789", " !Parsing.Parse_error"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
}

TEST_F(Baf, LexerKeepsPositions) {
  Output_capture cap;
  auto lb = parsing::lex_init_from_string("pos.baf", "a\n !b /* x\ny */ ~m\nn~\tc");
  std::vector<std::string> where;
  for (;;) {
    baf_grammar::parser::symbol_type t = baflexer::initial(*lb);
    if (t.kind() == baf_grammar::parser::symbol_kind::S_YYEOF) break;
    where.push_back(sprintf("%d.%d-%d.%d", t.location.begin.line, t.location.begin.col, t.location.end.line,
                            t.location.end.col));
  }
  // a; " !" (the blank before "!"); b; the text over two lines; c after
  // the tab.
  EXPECT_EQ(where, (std::vector<std::string>{"1.0-1.1", "2.1-2.3", "2.3-2.4", "3.6-4.3", "4.8-4.9"}));
  EXPECT_EQ(cap.console(), "");
}

TEST_F(Baf, LexerErrorsAreReported) {
  Output_capture cap;
  EXPECT_EQ(tokens("x\n  /* open"), "SYMBOL<x> !Parsing.Parse_error");
  // A second capture, so that its console holds just the report of the lexer run by hand below.
  Output_capture cap2;
  auto lb = parsing::lex_init_from_string("e.baf", "x\n  /* open");
  // This call takes the x before the comment; the next one meets the open comment. The report
  // quotes the text from the start of the comment on and gives the line where it was opened.
  baflexer::initial(*lb);
  EXPECT_EQ(failure_of([&] { baflexer::initial(*lb); }), "Parsing.Parse_error");
  EXPECT_EQ(cap2.console(), "\n[e.baf] LEXER ERROR at line 2 column 1-9\nNear Text: /* open\n\tunterminated comment\n");
}

// ---------------------------------------------------------------------------
// The compile table.

struct Row {
  // Chooses the grammar that compiles the source, the overload of bcs_of and the way the result is
  // printed back. An empty console means that compiling has to print nothing.
  bool is_trigger;
  std::string source;
  std::string bcs;
  std::string console = "";  // what compiling prints (reports after which it goes on)
};

std::vector<Row> rows() {
  const std::string player2 = ids_ob(22);
  return {
      // Joined variable strings (mode 1) and integers.
      {true, "Global(\"foo\",\"GLOBAL\",1)", tr(16399, 1, 0, 0, 0, "GLOBALfoo", "", NO)},
      {true, "GlobalGT(\"n\",\"AR0100\",-5)", tr(16436, -5, 0, 0, 0, "AR0100n", "", NO)},
      {true, "Global(\"foo\",\"\",0)", tr(16399, 0, 0, 0, 0, "foo", "", NO)},
      {true, "Strings(\"a\",\"b\")", tr(16649, 0, 0, 0, 0, "a", "b", NO)},
      // Five tildes make a plain text, not a game text.
      {true, "Strings(~~~~~a~b~~~~~,\"\")", tr(16649, 0, 0, 0, 0, "a~b", "", NO)},
      {true, "True()", tr(16419, 0, 0, 0, 0, "", "", NO)},
      {true, "!True()\n!True()", tr(16419, 0, 1, 0, 0, "", "", NO) + tr(16419, 0, 1, 0, 0, "", "", NO)},
      // Objects: symbols, specifiers, compounds, names.
      {true, "See(Player1)", tr(16413, 0, 0, 0, 0, "", "", PLAYER1)},
      {true, "See([PC])", tr(16413, 0, 0, 0, 0, "", "", ob("2 0 0 0 0 0 0 0 0 0 0 0"))},
      {true, "See([ENEMY.0.ELF])", tr(16413, 0, 0, 0, 0, "", "", ob("255 0 2 0 0 0 0 0 0 0 0 0"))},
      {true, "See([pc.HUMANOID.HUMAN.MAGE.NORMAL.MALE.LAWFUL_GOOD])",
       tr(16413, 0, 0, 0, 0, "", "", ob("2 1 1 1 1 1 17 0 0 0 0 0"))},
      {true, "See([0.0.0.0.\"\"\"\"\"ODD.ONE\"\"\"\"\"])",
       tr(16413, 0, 0, 0, 0, "", "", ob("0 0 0 0 5 0 0 0 0 0 0 0"))},
      {true, "See([ANYONE])", tr(16413, 0, 0, 0, 0, "", "", NO)},
      {true, "See([])", tr(16413, 0, 0, 0, 0, "", "", NO)},
      {true, "See([0.ANYONE.3])", tr(16413, 0, 0, 0, 0, "", "", ob("0 0 3 0 0 0 0 0 0 0 0 0"))},
      // Two numbers are the first two specifiers of an object.
      {true, "See([2.1])", tr(16413, 0, 0, 0, 0, "", "", ob("2 1 0 0 0 0 0 0 0 0 0 0"))},
      {true, "See(LastAttackerOf(LastSeenBy(Player1)))", tr(16413, 0, 0, 0, 0, "", "", ids_ob(21, 19, 16))},
      {true, "See(LastAttackerOf(LastAttackerOf(LastAttackerOf(LastSeenBy(Player1)))))",
       tr(16413, 0, 0, 0, 0, "", "", ids_ob(21, 19, 16, 16, 16))},
      {true, "See(LeaderOf(LeaderOf(LeaderOf(LeaderOf(LastSeenBy(\"bob\"))))))",
       tr(16413, 0, 0, 0, 0, "", "", ob("0 0 0 0 0 0 0 19 2 2 2 2", "bob"))},
      {true, "See(LastSeenBy(\"bob\"))", tr(16413, 0, 0, 0, 0, "", "", ob("0 0 0 0 0 0 0 19 0 0 0 0", "bob"))},
      {true, "See(NearestEnemyOf([PC]))", tr(16413, 0, 0, 0, 0, "", "", ob("2 0 0 0 0 0 0 14 0 0 0 0"))},
      {true, "See(LeaderOf())", tr(16413, 0, 0, 0, 0, "", "", ids_ob(1, 2))},
      {true, "See(\"bob\")", tr(16413, 0, 0, 0, 0, "", "", ob("0 0 0 0 0 0 0 0 0 0 0 0", "bob"))},
      {true, "See(myself)", tr(16413, 0, 0, 0, 0, "", "", ids_ob(1))},
      // A rectangle is kept in the object (BG2 does not write it).
      {true, "See([PC][1.2.3.4])", tr(16413, 0, 0, 0, 0, "", "", ob("2 0 0 0 0 0 0 0 0 0 0 0"))},
      // Integers from symbols, numbers and texts.
      {true, "AttackedBy(Player1,MELEE)", tr(2, 1, 0, 0, 0, "", "", PLAYER1)},
      {true, "AttackedBy(Player1,2)", tr(2, 2, 0, 0, 0, "", "", PLAYER1)},
      {true, "AttackedBy(Player1,\"ranged\")", tr(2, 2, 0, 0, 0, "", "", PLAYER1)},
      {true, "AttackedBy(Player1,[MELEE])", tr(2, 1, 0, 0, 0, "", "", PLAYER1)},
      {true, "AttackedBy(Player1,\"7\")", tr(2, 7, 0, 0, 0, "", "", PLAYER1)},
      {true, "AttackedBy(Player1,0x10)", tr(2, 16, 0, 0, 0, "", "", PLAYER1)},
      {true, "OR(\"3\")", tr(16521, 3, 0, 0, 0, "", "", NO)},
      {true, "OR(\"three\")", tr(16521, 0, 0, 0, 0, "", "", NO)},
      {true, "IsClass(Player1,MAGE)", tr(16643, 1, 0, 0, 0, "", "", PLAYER1)},
      {true, "Reset(TRUE,Player2)", tr(16400, 1, 0, 0, 0, "", "", player2)},
      // Values are taken by kind, whatever the formals' order.
      {true, "Mixed(Player1,3,\"t\")", tr(16640, 3, 0, 0, 0, "t", "", PLAYER1)},
      {true, "MixedBack(\"t\",3,Player1)", tr(16641, 3, 0, 0, 0, "t", "", PLAYER1)},
      {true, "Dead(\"bob\")", tr(16438, 0, 0, 0, 0, "bob", "", NO)},
      {true, "HasName(\"x\") NoName()", tr(16647, 0, 0, 0, 0, "x", "", NO) + tr(16647, 0, 0, 0, 0, "", "", NO)},
      {true, "\"\"\"\"\"Odd.Name\"\"\"\"\"(4)", tr(16648, 4, 0, 0, 0, "", "", NO)},
      // Reports after which compiling goes on.
      {true, "See(Player1,Player2)", tr(16413, 0, 0, 0, 0, "", "", PLAYER1),
       "\n[test.baf] PARSE ERROR at line 1 column 0-19\nNear Text: )\n\tToo many arguments to [See]. Recovering.\n"},
      {true, "Global(\"foo\",\"GLOBAL\")", tr(16399, 0, 0, 0, 0, "GLOBALfoo", "", NO),
       "\n[test.baf] PARSE ERROR at line 1 column 0-21\nNear Text: )\n\tNot enough arguments to [Global]. "
       "Recovering.\n"},
      {true, "Dead(bob)", tr(16438, 0, 0, 0, 0, "bob", "", NO),
       "\n[test.baf] PARSE ERROR at line 1 column 0-8\nNear Text: )\n\tType mismatch in \"Name\" argument of "
       "[Dead].\n\tExpecting type \"string\". Recovering.\n"},
      {true, "AttackedBy(Player1,NOPE)", tr(2, 0, 0, 0, 0, "", "", PLAYER1),
       "\n[test.baf] PARSE ERROR at line 1 column 0-23\nNear Text: )\n\t[AttackedBy] argument [NOPE] not found "
       "in [AStyles.IDS]\n"},
      // Actions.
      {false, "SetGlobal(\"foo\",\"GLOBAL\",1)", ac(30, NO, NO, NO, 1, 0, 0, 0, 0, "GLOBALfoo", "")},
      {false, "MoveToPoint([10.20])", ac(23, NO, NO, NO, 0, 10, 20, 0, 0, "", "")},
      {false, "MoveToPoint([-10.0x20])", ac(23, NO, NO, NO, 0, -10, 32, 0, 0, "", "")},
      {false, "CreateCreature(\"ogre\",[100.200],3)", ac(7, NO, NO, NO, 3, 100, 200, 0, 0, "ogre", "")},
      {false, "GiveItem(\"SWORD\",Player1)", ac(15, NO, PLAYER1, NO, 0, 0, 0, 0, 0, "SWORD", "")},
      {false, "Spell(Player1,WIZARD_MAGIC_MISSILE)", ac(31, NO, PLAYER1, NO, 2101, 0, 0, 0, 0, "", "")},
      {false, "CreateItem(\"SWORD\",1,2,3)", ac(82, NO, NO, NO, 1, 0, 0, 2, 3, "SWORD", "")},
      {false, "Everything(Player1,Player2,[5.6],7,8,9,\"x\",\"y\")",
       ac(301, NO, PLAYER1, player2, 7, 5, 6, 8, 9, "x", "y")},
      {false, "Shout(ALERT) SmallWait(5) NoAction()",
       ac(106, NO, NO, NO, 1, 0, 0, 0, 0, "", "") + ac(1, NO, NO, NO, 5, 0, 0, 0, 0, "", "") +
           ac(0, NO, NO, NO, 0, 0, 0, 0, 0, "", "")},
      {false, "DisplayStringHead(Myself,2)", ac(202, NO, ids_ob(1), NO, 2, 0, 0, 0, 0, "", "")},
      {false, "ActionOverride(Player2,Attack(Player1))", ac(3, player2, PLAYER1, NO, 0, 0, 0, 0, 0, "", "")},
      {false, "ActionOverride(Player2,Attack(Player1)\nSmallWait(1)",
       ac(3, player2, PLAYER1, NO, 0, 0, 0, 0, 0, "", "") + ac(1, NO, NO, NO, 1, 0, 0, 0, 0, "", "")},
      {false, "ActionOverride(\"bob\",SmallWait(5))", ac(1, ob("0 0 0 0 0 0 0 0 0 0 0 0", "bob"), NO, NO, 5, 0, 0, 0,
                                                         0, "", "")},
      {false, "actionoverride([PC],SmallWait(5))",
       ac(1, ob("2 0 0 0 0 0 0 0 0 0 0 0"), NO, NO, 5, 0, 0, 0, 0, "", "")},
      {false, "TwoStrings(\"a\",b)", ac(302, NO, NO, NO, 0, 0, 0, 0, 0, "a", "b"),
       "\n[test.baf] PARSE ERROR at line 1 column 0-16\nNear Text: )\n\tType mismatch in \"B\" argument of "
       "[TwoStrings].\n\tExpecting type \"string\". Recovering.\n"},
      {false, "SmallWait()", ac(1, NO, NO, NO, 0, 0, 0, 0, 0, "", ""),
       "\n[test.baf] PARSE ERROR at line 1 column 0-10\nNear Text: )\n\tNot enough arguments to [SmallWait]. "
       "Recovering.\n"},
  };
}

// The printed text need not equal the source, since case, layout and the spelling of numbers may
// change: AttackedBy(Player1,2) may well come back with a symbol. What has to stay the same is the
// BCS made from it.
TEST_F(Baf, SourcesCompileToBcsAndBackAgain) {
  Script_game g;
  for (const Row& r : rows()) {
    // One capture per row, so that a report from one source cannot be counted against the next.
    Output_capture cap;
    std::string bcs, printed;
    if (r.is_trigger) {
      bcs = bcs_of(g.get(), compile_triggers(r.source));
    } else {
      bcs = bcs_of(g.get(), compile_actions(r.source));
    }
    EXPECT_EQ(bcs, r.bcs) << r.source;
    EXPECT_EQ(cap.console(), r.console) << r.source;
    // Printed back and compiled again, the same BCS.
    Output_capture quiet;
    if (r.is_trigger) {
      // The source is compiled a second time under the quiet capture, because a row that prints a
      // report would print it again here.
      const std::vector<trigger> t = compile_triggers(r.source);
      baf_print::print_script_text(g.get(), script_output::to_buffer(printed), printable_script::of_triggers(t),
                                   false);
      EXPECT_EQ(bcs_of(g.get(), compile_triggers(printed)), r.bcs) << r.source << " printed as " << printed;
    } else {
      const std::vector<action> a = compile_actions(r.source);
      baf_print::print_script_text(g.get(), script_output::to_buffer(printed), printable_script::of_actions(a),
                                   false);
      EXPECT_EQ(bcs_of(g.get(), compile_actions(printed)), r.bcs) << r.source << " printed as " << printed;
    }
  }
}

// ---------------------------------------------------------------------------
// Whole scripts.

TEST_F(Baf, ScriptsAreBlocksOfTriggersAndWeightedResponses) {
  Script_game g;
  Output_capture cap;
  // The three weights show the accepted spellings: "#100", "# 50" with a blank, and a plain 7. The
  // last response has no actions, and the second block has neither triggers nor responses;
  // keywords in lower case work as well.
  const script s = compile(
      "// a script\n"
      "IF\n"
      "  Global(\"x\",\"GLOBAL\",1)\n"
      "  !See(Player1)\n"
      "THEN\n"
      "  RESPONSE #100\n"
      "    SetGlobal(\"x\",\"GLOBAL\",2)\n"
      "  RESPONSE # 50\n"
      "    SmallWait(1)\n"
      "    Attack(Player1)\n"
      "  RESPONSE 7\n"
      "END\n"
      "/* an empty block */ if then end\n");
  // These sizes are asserted because the checks below index into the vectors and would read past
  // their end if blocks or responses were missing.
  ASSERT_EQ(s.size(), 2u);
  ASSERT_EQ(s[0].triggers.size(), 2u);
  ASSERT_EQ(s[0].responses.size(), 3u);
  EXPECT_EQ(s[0].responses[0].weight, 100);
  EXPECT_EQ(s[0].responses[1].weight, 50);
  EXPECT_EQ(s[0].responses[1].actions.size(), 2u);
  EXPECT_EQ(s[0].responses[2].weight, 7);
  EXPECT_TRUE(s[0].responses[2].actions.empty());
  EXPECT_EQ(s[1], cr{});
  // A weight is followed directly by what comes next, so the empty response appears as "7RE" on
  // one line, and the weight 100 runs straight into the "AC" of its first action.
  EXPECT_EQ(bcs_of(g.get(), s),
            "SC\nCR\nCO\n" + tr(16399, 1, 0, 0, 0, "GLOBALx", "", NO) + tr(16413, 0, 1, 0, 0, "", "", PLAYER1) +
                "CO\nRS\nRE\n100" + ac(30, NO, NO, NO, 2, 0, 0, 0, 0, "GLOBALx", "") + "RE\nRE\n50" +
                ac(1, NO, NO, NO, 1, 0, 0, 0, 0, "", "") + ac(3, NO, PLAYER1, NO, 0, 0, 0, 0, 0, "", "") +
                "RE\nRE\n7RE\nRS\nCR\nCR\nCO\nCO\nRS\nRS\nCR\nSC\n");
  // Empty input is valid: a text with no blocks, or with nothing but a comment, gives an empty
  // result and no report.
  EXPECT_EQ(compile(""), script{});
  EXPECT_EQ(compile_triggers(" // nothing\n"), std::vector<trigger>{});
  EXPECT_EQ(cap.console(), "");
}

// ---------------------------------------------------------------------------
// Styles.

TEST_F(Baf, EachStyleFillsItsOwnObjectFields) {
  {
    // IWD1 writes the rectangle, between the twelve numbers and the name. It is allowed after a
    // bracketed object and after a symbol alike. As nothing is lost in this style, the records
    // themselves can be compared after the round trip.
    Script_game g(script_style::IWD1);
    const std::vector<trigger> t = compile_triggers("See([PC.HUMANOID][0.0.10.10]) See(Player1[1.2.3.4])");
    EXPECT_EQ(bcs_of(g.get(), t),
              tr(16413, 0, 0, 0, 0, "", "", "OB\n2 1 0 0 0 0 0 0 0 0 0 0 [0.0.10.10] \"\"OB\n") +
                  tr(16413, 0, 0, 0, 0, "", "", "OB\n0 0 0 0 0 0 0 21 0 0 0 0 [1.2.3.4] \"\"OB\n"));
    std::string printed;
    baf_print::print_script_text(g.get(), script_output::to_buffer(printed), printable_script::of_triggers(t), false);
    EXPECT_EQ(printed, "See([PC.HUMANOID][0.0.10.10])\nSee(Player1[1.2.3.4])\n");
    EXPECT_EQ(compile_triggers(printed), t);
  }
  {
    // IWD2 has ten places, with the subrace fourth and the class, avclass and classmask in the
    // last three. LAWFUL_GOOD is 0x11, the same 17 that the BG2 rows show.
    Script_game g(script_style::IWD2);
    const std::vector<trigger> t =
        compile_triggers("See([PC.HUMANOID.ELF.DROW.NORMAL.MALE.LAWFUL_GOOD.MAGE.BARD.CLERIC][5.6.7.8])");
    const object_param& o = t.at(0).object;
    EXPECT_EQ(o.subrace, 1);
    EXPECT_EQ(o.alignment, 0x11);
    EXPECT_EQ(o.character_class, 1);
    EXPECT_EQ(o.avclass, 3);
    EXPECT_EQ(o.classmask, 8);
    EXPECT_EQ(o.rect, (rect{5, 6, 7, 8}));
    // Places are counted from 0, so the eleventh value is reported as position 10.
    EXPECT_EQ(failure_of([] { compile_triggers("See([0.0.0.0.0.0.0.0.0.0.1])"); }),
              "Failure(\"assign 1 to unknown bracket position 10\")");
  }
  {
    // PST has nine places, with faction and team second and third. Its BCS also writes a point
    // after the integers, nine specifiers and five identifiers in each object, and a rectangle
    // that is four times -1 when the source gives none.
    Script_game g(script_style::PST);
    const std::vector<trigger> t =
        compile_triggers("See([PC.DUSTMEN.BLUE.HUMANOID.HUMAN.MAGE.NORMAL.MALE.LAWFUL_GOOD])");
    EXPECT_EQ(bcs_of(g.get(), t), "TR\n16413 0 0 0 0 [0,0] \"\" \"\" OB\n2 4 6 1 1 1 1 1 17 0 0 0 0 0 "
                                  "[-1.-1.-1.-1] \"\"OB\nTR\n");
  }
  {
    // The eighth value is one too many here. A number and a symbol fail with different messages,
    // and both failures are thrown rather than recovered from like a wrong argument count.
    Script_game g;  // BG2: seven positions
    Output_capture cap;
    EXPECT_EQ(failure_of([] { compile_triggers("See([0.0.0.0.0.0.0.1])"); }),
              "Failure(\"assign 1 to unknown bracket position 7\")");
    EXPECT_EQ(failure_of([] { compile_triggers("See([0.0.0.0.0.0.0.PC])"); }),
              "Failure(\"Don't know what to do with the 7th specifier\")");
  }
}

TEST_F(Baf, JoiningModesOfTheStyles) {
  {
    // Mode 2: both strings are area + name.
    Script_game g(script_style::IWD1);
    // Four string arguments go into two fields, each as the area followed by the name. The printer
    // has to undo both joins to give the four back in their old order.
    const std::vector<action> a = compile_actions("SetTwoGlobals(\"a\",\"GLOBAL\",\"b\",\"LOCALS\")");
    EXPECT_EQ(a.at(0).str1, "GLOBALa");
    EXPECT_EQ(a.at(0).str2, "LOCALSb");
    std::string printed;
    baf_print::print_script_text(g.get(), script_output::to_buffer(printed), printable_script::of_actions(a), false);
    EXPECT_EQ(printed, "SetTwoGlobals(\"a\",\"GLOBAL\",\"b\",\"LOCALS\")\n");
  }
  {
    // Mode 3: the third string is kept in front of the second.
    Script_game g(script_style::IWD2);
    // The three strings have only two fields to go to. The first stays alone in str1, while the
    // other two share str2 as "two:one"; the colon is what lets the printer separate them again.
    const std::vector<action> a = compile_actions("SpellCastEffect(Myself,\"voice\",\"one\",\"two\")");
    EXPECT_EQ(a.at(0).str1, "voice");
    EXPECT_EQ(a.at(0).str2, "two:one");
    std::string printed;
    baf_print::print_script_text(g.get(), script_output::to_buffer(printed), printable_script::of_actions(a), false);
    EXPECT_EQ(printed, "SpellCastEffect(Myself,\"voice\",\"one\",\"two\")\n");
    EXPECT_EQ(bcs_of(g.get(), compile_actions(printed)), bcs_of(g.get(), a));
  }
  {
    Script_game g(script_style::PST);
    const std::vector<trigger> t = compile_triggers("GlobalsEqual(\"a\",\"AR0100\",\"b\",\"MYAREA\")");
    EXPECT_EQ(bcs_of(g.get(), t), "TR\n16514 0 0 0 0 [0,0] \"AR0100a\" \"MYAREAb\" OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                                  "[-1.-1.-1.-1] \"\"OB\nTR\n");
  }
  {
    // The same numbers join nothing in BG2.
    Script_game g;
    // Joining depends on the style as well as on the number. Here the first two strings take the
    // two fields as they are, and "b" and "MYAREA" end up in neither.
    const std::vector<trigger> t = compile_triggers("GlobalsEqual(\"a\",\"AR0100\",\"b\",\"MYAREA\")");
    EXPECT_EQ(t.at(0).str1, "a");
    EXPECT_EQ(t.at(0).str2, "AR0100");
  }
}

TEST_F(Baf, UnknownAreasAreReportedToModAuthors) {
  Script_game g;
  {
    // Even with the diagnostics off, the misspelt area is joined like a valid one. This compile
    // also loads TRIGGER.IDS, which is why its "parsed" line is missing from the output expected
    // further down.
    Output_capture cap;  // diagnostics off: nothing is looked at
    EXPECT_EQ(compile_triggers("Global(\"foo\",\"GLOBL\",1)").at(0).str1, "GLOBLfoo");
    EXPECT_EQ(cap.console(), "");
  }
  // An empty set of options is enough to turn the diagnostics on; by default a bad area is
  // reported and compiling goes on.
  modder::set_modder({});
  {
    Output_capture cap;
    // Of these areas just GLOBL and AR9999 are reported. Case does not matter, as "locals" and
    // "ar0100" pass, and an empty area is let through. So are KAPUTZ and MYAREA, which are six
    // characters long. BAD goes unnoticed because BG2 does not join the strings of SetTwoGlobals
    // and so does not take it for an area.
    compile_triggers("Global(\"a\",\"GLOBL\",1) Global(\"b\",\"locals\",1) Global(\"c\",\"ar0100\",1) "
                     "Global(\"d\",\"AR9999\",1) Global(\"e\",\"\",1) Global(\"f\",\"KAPUTZ\",1)");
    compile_actions("SetTwoGlobals(\"g\",\"MYAREA\",\"h\",\"BAD\")");
    EXPECT_EQ(cap.console(),
              "This expression has a typo in the second part: Global(\"a\",\"GLOBL\")\n"
              "This expression has a typo in the second part: Global(\"d\",\"AR9999\")\n"
              "[test.baf] parsed\n[ACTION.IDS] parsed\n[test.baf] parsed\n");
    EXPECT_TRUE(util_state.errors_flag);
  }
  {
    // In IWD1 the same action joins both pairs, so BAD is checked now. Its report names the action
    // as *Global* and not by its own name. The new game has not read its ACTION.IDS yet, so that
    // line comes before the report.
    Script_game iwd(script_style::IWD1);
    modder::set_modder({});
    Output_capture cap;
    compile_actions("SetTwoGlobals(\"g\",\"MYAREA\",\"h\",\"BAD\")");
    EXPECT_EQ(cap.console(),
              "[ACTION.IDS] parsed\nThis expression has a typo in the second part: *Global*(\"h\",\"BAD\")\n"
              "[test.baf] parsed\n");
  }
  // With the option set to FAIL the same message is thrown as an error and ends the compile.
  modder::set_modder({{"AREA_VARIABLES", "FAIL"}});
  {
    Output_capture cap;
    EXPECT_EQ(failure_of([] { compile_triggers("Global(\"a\",\"GLOBL\",1)"); }),
              "Modder.Modder_error(\"This expression has a typo in the second part: "
              "Global(\\\"a\\\",\\\"GLOBL\\\")\\n\")");
  }
}

// ---------------------------------------------------------------------------
// Game texts.

TEST_F(Baf, GameTextsBecomeStringNumbers) {
  Script_game g;
  // The fixture does not reset dc::state, so the test keeps a copy and puts it back at its end.
  const dc::State saved = dc::state;
  // New texts are numbered from the end of the game's string table. It holds seven strings, so the
  // first new text becomes 7 and the second 8.
  dc::state.next_new_string_index = static_cast<int>(g.get().dialog.size());
  dc::state.game_while_loading = &g.get();
  dc::state.collected_strings.emplace();
  // @5 refers to string 2 by its number, and @6 gives the text "Good bye", which the table already
  // holds under the same number. Both therefore compile to 2, and neither adds a string.
  dc::add_trans_strings(
      {{5, tlk_string::string_ref(2)}, {6, tlk_string::local_string(lse{"Good bye", "", "Good bye", ""})}});
  Output_capture cap;
  // A text already in the table takes its number there. New one is written twice, between tildes
  // and between percent signs, but is added once. A second text after the first is the female
  // form, and a name in brackets is a sound belonging to the text before it.
  const std::vector<action> a = compile_actions(
      "DisplayStringHead(Myself,~Hello there~)\n"
      "DisplayStringHead(Myself,~Magic Missile~ [MM])\n"
      "DisplayStringHead(Myself,~New one~)\n"
      "DisplayStringHead(Myself,%New one%)\n"
      "DisplayStringHead(Myself,~He~ ~She~ [F])\n"
      "DisplayStringHead(Myself,@5)\n"
      "DisplayStringHead(Myself,@6)\n");
  std::vector<int> numbers;
  for (const action& x : a) numbers.push_back(x.int1);
  EXPECT_EQ(numbers, (std::vector<int>{1, 5, 7, 7, 8, 2, 2}));
  // Two texts were new, so two wait in the queue. The size is asserted because the next check
  // reads the second one.
  ASSERT_EQ(dc::state.new_string_queue.size(), 2u);
  EXPECT_EQ(dc::state.new_string_queue[1], (lse{"He", "", "She", "F"}));
  // Every text written, once each, newest first.
  std::vector<std::string> collected;
  for (const tlk_string& t : dc::state.collected_strings->newest_first()) collected.push_back(t.local.male);
  EXPECT_EQ(collected, (std::vector<std::string>{"He", "New one", "Magic Missile", "Hello there"}));
  EXPECT_EQ(cap.console(), "");

  // With no game to resolve on, a text is an error unless unresolved
  // texts are allowed.
  dc::state.game_while_loading = nullptr;
  EXPECT_EQ(failure_of([] { compile_actions("DisplayStringHead(Myself,~Hello there~)"); }), "Parsing.Parse_error");
  EXPECT_NE(cap.console().find("\tunable to resolve TLK string ~Hello there~\n"), std::string::npos);
  EXPECT_EQ(failure_of([] { compile_actions("DisplayStringHead(Myself,@5)"); }), "Parsing.Parse_error");
  EXPECT_NE(cap.console().find("\tunable to resolve translation string @5\n"), std::string::npos);
  // The two texts that cannot be resolved now get the numbers 0 and 1 in the order they are met,
  // so they stay distinct, but these are not numbers from the game's string table.
  dc::state.allow_unresolved_strings = true;
  const std::vector<action> u = compile_actions("DisplayStringHead(Myself,~Hello there~) DisplayStringHead(Myself,@5)");
  EXPECT_EQ(u.at(0).int1, 0);
  EXPECT_EQ(u.at(1).int1, 1);
  // A text is an integer: never an object or a string.
  EXPECT_EQ(failure_of([] { compile_triggers("See(~Hello there~)"); }), "Parsing.Parse_error");
  EXPECT_NE(cap.console().find("\tType mismatch in \"Object\" argument of [See].\n\tExpecting type \"object\".\n"),
            std::string::npos);
  dc::state = saved;
}

// ---------------------------------------------------------------------------
// Errors.

TEST_F(Baf, ErrorsEndTheCompile) {
  Script_game g;
  // The compound cases mark the limit of five identifiers. Five LeaderOf around Player1 need six
  // places, since the symbol takes one itself. A name takes none, so it needs six LeaderOf to
  // fail. Other cases fail by the shape of an argument: three numbers in brackets are no point, a
  // bare 5 is no object, and Anyone is a keyword that is valid only inside brackets.
  const struct {
    bool is_trigger;
    const char* kind;  // of the first report: PARSE, LEXER, or none for a failure that is no report
    int column;        // the last column read when it is made (every source is one line)
    const char* source;
    const char* failure;
    const char* report;  // the message of the first report, when there is one
  } cases[] = {
      {true, "PARSE", 5, "Nope()", "Parsing.Parse_error", "[Nope] not found in TRIGGER.IDS"},
      {false, "PARSE", 21, "Attack(Player1) Nope()", "Parsing.Parse_error", "[Nope] not found in ACTION.IDS"},
      {true, "PARSE", 5, "See(5)", "Parsing.Parse_error",
       "Type mismatch in \"Object\" argument of [See].\n\tExpecting type \"object\"."},
      {true, "PARSE", 15, "AtPoint(Player1)", "Parsing.Parse_error",
       "Type mismatch in \"Where\" argument of [AtPoint].\n\tExpecting type \"point\"."},
      {true, "PARSE", 15, "AtPoint([1.2.3])", "Parsing.Parse_error",
       "Type mismatch in \"Where\" argument of [AtPoint].\n\tExpecting type \"point\"."},
      {true, "PARSE", 14, "AtPoint([1.PC])", "Parsing.Parse_error",
       "Type mismatch in \"Where\" argument of [AtPoint].\n\tExpecting type \"point\"."},
      {true, "PARSE", 13, "Wants(Player1)", "Parsing.Parse_error",
       "Type mismatch in \"Action\" argument of [Wants].\n\tExpecting type \"action\"."},
      {true, "PARSE", 21, "IsClass(Player1,[1.2])", "Parsing.Parse_error",
       "Type mismatch in \"Class\" argument of [IsClass].\n\tExpecting type \"integer\"."},
      {true, "PARSE", 35, "IsClass(Player1,LastSeenBy(Player1))", "Parsing.Parse_error",
       "Type mismatch in \"Class\" argument of [IsClass].\n\tExpecting type \"integer\"."},
      {true, "PARSE", 7, "OR(MAGE)", "Parsing.Parse_error",
       "Type mismatch in \"OrCount\" argument of [OR].\n\tExpecting type \"integer\"."},
      {true, "PARSE", 13, "Strings(5,\"b\")", "Parsing.Parse_error",
       "Type mismatch in \"First\" argument of [Strings].\n\tExpecting type \"string\"."},
      {true, "PARSE", 16, "Strings([PC],\"b\")", "Parsing.Parse_error",
       "Type mismatch in \"First\" argument of [Strings].\n\tExpecting type \"string\"."},
      {false, "PARSE", 32, "ActionOverride(5,Attack(Player1))", "Parsing.Parse_error",
       "Type mismatch in \"Actor\" argument of [ActionOverride].\n\tExpecting type \"object\"."},
      {true, "", 10, "See(Nobody)", "Not_found", nullptr},
      {true, "PARSE", 13, "See([MARTIAN])", "Parsing.Parse_error", "unknown object EA specifier [MARTIAN]"},
      {true, "", 21, "See([0.0.0.0.0.0.0.0])", "Failure(\"assign 0 to unknown bracket position 7\")", nullptr},
      {true, "PARSE", 17, "See(LastSeenBy(5))", "Parsing.Parse_error",
       "expecting compound object specifier or [bracket.object.specifier], got integer 5"},
      {true, "", 61, "See(LeaderOf(LeaderOf(LeaderOf(LeaderOf(LeaderOf(Player1))))))",
       "Failure(\"assign to unknown compound position\")", nullptr},
      {true, "", 69, "See(LeaderOf(LeaderOf(LeaderOf(LeaderOf(LeaderOf(LeaderOf(\"bob\")))))))",
       "Failure(\"assign to unknown compound position\")", nullptr},
      {true, "PARSE", 10, "See(Player1", "Parsing.Parse_error", "syntax error"},
      {true, "PARSE", 9, "See(Anyone)", "Parsing.Parse_error", "syntax error"},
      {true, "PARSE", 12, "See(Player1)(", "Parsing.Parse_error", "syntax error"},
      {true, "PARSE", 1, "IF See(Player1) THEN END", "Parsing.Parse_error", "syntax error"},
      {true, "PARSE", 14, "See([PC][1.2.3])", "Parsing.Parse_error", "syntax error"},
      {true, "PARSE", 12, "See(Player1,)", "Parsing.Parse_error", "syntax error"},
      {false, "PARSE", 39, "ActionOverride(Player1,Attack(Player1)))", "Parsing.Parse_error", "syntax error"},
      {false, "PARSE", 22, "ActionOverride(Player1)", "Parsing.Parse_error", "syntax error"},
      {false, "PARSE", 7, "RESPONSE #1 Attack(Player1)", "Parsing.Parse_error", "syntax error"},
      {true, "", 4, "See($)", "Failure(\"lexing: empty token\")", nullptr},
      {true, "", 4, "See(\"bob)", "Failure(\"lexing: empty token\")", nullptr},
      {true, "LEXER", 19, "See(Player1) /* open", "Parsing.Parse_error", "unterminated comment"},
  };
  // Every source gets its own capture, and the failure is checked before the console, so a source
  // that unexpectedly compiles is reported first by its text.
  for (const auto& c : cases) {
    Output_capture cap;
    const std::string f = failure_of([&] {
      if (c.is_trigger)
        compile_triggers(c.source);
      else
        compile_actions(c.source);
    });
    EXPECT_EQ(f, c.failure) << c.source;
    const std::string console = cap.console();
    // The position must be 0, so this report has to be the first thing printed. An empty kind
    // leaves two blanks before ERROR, which is how a failure that made no report of its own is
    // shown when it leaves the parser.
    EXPECT_EQ(console.find(sprintf("\n[test.baf] %s ERROR at line 1 column 0-%d\n", c.kind, c.column)), 0u)
        << c.source << "\n" << console;
    if (c.report) {
      EXPECT_NE(console.find(std::string("\t") + c.report + "\n"), std::string::npos) << console;
    }
    // Whatever the cause, the output also has to name the source together with the failure's text,
    // so a caller's console shows which file was given up.
    EXPECT_NE(console.find("ERROR: parsing [test.baf]: " + f + "\n"), std::string::npos) << console;
  }
}

TEST_F(Baf, ReportsNameTheLineOfTheError) {
  Script_game g;
  Output_capture cap;
  // An unknown name is noticed once its call is complete, so the column is that of the closing
  // parenthesis, 15 when the line's columns count from 1. Three messages follow from the one
  // error: the report itself, the position again with the name of the failure, and the line that
  // names the source.
  EXPECT_EQ(failure_of([] { compile("IF\n  See(Player1)\n  Nope(Player1)\nTHEN END"); }), "Parsing.Parse_error");
  EXPECT_EQ(cap.console(),
            "\n[test.baf] PARSE ERROR at line 3 column 1-15\nNear Text: )\n\t[Nope] not found in TRIGGER.IDS\n"
            "\n[test.baf]  ERROR at line 3 column 1-15\nNear Text: )\n\tParsing.Parse_error\n"
            "ERROR: parsing [test.baf]: Parsing.Parse_error\n");
}

TEST_F(Baf, NothingCompilesWithoutAGame) {
  Output_capture cap;
  // Names are resolved through the loaded game, so without one even a trigger with no arguments
  // ends in a parse error. Only the message is looked for here, as more lines may surround it.
  EXPECT_EQ(failure_of([] { compile_triggers("True()"); }), "Parsing.Parse_error");
  EXPECT_NE(cap.console().find("\tno game loaded\n"), std::string::npos);
}

}  // namespace
}  // namespace kemlu
