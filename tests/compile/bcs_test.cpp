// Compiled scripts: save_bcs in each dialect against golden text and read
// back into the same model, NO_STYLE and the double-quote refusal, the
// reader's object dialects, optional fields and lexical forms, every
// truncation of valid files, the resource-argument check for mod
// authors, and the two shared tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "compile/bcs.h"
#include "compile/bcs_grammar.tab.hpp"
#include "game/load.h"
#include "base/modder.h"
#include "base/parsing.h"
#include "platform/case_ins.h"
#include "support/game_fixture.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using testing::Game_fixture;
using testing::Game_in_use;
using testing::Output_capture;
using S = script_style;

using testing::failure_of;

// Each test starts from known settings and leaves none behind: the flags, parser state, modder
// state and lookup switch reset here are shared by the whole process. Resetting in both the
// constructor and the destructor covers a test that fails halfway as well as leftovers from other
// suites.
class Bcs : public ::testing::Test {
 protected:
  Bcs() { reset(); }
  ~Bcs() override { reset(); }
  static void reset() {
    testing::reset_util_flags();
    parsing::state = parsing::State{};
    modder::state = modder::State{};
    load::state.quiet_lookup = false;
  }
};

// A small script with something in every field the dialect stores, and
// nothing in the fields it does not.
script sample(S style) {
  // The first trigger leaves its object at the defaults, so the text shows how an untouched object
  // is written. The second one fills its object with distinct numbers, so two fields written in
  // the wrong order cannot go unnoticed.
  trigger t1;
  t1.id = 16399;
  t1.int1 = 1;
  t1.str1 = "GLOBALfoo";
  trigger t2;
  t2.id = 16386;
  t2.negated = true;
  t2.int2 = 2;
  t2.int3 = 3;
  object_param& o = t2.object;
  o.ea = 2;
  o.general = 1;
  o.race = 3;
  o.character_class = 4;
  o.specific = 5;
  o.gender = 6;
  o.alignment = 7;
  o.id1 = 21;
  o.id2 = 22;
  // A field the dialect does not store must stay at its default. A subrace set for BG2 would be
  // dropped on writing, and the script read back would no longer equal the sample.
  if (style == S::IWD2) {
    o.subrace = 8;
    o.avclass = 9;
    o.classmask = 10;
  }
  // Only in this dialect does a trigger's point reach the text, as [30,40] in the golden heads.
  // For the others it stays {0, 0} so that the round trip still compares equal.
  if (style == S::PST) {
    o.faction = 11;
    o.team = 12;
    t2.point = {30, 40};
  }
  if (style == S::IWD1 || style == S::IWD2 || style == S::PST) o.rect = {0, 0, 10, 10};
  action a;
  a.id = 7;
  // The three objects of the action differ: the actor has only an id, the second only a name, and
  // the third is left empty. Swapping two of them on writing would change the text.
  a.actor.id1 = 17;
  a.object2.name = "guard";
  a.int1 = 4;
  a.point = {10, 20};
  a.int2 = 5;
  a.int3 = 6;
  a.str1 = "CRE1";
  // The second block has no triggers and no responses, which pins down that empty lists still
  // write their opening and closing markers.
  return {cr{{t1, t2}, {response{100, {a}}}}, cr{}};
}

// The same script as each dialect writes it.
std::string golden(S style) {
  // The texts of the four different objects in the sample. Only these and the two trigger heads
  // vary by dialect; the frame around them, built at the end, is common to all.
  struct Objects {
    const char* empty;
    const char* who;
    const char* actor;
    const char* guard;
  };
  Objects ob{"", "", "", ""};
  const char* t1_head = "16399 1 0 0 0 \"GLOBALfoo\" \"\" ";
  const char* t2_head = "16386 0 1 2 3 \"\" \"\" ";
  switch (style) {
    case S::BG1:
    case S::BG2:
      // The second text reads ea 2, general 1, race 3, class 4, specific 5, gender 6, alignment 7,
      // then the five ids, of which 21 and 22 are set. Twelve numbers come before the name.
      ob = {"0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n", "2 1 3 4 5 6 7 21 22 0 0 0 \"\"OB\n",
            "0 0 0 0 0 0 0 17 0 0 0 0 \"\"OB\n", "0 0 0 0 0 0 0 0 0 0 0 0 \"guard\"OB\n"};
      break;
    case S::IWD1:
      ob = {"0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\"OB\n", "2 1 3 4 5 6 7 21 22 0 0 0 [0.0.10.10] \"\"OB\n",
            "0 0 0 0 0 0 0 17 0 0 0 0 [-1.-1.-1.-1] \"\"OB\n", "0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"guard\"OB\n"};
      break;
    case S::IWD2:
      // Thirteen numbers come before the rectangle here: subrace 8 takes the fourth place and
      // class 4 moves behind alignment 7. The other two extra fields, 9 and 10, follow the name.
      ob = {"0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\n",
            "2 1 3 8 5 6 7 4 21 22 0 0 0 [0.0.10.10] \"\" 9 10 OB\n",
            "0 0 0 0 0 0 0 0 17 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\n",
            "0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"guard\" 0 0 OB\n"};
      break;
    case S::PST:
      // Faction 11 and team 12 are inserted right after ea, which makes fourteen numbers. The
      // trigger heads change too, since a point stands between the numbers and the strings.
      ob = {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\"OB\n",
            "2 11 12 1 3 4 5 6 7 21 22 0 0 0 [0.0.10.10] \"\"OB\n",
            "0 0 0 0 0 0 0 0 0 17 0 0 0 0 [-1.-1.-1.-1] \"\"OB\n",
            "0 0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"guard\"OB\n"};
      t1_head = "16399 1 0 0 0 [0,0] \"GLOBALfoo\" \"\" ";
      t2_head = "16386 0 1 2 3 [30,40] \"\" \"\" ";
      break;
    case S::NO_STYLE:
      break;
  }
  // Spacing is part of what is compared: the response weight touches its AC, the action id touches
  // its OB, and no blank separates the action's last number from its first string. In "4 10 20 5
  // 6" the point {10, 20} sits between the first and second integers.
  return std::string("SC\nCR\nCO\n") +                                        //
         "TR\n" + t1_head + "OB\n" + ob.empty + "TR\n" +                      //
         "TR\n" + t2_head + "OB\n" + ob.who + "TR\n" +                        //
         "CO\nRS\nRE\n100AC\n7OB\n" + ob.actor + "OB\n" + ob.guard + "OB\n" + ob.empty +  //
         "4 10 20 5 6\"CRE1\" \"\" AC\n" +                                    //
         "RE\nRS\nCR\n" +                                                     //
         "CR\nCO\nCO\nRS\nRS\nCR\n" +                                         //
         "SC\n";
}

// The game is freshly made and carries nothing but the style, so the text depends on the dialect
// and the script alone.
std::string write(S style, const script& s) {
  game g;
  g.script_style = style;
  std::string out;
  bcs::save_bcs(g, script_output::to_buffer(out), s);
  return out;
}

script read(const std::string& text, bool print_errors = false) {
  return parsing::parse_file(print_errors, parse_source::text("test.bcs", text), "test", bcs_grammar::bcs_file);
}

// The message of the first report a failed read prints.
std::string read_error(const std::string& text) {
  // Printing has to be on, because the message is taken from the captured console and not from the
  // exception.
  Output_capture out;
  try {
    read(text, true);
  } catch (const Parse_error&) {
    std::string c = out.console();
    size_t tab = c.find("\n\t");
    // The message stands between the first line feed followed by a tab and the next line feed.
    // With the pair at offset 20 and "syntax error" behind it, the next line feed is at 34, so 34
    // - 20 - 2 gives its 12 characters.
    return c.substr(tab + 2, c.find('\n', tab + 2) - tab - 2);
  } catch (const std::exception& e) {
    // A failure that is no parse error, such as a wrong object count, is returned as its own text,
    // so one table of expected strings can serve both kinds.
    return exn_text(e);
  }
  return "no failure";
}

TEST_F(Bcs, GoldenTextAndReadBack) {
  for (S style : {S::BG1, S::BG2, S::IWD1, S::IWD2, S::PST}) {
    SCOPED_TRACE(std::string(script_style_name(style)));
    const script s = sample(style);
    const std::string text = write(style, s);
    // The two checks catch different mistakes. The golden text fixes the exact bytes, while
    // reading back shows that writer and reader agree on which field each number belongs to.
    EXPECT_EQ(text, golden(style));
    EXPECT_EQ(read(text), s);
  }
  EXPECT_EQ(write(S::BG2, {}), "SC\nSC\n");
  EXPECT_EQ(read(""), script{});
  EXPECT_EQ(read(" \n"), script{});
  EXPECT_EQ(read("SC\nSC\n"), script{});
}

TEST_F(Bcs, ChannelOutput) {
  game g;
  g.script_style = S::IWD2;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  bcs::save_bcs(g, script_output::to_channel(f), sample(S::IWD2));
  // Going back to the start is also what C requires between writing to a stream and reading from
  // the same stream.
  std::rewind(f);
  std::string back;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) back.append(buf, n);
  std::fclose(f);
  EXPECT_EQ(back, golden(S::IWD2));

  // A channel that refuses the text is a failure, never a silent loss.
  if (std::FILE* full = std::fopen("/dev/full", "w")) {
    // This device, where the system has one, fails every write for lack of space. Without
    // buffering the failure appears during the write itself; with a buffer it could stay hidden
    // until the stream is closed.
    std::setvbuf(full, nullptr, _IONBF, 0);
    // A result of 0 from rfind with start position 0 means the text begins with the prefix. The
    // rest of the message is left open because it comes from the system.
    EXPECT_EQ(failure_of([&] { bcs::save_bcs(g, script_output::to_channel(full), sample(S::IWD2)); }).rfind(
                  "Sys_error(\"writing a compiled script: ", 0),
              0u);
    std::fclose(full);
  }
}

TEST_F(Bcs, NoStyleFailsAtTheFirstTriggerOrObject) {
  game g;
  g.script_style = S::NO_STYLE;
  std::string out;
  // An empty script contains nothing whose form depends on the dialect, so it can be written even
  // without a style.
  bcs::save_bcs(g, script_output::to_buffer(out), {});
  EXPECT_EQ(out, "SC\nSC\n");

  out.clear();
  EXPECT_EQ(failure_of([&] { bcs::save_bcs(g, script_output::to_buffer(out), sample(S::BG2)); }),
            "Failure(\"No scripting style specified.\")");
  // The failure comes before the trigger's own TR marker is written, and what was already in the
  // buffer stays there.
  EXPECT_EQ(out, "SC\nCR\nCO\n");

  script actions_only = sample(S::BG2);
  // With no triggers in the way, the writer gets as far as the first object of the action. The
  // text therefore ends right after the action id 7, without the OB that would follow.
  actions_only[0].triggers.clear();
  out.clear();
  EXPECT_EQ(failure_of([&] { bcs::save_bcs(g, script_output::to_buffer(out), actions_only); }),
            "Failure(\"No scripting style specified.\")");
  EXPECT_EQ(out, "SC\nCR\nCO\nCO\nRS\nRE\n100AC\n7");
}

TEST_F(Bcs, DoubleQuotesAreRefusedBeforeWriting) {
  game g;
  g.script_style = S::BG2;
  // One entry for each kind of place a string can hide: both trigger strings, a trigger's object
  // name, the names of the first and last action objects, and an action string.
  const std::vector<std::function<void(script&)>> spoil = {
      [](script& s) { s[0].triggers[0].str1 = "GLOBAL\"x"; },
      [](script& s) { s[0].triggers[1].str2 = "\""; },
      [](script& s) { s[0].triggers[1].object.name = "a\"b"; },
      [](script& s) { s[0].responses[0].actions[0].actor.name = "a\"b"; },
      [](script& s) { s[0].responses[0].actions[0].object3.name = "a\"b"; },
      [](script& s) { s[0].responses[0].actions[0].str2 = "say \"hi\""; },
  };
  for (const auto& f : spoil) {
    script s = sample(S::BG2);
    f(s);
    // The buffer starts with a marker, so the later comparison proves that the whole script was
    // checked before the first byte went out. A check made while writing would leave "SC" and more
    // behind the marker.
    std::string out = "kept";
    try {
      bcs::save_bcs(g, script_output::to_buffer(out), s, "override/X.BCS");
      ADD_FAILURE() << "written";
    } catch (const Failure& e) {
      EXPECT_NE(e.message().find("cannot write [override/X.BCS]: the text ["), std::string::npos) << e.message();
      EXPECT_NE(e.message().find("] holds a double quote, which a compiled script cannot store"), std::string::npos);
    }
    EXPECT_EQ(out, "kept");
  }
  // Other delimiters of the reader are fine inside double quotes.
  script s = sample(S::BG2);
  s[0].responses[0].actions[0].str2 = "100% ~sure~\nreally";
  EXPECT_EQ(read(write(S::BG2, s)), s);
}

// A script whose one trigger has the given object.
std::string with_object(const std::string& ob) { return "SC\nCR\nCO\nTR\n16399 1 " + ob + "TR\nCO\nRS\nRS\nCR\nSC\n"; }

TEST_F(Bcs, ObjectDialects) {
  object_param bg;
  // The values count up in the order of the text, so each field simply holds its position and a
  // shifted reader shows at once.
  bg.ea = 1, bg.general = 2, bg.race = 3, bg.character_class = 4, bg.specific = 5, bg.gender = 6, bg.alignment = 7;
  bg.id1 = 8, bg.id2 = 9, bg.id3 = 10, bg.id4 = 11, bg.id5 = 12, bg.name = "n";
  object_param iwd1 = bg;
  iwd1.rect = {1, 2, 3, 4};
  object_param iwd2;
  // Again numbered by position: subrace is fourth and class eighth, while 14 and 15 are the two
  // numbers after the name.
  iwd2.ea = 1, iwd2.general = 2, iwd2.race = 3, iwd2.subrace = 4, iwd2.specific = 5, iwd2.gender = 6;
  iwd2.alignment = 7, iwd2.character_class = 8, iwd2.id1 = 9, iwd2.id2 = 10, iwd2.id3 = 11, iwd2.id4 = 12;
  iwd2.id5 = 13, iwd2.rect = {1, 2, 3, 4}, iwd2.name = "n", iwd2.avclass = 14, iwd2.classmask = 15;
  object_param pst;
  // Faction and team are second and third, which pushes general to fourth. The rectangle keeps its
  // default because the text of this case leaves it out.
  pst.ea = 1, pst.faction = 2, pst.team = 3, pst.general = 4, pst.race = 5, pst.character_class = 6;
  pst.specific = 7, pst.gender = 8, pst.alignment = 9, pst.id1 = 10, pst.id2 = 11, pst.id3 = 12, pst.id4 = 13;
  pst.id5 = 14, pst.name = "n";
  struct Case {
    const char* ob;
    std::optional<object_param> expected;
    const char* error;
  };
  // The count of numbers before the name selects the layout: 12 is the common form, with or
  // without a rectangle, 13 needs at least two more numbers after the name, and 14 is the longest
  // form. Any other count is refused with the count in the message, while a missing name or a
  // three-number rectangle already fails in the grammar.
  const Case cases[] = {
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 12 \"n\"OB\n", bg, ""},
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 12 \"n\" 99 98 97 OB\n", bg, ""},  // numbers after the name ignored
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 12 [1.2.3.4] \"n\"OB\n", iwd1, ""},
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 12 13 [1.2.3.4] \"n\" 14 15 OB\n", iwd2, ""},
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 12 13 [1.2.3.4] \"n\" 14 15 16 OB\n", iwd2, ""},
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 12 13 [1.2.3.4] \"n\" 14 OB\n", std::nullopt,
       "OB list has 13 entries and only 1 after its name"},
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 12 13 [1.2.3.4] \"n\"OB\n", std::nullopt,
       "OB list has 13 entries and only 0 after its name"},
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 \"n\" 77 OB\n", pst, ""},
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 \"n\"OB\n", std::nullopt, "OB list has 11 entries"},
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 \"n\"OB\n", std::nullopt, "OB list has 15 entries"},
      {"OB\n\"n\"OB\n", std::nullopt, "OB list has 0 entries"},
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 12 OB\n", std::nullopt, "syntax error"},  // no name
      {"OB\n1 2 3 4 5 6 7 8 9 10 11 12 [1.2.3] \"n\"OB\n", std::nullopt, "syntax error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ob);
    if (c.expected) {
      script s = read(with_object(c.ob));
      ASSERT_EQ(s.size(), 1u);
      ASSERT_EQ(s[0].triggers.size(), 1u);
      EXPECT_EQ(s[0].triggers[0].object, *c.expected);
    } else {
      EXPECT_EQ(read_error(with_object(c.ob)), c.error);
    }
  }
}

TEST_F(Bcs, OptionalFieldsOfTriggersAndActions) {
  const std::string empty_ob = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
  auto ob = [](const char* name) { return std::string("OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"") + name + "\"OB\n"; };
  // Places the given numbers and strings before an empty object in an otherwise fixed script and
  // returns the trigger read. The at calls throw if the block or trigger is absent.
  auto trig = [&](const std::string& body) {
    return read("SC\nCR\nCO\nTR\n" + body + empty_ob + "TR\nCO\nRS\nRS\nCR\nSC\n").at(0).triggers.at(0);
  };
  trigger t = trig("5 6 ");
  EXPECT_EQ(t.id, 5);
  EXPECT_EQ(t.int1, 6);
  EXPECT_FALSE(t.negated);
  EXPECT_EQ(t.int2, 0);
  EXPECT_EQ(t.str1, "");
  t = trig("5 6 3 7 8 \"a\" \"b\" ");
  EXPECT_FALSE(t.negated);  // only the flag 1 negates
  EXPECT_EQ(t.int2, 7);
  EXPECT_EQ(t.int3, 8);
  EXPECT_EQ(t.str1, "a");
  EXPECT_EQ(t.str2, "b");
  t = trig("5 6 1 7 8 [9,-10] \"a\" \"b\" ");
  EXPECT_TRUE(t.negated);
  EXPECT_EQ(t.point, (point{9, -10}));
  // The numbers after the id and first integer come all together or not at all: two numbers in
  // total and five were accepted above, while four are a syntax error.
  EXPECT_EQ(read_error("SC\nCR\nCO\nTR\n5 6 1 7 \"a\" \"b\" " + empty_ob + "TR\nCO\nRS\nRS\nCR\nSC\n"),
            "syntax error");

  // The second and third objects carry recognisable names, so a test can tell when an action
  // string was filled in from one of them.
  auto act_text = [&](const std::string& tail) {
    return "SC\nCR\nCO\nCO\nRS\nRE\n100AC\n7" + empty_ob + ob("two") + ob("three") + tail + "AC\nRE\nRS\nCR\nSC\n";
  };
  auto act = [&](const std::string& tail) { return read(act_text(tail)).at(0).responses.at(0).actions.at(0); };
  action a = act("1 2 3 4 5\"s1\" \"s2\" ");
  EXPECT_EQ(a.int3, 5);
  EXPECT_EQ(a.str1, "s1");
  EXPECT_EQ(a.str2, "s2");
  a = act("1 2 3 4 5 ");  // no strings: the names of the second and third objects
  EXPECT_EQ(a.str1, "two");
  EXPECT_EQ(a.str2, "three");
  a = act("1 2 3 4 5 \"s1\" ");  // one string is the first
  EXPECT_EQ(a.str1, "s1");
  EXPECT_EQ(a.str2, "three");
  {
    // A missing fifth number is reported, taken as 0, and the read goes on.
    Output_capture out;
    // The four numbers are assigned from the left: 1, then the point 2 and 3, then 4 as the second
    // integer. Only the last one is missing. Printing is on so that the report can be checked.
    script s = read(act_text("1 2 3 4 \"s1\" \"s2\" "), true);
    a = s.at(0).responses.at(0).actions.at(0);
    EXPECT_EQ(a.int2, 4);
    EXPECT_EQ(a.int3, 0);
    EXPECT_EQ(a.str1, "s1");
    EXPECT_NE(out.console().find("PARSE ERROR at line"), std::string::npos);
    EXPECT_NE(out.console().find("\tnon-optional ACTION parameter omitted, defaulting to 0\n"), std::string::npos);
  }
  // Only the fifth number may be left out. With three, the action cannot be read.
  EXPECT_EQ(read_error(act_text("1 2 3 ")), "syntax error");
}

TEST_F(Bcs, LexicalForms) {
  // Strings in every delimiter, comments, blanks anywhere, one line.
  const std::string text =
      "/* a /* nested */ comment */ SC // to the end of the line\n"
      "CR CO TR 16399 1 0 0 0 %pc% ~tilde~ OB 0 0 0 0 0 0 0 0 0 0 0 0 ~~~~~five \"quoted\"\nlines~~~~~ OB TR\n"
      "\tCO RS RE 100 AC 7 OB -1 0 0 0 0 0 0 0 0 0 0 0 \"two\nlines\" OB OB 0 0 0 0 0 0 0 0 0 0 0 0 \"\" OB\r\n"
      "OB 0 0 0 0 0 0 0 0 0 0 0 0 \"\" OB 0 0 0 0 0 \"\" \"\" AC RE RS CR SC";
  script s = read(text);
  ASSERT_EQ(s.size(), 1u);
  const trigger& t = s[0].triggers.at(0);
  EXPECT_EQ(t.str1, "pc");
  EXPECT_EQ(t.str2, "tilde");
  // Between five-tilde delimiters, double quotes and line feeds are ordinary characters and are
  // kept as they are.
  EXPECT_EQ(t.object.name, "five \"quoted\"\nlines");
  const action& a = s[0].responses.at(0).actions.at(0);
  EXPECT_EQ(a.actor.ea, -1);
  EXPECT_EQ(a.actor.name, "two\nlines");

  // Keywords are case sensitive and are reported as whole words. An unclosed double quote is
  // reported as a bad character, while an unclosed five-tilde string or comment has its own
  // message; four tildes do not close a string opened by five. The last two inputs contain valid
  // words in an order the grammar refuses: a block left open, and text after a finished script.
  const std::pair<std::string, std::string> errors[] = {
      {"SCX\n", "invalid keyword [SCX]"},
      {"sc\n", "invalid keyword [sc]"},
      {"SC\nC-R\n", "invalid keyword [C-R]"},
      {"SC $", "invalid character [$]"},
      {"SC -", "invalid character [-]"},
      {"SC / SC", "invalid character [/]"},
      {"SC \"open", "invalid character [\"]"},
      {"SC ~~~~~open~~~~", "unterminated ~~~~~ string"},
      {"SC /* open", "unterminated comment"},
      {"SC 99999999999 SC", "integer out of range [99999999999]"},
      {"SC CR", "syntax error"},
      {"SC SC SC", "syntax error"},
  };
  for (const auto& [in, message] : errors) EXPECT_EQ(read_error(in), message) << in;
  // The report says where.
  Output_capture out;
  // The bad character follows two blanks on the third line, and the reported column range 1-3
  // takes in those blanks as well.
  EXPECT_THROW(read("SC\nCR\n  $", true), Parse_error);
  EXPECT_NE(out.console().find("[test.bcs] LEXER ERROR at line 3 column 1-3\nNear Text: $\n"), std::string::npos)
      << out.console();
}

// Every cut of a valid file reads as a failure, except the empty text
// (the empty script) and the file without its last line feed.
TEST_F(Bcs, EveryTruncationFailsCleanly) {
  std::vector<std::string> texts;
  // BG1 is left out because its golden text is the same as that of BG2.
  for (S style : {S::BG2, S::IWD1, S::IWD2, S::PST}) texts.push_back(golden(style));
  // With the reader's optional forms: a trigger without its tail, an
  // action without its strings, five-tilde strings.
  texts.push_back(
      "SC\nCR\nCO\nTR\n5 6 OB\n0 0 0 0 0 0 0 0 0 0 0 0 ~~~~~a~~~~~OB\nTR\nCO\nRS\nRE\n1AC\n7OB\n0 0 0 0 0 0 0 0 0 0 0 "
      "0 \"\"OB\nOB\n0 0 0 0 0 0 0 0 0 0 0 0 \"x\"OB\nOB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n1 2 3 4 5 AC\nRE\nRS\nCR\nSC\n");
  for (const std::string& text : texts) {
    const script whole = read(text);
    for (size_t n = 0; n < text.size(); ++n) {
      const std::string cut = text.substr(0, n);
      // Stays empty when the cut text is refused with a parse error. Any other exception is not
      // caught here and fails the test, so a cut must not surface as some different kind of error.
      std::optional<script> s;
      {
        Output_capture out;
        try {
          s = read(cut);
        } catch (const Parse_error&) {
        }
      }
      if (!s) continue;
      if (n == 0) {
        EXPECT_TRUE(s->empty());
      } else {
        // The only cut allowed to succeed loses nothing but the final line feed, since the closing
        // SC is still complete without it. It must give the same script as the whole text.
        EXPECT_EQ(n, text.size() - 1) << cut;
        EXPECT_EQ(*s, whole);
      }
    }
  }
}

TEST_F(Bcs, DefaultValues) {
  EXPECT_EQ(bcs::empty_rect(), (rect{-1, -1, -1, -1}));
  const object_param o = bcs::empty_object_param();
  EXPECT_EQ(o.rect, bcs::empty_rect());
  EXPECT_EQ(o.name, "");
  // Combining the fields with a bitwise or gives 0 only if every one of them is 0, so a single
  // comparison covers them all.
  EXPECT_EQ(o.ea | o.faction | o.team | o.general | o.race | o.subrace | o.character_class | o.specific | o.gender |
                o.alignment | o.id1 | o.id2 | o.id3 | o.id4 | o.id5 | o.avclass | o.classmask,
            0);
  const trigger t = bcs::empty_trigger();
  // The values are listed in declaration order, so this also breaks when a field is added or moved
  // in the struct, a reminder to look at the defaults again.
  EXPECT_EQ(t, (trigger{0, false, 0, 0, "", "", o, {0, 0}, 0}));
  const action a = bcs::empty_action();
  EXPECT_EQ(a, (action{0, o, o, o, 0, {0, 0}, 0, 0, "", ""}));
}

TEST_F(Bcs, ObjectPositions) {
  struct Case {
    S style;
    std::vector<std::string> files;
    // Pointers to members allow the test to check which field a position refers to, and not only
    // the name of its file.
    std::vector<std::int32_t object_param::*> fields;
  };
  using O = object_param;
  const Case cases[] = {
      {S::BG2,
       {"EA", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGN"},
       {&O::ea, &O::general, &O::race, &O::character_class, &O::specific, &O::gender, &O::alignment}},
      {S::IWD2,
       {"EA", "GENERAL", "RACE", "SUBRACE", "SPECIFIC", "GENDER", "ALIGNMNT", "CLASS", "AVCLASS", "CLASSMSK"},
       {&O::ea, &O::general, &O::race, &O::subrace, &O::specific, &O::gender, &O::alignment, &O::character_class,
        &O::avclass, &O::classmask}},
      {S::PST,
       {"EA", "FACTION", "TEAM", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGN"},
       {&O::ea, &O::faction, &O::team, &O::general, &O::race, &O::character_class, &O::specific, &O::gender,
        &O::alignment}},
  };
  // Name and field are checked at the same index, because the two lookups must agree: in IWD2,
  // position 3 is SUBRACE and CLASS comes at position 7, behind ALIGNMNT.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(script_style_name(c.style)));
    auto p = bcs::object_positions(c.style);
    ASSERT_EQ(p.size(), c.files.size());
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(bcs::ids_file_of_object_position(c.style, static_cast<int>(i)), c.files[i]);
      EXPECT_EQ(p[i].field, c.fields[i]) << i;
    }
    // The first position past the end must fail and name itself, for example 7 for BG2, 10 for
    // IWD2 and 9 for PST.
    EXPECT_EQ(failure_of([&] { bcs::ids_file_of_object_position(c.style, static_cast<int>(p.size())); }),
              "Failure(\"Don't know what to do with the " + std::to_string(p.size()) + "th specifier\")");
  }
  EXPECT_EQ(bcs::object_positions(S::BG1).size(), 7u);
  EXPECT_EQ(bcs::object_positions(S::IWD1).size(), 7u);
  EXPECT_TRUE(bcs::object_positions(S::NO_STYLE).empty());
  EXPECT_EQ(failure_of([] { bcs::ids_file_of_object_position(S::NO_STYLE, 0); }),
            "Failure(\"Don't know what to do with the 0th specifier\")");
  EXPECT_EQ(failure_of([] { bcs::ids_file_of_object_position(S::BG2, -1); }),
            "Failure(\"Don't know what to do with the -1th specifier\")");
}

TEST_F(Bcs, JoinedStrings) {
  struct Case {
    S style;
    std::int32_t n;
    int mode;
  };
  // The same number can have different answers in different dialects: 246 gives 1 for BG1 but 0
  // for IWD1, and 243 gives 0 for BG2 but 2 for IWD1. Several rows are neighbouring numbers with
  // different results, such as 0x4088 and 0x4089 in PST, to catch a range that is off by one.
  const Case cases[] = {
      {S::BG1, 30, 1},       {S::BG2, 0x400F, 1},   {S::IWD1, 0x4034, 1},  {S::IWD2, 335, 1},  {S::PST, 0x4035, 1},
      {S::BG1, 246, 1},      {S::BG2, 297, 1},      {S::IWD1, 246, 0},     {S::IWD2, 297, 0},  {S::BG2, 243, 0},
      {S::IWD1, 243, 2},     {S::IWD2, 243, 2},     {S::IWD2, 248, 2},     {S::IWD2, 0x40A6, 2},
      {S::IWD2, 247, 1},     {S::IWD2, 306, 1},     {S::IWD2, 308, 1},     {S::IWD2, 0x40A5, 1}, {S::IWD2, 289, 3},
      {S::PST, 289, 0},      {S::PST, 141, 1},      {S::PST, 165, 1},      {S::PST, 227, 1},   {S::PST, 232, 1},
      {S::PST, 233, 2},      {S::PST, 243, 2},      {S::PST, 244, 1},      {S::PST, 245, 1},   {S::PST, 260, 1},
      {S::PST, 202, 2},      {S::PST, 261, 2},      {S::PST, 0x407F, 1},   {S::PST, 0x409C, 1},
      {S::PST, 0x4082, 2},   {S::PST, 0x4088, 2},   {S::PST, 0x4089, 0},   {S::BG2, 0x407F, 0},
      {S::BG2, 7, 0},        {S::NO_STYLE, 30, 1},  {S::NO_STYLE, 0x400F, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bcs::is_concat_string(c.style, c.n), c.mode) << script_style_name(c.style) << " " << c.n;
  // Numbers 30 and 0x400F were answered above even without a style, but 246 depends on the dialect
  // and so fails when none is set.
  EXPECT_EQ(failure_of([] { bcs::is_concat_string(S::NO_STYLE, 246); }), "Failure(\"No scripting style specified.\")");
}

// The check of resource arguments, on a game with a few resources.
class Bcs_resrefs : public Bcs {
 protected:
  // The order matters. The files must be on disk before the large one can be stretched, and the
  // game is opened only after that. Stretching it to one byte past the limit makes the reader
  // refuse a file that nevertheless exists.
  Bcs_resrefs() {
    f.file("override/HERE.CRE", "CRE V1.0");
    f.file("override/SPARK.BAM", "BAM V1  ");
    f.file("override/AR0001.ARE", "AREAV1.0");
    f.file("override/HUGE.CRE", "");
    f.resource("data\\s.bif", "BLESS.SPL", "SPL V1  ");
    f.build();
    std::filesystem::resize_file(f.at("override/HUGE.CRE"), max_file_size + 1);
    in_use.emplace(f);
    in_use->get().script_style = S::BG2;
  }
  game& g() { return in_use->get(); }

  // A script of those triggers and actions, one block.
  static script of(std::vector<trigger> triggers, std::vector<action> actions) {
    return {cr{std::move(triggers), {response{100, std::move(actions)}}}};
  }
  static trigger trig(std::int32_t id, std::string s1, std::string s2 = "") {
    trigger t;
    t.id = id;
    t.str1 = std::move(s1);
    t.str2 = std::move(s2);
    return t;
  }
  static action act(std::int32_t id, std::string s1, std::string s2 = "") {
    action a;
    a.id = id;
    a.str1 = std::move(s1);
    a.str2 = std::move(s2);
    return a;
  }

  Game_fixture f;
  // Optional because it can be created only once the fixture is built. Declared after the fixture,
  // it is destroyed first, while the files it refers to still exist.
  std::optional<Game_in_use> in_use;
};

TEST_F(Bcs_resrefs, ReportedWhileDiagnosticsAreOn) {
  // Found and missing names are mixed on purpose. BLESS exists only inside the archive, HERE as a
  // loose file, and SPARK only as a BAM, which is enough where either VVC or BAM will do. Empty
  // names, the variable in 0x400F, the second string of action 350 and all of action 0 must bring
  // no report.
  const script s = of({trig(0x4031, "NOSPELL"), trig(0x4031, "BLESS"), trig(0x400F, "GLOBALfoo"), trig(0x4042, "", "NOITEM")},
                      {act(7, "NOPE"), act(7, "HERE"), act(7, "HUGE"), act(7, ""), act(225, "AR9999", "SPARK"),
                       act(225, "AR0001", "NOSUCH"), act(350, "AR9999", "ZZZ"), act(0, "NOPE", "NOPE"),
                       act(272, "NOVVC"), act(26, "SND")});
  std::string out;
  {
    // Off: nothing is looked up or printed.
    Output_capture c;
    bcs::save_bcs(g(), script_output::to_buffer(out), s);
    EXPECT_EQ(c.console(), "");
  }
  // An empty option list is enough to turn the diagnostics on with their default levels.
  modder::set_modder({});
  std::string out2;
  Output_capture c;
  bcs::save_bcs(g(), script_output::to_buffer(out2), s);
  // The check may only report; the bytes written must be the same with diagnostics on or off.
  EXPECT_EQ(out2, out);
  // Besides the reports: the archive opened, and the huge file refused by
  // the reader, which says so (it counts as there). No lookup errors.
  std::string printed;
  const std::string all = c.console();
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\n', at) + 1;
    const std::string line = all.substr(at, end - at);
    if (!line.starts_with("[") && !line.starts_with("ERROR: [") && !line.starts_with("ERROR: error loading"))
      printed += line;
    at = end;
  }
  // Reports follow the order of the script, triggers first, with ids in decimal: 0x4031 appears as
  // 16433 and 0x4042 as 16450.
  EXPECT_EQ(printed,
            "POSSIBLE ERROR: file NOSPELL.spl is not found in trigger 16433.\n"
            "POSSIBLE ERROR: file NOITEM.itm is not found in trigger 16450.\n"
            "POSSIBLE ERROR: file NOPE.cre is not found in action 7.\n"
            "POSSIBLE ERROR: file AR9999.are is not found in action 225.\n"
            "POSSIBLE ERROR: file NOSUCH.vvc/bam is not found in action 225.\n"
            "POSSIBLE ERROR: file AR9999.are is not found in action 350.\n"
            "POSSIBLE ERROR: file NOVVC.vvc/bam is not found in action 272.\n"
            "POSSIBLE ERROR: file SND.wav is not found in action 26.\n");
  // The write went through without an exception, yet the reports still leave a mark in the shared
  // error flag.
  EXPECT_TRUE(util_state.errors_flag);
}

TEST_F(Bcs_resrefs, FailModeStopsTheWrite) {
  // At this level a missing resource becomes an exception and not just a printed line.
  modder::set_modder({{"MISSING_RESREF", "FAIL"}});
  const script s = of({trig(0x4031, "BLESS")}, {act(7, "HERE"), act(7, "NOPE")});
  std::string out;
  Output_capture c;
  EXPECT_EQ(failure_of([&] { bcs::save_bcs(g(), script_output::to_buffer(out), s); }),
            "Modder.Modder_error(\"POSSIBLE ERROR: file NOPE.cre is not found in action 7.\\n\")");
  // What was written before the action stays.
  EXPECT_TRUE(out.ends_with("\"HERE\" \"\" AC\n")) << out;
  // First and last match being the same means the opening of an action with id 7 occurs once. The
  // second action was therefore checked before any of it was written.
  EXPECT_EQ(out.rfind("AC\n7OB"), out.find("AC\n7OB"));
}

}  // namespace
}  // namespace kemlu
