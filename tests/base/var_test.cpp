// The variable store: writers and readers, %NAME% substitution, scopes
// (checked against whole copies of the store), clearing, the built-in
// offset names, the platform variables and the --debug-assign traces.
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <map>
#include <random>

#include "base/arch2.h"
#include "support/test_support.h"
#include "base/util.h"
#include "base/var.h"

namespace kemlu {
namespace {

using testing::Output_capture;

// Exercises the global variable store through its writers, readers and scopes, then its two
// building blocks, Array_keys and Scoped_table, on their own. The set and add_local functions bind
// a name inside percent signs, while assoc binds the key exactly as given; readers look up the key
// they are handed, and get_string replaces every bound %NAME% in a text. The store outlives each
// test, so the fixture resets it, with its built-in bindings, before and after.
class Var : public ::testing::Test {
 protected:
  Var() {
    testing::reset_util_flags();
    var::reset();
  }
  ~Var() override {
    testing::reset_util_flags();
    var::reset();
  }
};

using testing::failure_of;

TEST_F(Var, SubstitutionIsOnePassLeftToRight) {
  var::set_string("A", "1");
  var::set_string("VAR", "v");
  // The value looks like a reference to a bound variable, so a second pass over results would turn
  // %SELF% into "b" instead of "%B%".
  var::set_string("SELF", "%B%");
  var::set_string("B", "b");
  var::set_string("V2", "two");
  var::set_int32("N", -5);
  var::set_string("EMPTY", "");
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"x%A%y%B%z", "x1ybz"},
      {"x%A%y%UNBOUND%z", "x1y%UNBOUND%z"},
      {"%UNBOUND%VAR%", "%UNBOUNDv"},  // the closing sign of UNBOUND opens %VAR%
      {"%SELF%", "%B%"},               // values are not scanned again
      {"%V2%", "two"},                 // digits in names
      {"%NAME1%", "%NAME1%"},          // built-in names are bound bare
      {"%N%", "-5"},                   // integers in decimal
      {"[%EMPTY%]", "[]"},
      {"%%A%%", "%1%"},                // "%%" starts no name
      {"100% %A", "100% %A"},          // no closing sign
      {"%a%", "%a%"},                  // keys are case-sensitive
      {"%A\nB%", "%A\nB%"},            // a name may span lines (and be unbound)
      {"%A%%A%", "11"},
      {"", ""},
      {"%", "%"},
  };
  // In "%%A%%" the first sign is followed directly by another and starts no name; the scan moves
  // on one place, replaces %A% by 1 and leaves the last sign, giving "%1%".
  for (const auto& c : cases) EXPECT_EQ(var::get_string(c.text), c.result) << c.text;
}

TEST_F(Var, OtherDelimitersLookUpTheWholeMatchThenThePercentName) {
  var::set_string("NAME", "value");
  // assoc adds no percent signs, so the key is the text "#NAME#" itself.
  var::assoc("#NAME#", 3);  // a whole-match binding comes first
  var::set_string("OTHER", "o");
  // A search for "#[^#]+#", as a regular expression would give it.
  var::Name_search hashes = [](std::string_view t, size_t from) -> std::optional<std::pair<size_t, size_t>> {
    // Yields the half-open range of the next match. Two adjacent signs enclose nothing, so the
    // second becomes the new start: in "##A#" the match is "#A#".
    for (size_t i = t.find('#', from); i != std::string_view::npos; i = t.find('#', i + 1)) {
      size_t j = t.find('#', i + 1);
      if (j == std::string_view::npos) return std::nullopt;
      if (j > i + 1) return std::pair{i, j + 1};
    }
    return std::nullopt;
  };
  // #NAME# is bound as a whole and gives 3. #OTHER# is not, so its delimiters are swapped for
  // percent signs and %OTHER% gives "o". #NONE# is unbound both ways and stays, and %NAME% is
  // never matched by this search.
  EXPECT_EQ(var::get_string_special(hashes, "a#NAME#b#OTHER#c#NONE#d%NAME%"), "a3boc#NONE#d%NAME%");

  // A match too short to strip its delimiters fails.
  var::Name_search single = [](std::string_view t, size_t from) -> std::optional<std::pair<size_t, size_t>> {
    size_t i = t.find('@', from);
    if (i == std::string_view::npos) return std::nullopt;
    // The match is one character long, while removing a delimiter at each end needs at least two.
    return std::pair{i, i + 1};
  };
  EXPECT_EQ(failure_of([&] { var::get_string_special(single, "x@y"); }),
            "Invalid_argument(\"index out of bounds\")");
  // With no match nothing is stripped, so the same search does no harm here.
  EXPECT_EQ(var::get_string_special(single, "xy"), "xy");

  // The engine with a lookup of the caller's.
  var::Name_lookup upper = [](std::string_view m) -> std::optional<std::string> {
    // An empty result means unbound: the matched text stays. The lookup receives the match with
    // its percent signs.
    if (m == "%skip%") return std::nullopt;
    return uppercase(m);
  };
  // After %skip% is left alone, its closing sign opens the next name, so %e% is still found and
  // becomes %E%.
  EXPECT_EQ(var::var_subst(var::find_var_name, upper, "a%bc%d%skip%e%"), "a%BC%d%skip%E%");
}

TEST_F(Var, ReadersGiveValuesAsTheyAre) {
  var::set_string("HEX", "0x10");
  var::set_string("TEXT", "abc");
  var::set_string("REF", "%HEX%");
  // Parsed as 32 bits, all of them set, which reads as -1 when signed.
  var::set_string("BIG", "0xFFFFFFFF");
  var::set_int32("I", 7);
  // 4294967297 is 2^32 + 1, so 1 remains once the upper bits are dropped. The next value, 2^31,
  // has just the sign bit set and reads as INT32_MIN.
  var::set_int("WRAP", 4294967297LL);  // low 32 bits: 1
  var::set_int("NEG", 2147483648LL);

  // Numbers stored as text are parsed on reading, hexadecimal included: "0x10" gives 16.
  EXPECT_EQ(var::get_int32("%HEX%"), 16);
  EXPECT_EQ(var::get_int32("%BIG%"), -1);
  EXPECT_EQ(var::get_int32("%I%"), 7);
  EXPECT_EQ(var::get_int32("%WRAP%"), 1);
  EXPECT_EQ(var::get_int32("%NEG%"), INT32_MIN);
  // Built-in names are bound without percent signs, so they are read without them.
  EXPECT_EQ(var::get_int32("NAME1"), 8);
  EXPECT_EQ(failure_of([] { var::get_int32("%TEXT%"); }), "Failure(\"not an integer: abc\")");
  // The value "%HEX%" is not expanded before parsing, although HEX holds a number. A bound value
  // that is no number raises Failure; an unbound key raises Not_found.
  EXPECT_EQ(failure_of([] { var::get_int32("%REF%"); }), "Failure(\"not an integer: %HEX%\")");
  EXPECT_EQ(failure_of([] { var::get_int32("%NONE%"); }), "Not_found");
  EXPECT_EQ(failure_of([] { var::get_int32("HEX"); }), "Not_found");  // keys are taken as given

  EXPECT_EQ(var::get_string_exact("%REF%"), "%HEX%");  // no substitution
  EXPECT_EQ(var::get_string_exact("%I%"), "7");
  EXPECT_EQ(var::get_string_exact("BIO"), "460");
  EXPECT_EQ(failure_of([] { var::get_string_exact("%NONE%"); }), "Not_found");
}

TEST_F(Var, LocalsShadowAndUncover) {
  var::set_string("X", "outer");
  // Bindings of a name form a stack: add_local pushes, set replaces the top, remove_local pops.
  // Here X goes from outer, to outer and local, to outer and changed, and then 3 on top.
  var::add_local_string("X", "local");
  EXPECT_EQ(var::get_string("%X%"), "local");
  var::set_string("X", "changed");  // replaces the local binding
  EXPECT_EQ(var::get_string("%X%"), "changed");
  var::add_local_int32("X", 3);
  EXPECT_EQ(var::get_int32("%X%"), 3);
  var::remove_local("X");
  EXPECT_EQ(var::get_string("%X%"), "changed");
  var::remove_local("X");
  EXPECT_EQ(var::get_string("%X%"), "outer");
  // The last binding goes too, though set_string made it. The name is then unbound, not empty.
  var::remove_local("X");
  EXPECT_FALSE(var::state.variables.contains("%X%"));
  var::remove_local("X");  // nothing left: nothing happens
  EXPECT_FALSE(var::state.variables.contains("%X%"));
}

TEST_F(Var, ScopesUndoEverythingDoneInside) {
  var::set_string("KEPT", "k");
  var::set_string("X", "old");
  var::state.array_key_table.replace("arr", {});
  // modify gives a pointer for changing the value in place. Changes made this way have to be
  // undone by var_pop just like replacements.
  var::state.array_key_table.modify("arr")->add({"0"});

  var::var_push();
  var::set_string("X", "new");
  var::set_string("FRESH", "f");
  // This pushes on top of a binding from outside the scope, so var_pop must take the extra entry
  // off again.
  var::add_local_string("KEPT", "shadow");
  var::state.array_key_table.modify("arr")->add({"1", "a"});
  var::state.array_key_table.replace("other", {});
  var::var_push();
  var::clear_var();  // inside a scope: the enclosing scopes get it all back
  EXPECT_EQ(var::state.variables.size(), 0u);
  EXPECT_EQ(var::state.array_key_table.size(), 2u);  // not touched by clear_var
  var::set_string("X", "innermost");
  var::var_pop();
  // The inner scope's clearing and its "innermost" are undone, but everything the outer scope did
  // still stands.
  EXPECT_EQ(var::get_string("%X%%KEPT%%FRESH%"), "newshadowf");
  var::var_pop();

  // FRESH did not exist before the first push, so it is unbound again and its reference stays in
  // the text.
  EXPECT_EQ(var::get_string("%X%%KEPT%%FRESH%"), "oldk%FRESH%");
  EXPECT_EQ(var::get_int32("NAME1"), 8);
  ASSERT_NE(var::state.array_key_table.find("arr"), nullptr);
  // The key added inside the scope is gone, while the one recorded before the push remains.
  EXPECT_EQ(var::state.array_key_table.find("arr")->newest_first(), std::vector<var::array_key>{{"0"}});
  EXPECT_FALSE(var::state.array_key_table.contains("other"));

  // Two pushes were matched by two pops, so a third has nothing to return to and fails.
  EXPECT_EQ(failure_of([] { var::var_pop(); }), "Failure(\"var_pop without var_push\")");
}

TEST_F(Var, ClearMemoryBindsTheBuiltInsAgain) {
  var::set_string("MINE", "x");
  var::set_string("KEMLU_OS", "changed");
  var::assoc("NAME1", 99);
  var::state.array_key_table.replace("arr", {});
  var::var_push();

  // Clearing comes first, since the two calls after it bind the built-in names and platform
  // variables anew and would otherwise be wiped. The result must hold nothing of the changed
  // values or of MINE.
  var::clear_var();
  var::all_the_assoc();
  var::associate_these();

  EXPECT_FALSE(var::state.variables.contains("%MINE%"));
  EXPECT_EQ(var::get_string("%KEMLU_OS%"), "unix");
  EXPECT_EQ(var::get_int32("NAME1"), 8);
  EXPECT_EQ(var::state.variables.size(), 100u);  // 97 names and the 3 platform variables
  // Array keys live in a table of their own, which the clearing leaves alone.
  EXPECT_TRUE(var::state.array_key_table.contains("arr"));
  var::var_pop();  // the saved scope is untouched too
  EXPECT_EQ(var::get_string("%MINE%"), "x");
}

TEST_F(Var, StartUpBindsTheOffsetNamesAndPlatformVariables) {
  EXPECT_EQ(var::state.variables.size(), 100u);
  const std::pair<const char*, int> some[] = {
      {"AREA_CITY", 252}, {"NAME1", 8}, {"NAME2", 12}, {"STORE_NAME", 12}, {"BIO", 460},
      {"EXISTANCE5", 460}, {"UNIDENTIFIED_DESC", 80}, {"DIALOG", 716}, {"SCRIPT_AREA", 148},
      {"UNHAPPY_BREAKING_POINT", 184}, {"DEATHVAR", 640},
  };
  // Different names may share an offset, such as NAME2 and STORE_NAME at 12, or BIO and EXISTANCE5
  // at 460.
  for (auto [name, offset] : some) EXPECT_EQ(var::get_int32(name), offset) << name;
  // The bound names are spelled with EXISTANCE, and callers have to use that spelling.
  EXPECT_FALSE(var::state.variables.contains("EXISTENCE1"));

  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  // A fixed name is expected for this machine type only; on others the value is just compared with
  // what arch2 reports.
  if (std::string(u.machine) == "x86_64") {
    EXPECT_EQ(var::get_string("%KEMLU_ARCH%"), "amd64");
  }
  EXPECT_EQ(var::get_string("%KEMLU_ARCH%"), arch2::architecture());
  EXPECT_EQ(var::get_string("%KEMLU_OS%/%KEMLU_VER%"), "unix/21400");
}

TEST_F(Var, DebugAssignTracesAssignmentsAndSubstitutions) {
  // Set before the assignments, because the trace is printed as each call is made.
  var::state.debug_assign = true;
  Output_capture out;
  var::set_int32("I", -3);
  var::set_string("S", "t");
  var::add_local_int32("L", 4);
  var::add_local_string("L", "u");
  var::remove_local("L");
  var::assoc("BARE", 1);
  var::get_string("a%S%b");
  // Integers are printed bare and texts between tildes. A local integer is traced as SET, a local
  // text as LOCAL_SET, and neither remove_local nor assoc prints a line.
  EXPECT_EQ(out.console(),
            "SET %I% = -3\n"
            "SET %S% = ~t~\n"
            "SET %L% = 4\n"
            "LOCAL_SET %L% = ~u~\n"
            "GET ~a%S%b~ = ~atb~\n");
}

TEST_F(Var, ArrayKeysAreRecordedOnceNewestFirst) {
  var::Array_keys keys;
  EXPECT_TRUE(keys.add({"a", "1"}));
  EXPECT_TRUE(keys.add({"a1"}));  // not the same key as ("a", "1")
  EXPECT_TRUE(keys.add({"b"}));
  // A repeated key is refused and keeps its old place, so ("a", "1") is still the oldest entry
  // below.
  EXPECT_FALSE(keys.add({"a", "1"}));
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys.newest_first(), (std::vector<var::array_key>{{"b"}, {"a1"}, {"a", "1"}}));
  EXPECT_TRUE(keys.contains({"a1"}));
  // Keys are compared part by part, so an extra empty part makes a different key.
  EXPECT_FALSE(keys.contains({"a", "1", ""}));
}

// The scoped table against the obvious model: a table of binding stacks
// copied whole at each save. Random operations over a few keys, compared
// after every step.
TEST_F(Var, ScopedTableBehavesAsWholeCopies) {
  using Model = std::map<std::string, std::vector<int>>;
  // The fixed seed repeats the same operations on each run, so the round and step in a failure
  // message lead back to it.
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    var::Scoped_table<int> table;
    Model model;
    std::vector<Model> saved;
    for (int step = 0; step < 300; ++step) {
      // Just five keys, so that operations keep meeting the same stacks.
      std::string key(1, static_cast<char>('a' + rng() % 5));
      int value = static_cast<int>(rng() % 100);
      switch (rng() % 9) {
        case 0: case 1:
          table.replace(key, value);
          // Indexing creates an empty stack for an unknown key. The model treats an empty stack as
          // unbound, the same as no entry.
          if (model[key].empty()) model[key].push_back(value);
          else model[key].back() = value;
          break;
        case 2:
          table.add(key, value);
          model[key].push_back(value);
          break;
        case 3: {
          bool had = model.count(key) && !model[key].empty();
          // remove reports whether there was a binding to take off.
          EXPECT_EQ(table.remove(key), had);
          if (had) model[key].pop_back();
          break;
        }
        case 4:
          // modify returns null for an unbound key. Adding through the pointer must alter the
          // current value only, not the state an earlier save will bring back.
          if (int* v = table.modify(key)) *v += 1000;
          if (model.count(key) && !model[key].empty()) model[key].back() += 1000;
          break;
        case 5:
          // Clearing happens in about one step of 36, rare enough for stacks and saves to build up
          // in between.
          if (rng() % 4 == 0) {
            table.clear();
            model.clear();
          }
          break;
        case 6: case 7:
          table.save();
          saved.push_back(model);
          break;
        case 8:
          // restore returns false, and changes nothing, when no save is left.
          EXPECT_EQ(table.restore(), !saved.empty());
          if (!saved.empty()) {
            model = saved.back();
            saved.pop_back();
          }
          break;
      }
      // Counts the keys with a binding, since size must leave out keys whose stack has been
      // emptied.
      size_t live = 0;
      for (auto& [k, stack] : model) {
        if (stack.empty()) {
          EXPECT_EQ(table.find(k), nullptr);
          continue;
        }
        ++live;
        ASSERT_NE(table.find(k), nullptr) << "round " << round << " step " << step;
        EXPECT_EQ(*table.find(k), stack.back());
      }
      ASSERT_EQ(table.size(), live) << "round " << round << " step " << step;
      EXPECT_EQ(table.saves(), saved.size());
    }
    // Unwinding every save ends with what was there before the first.
    while (table.restore()) {
      // Each successful restore drops one saved copy, so the loop ends with the model at the state
      // of the first save, or at the current state if nothing was saved.
      model = saved.back();
      saved.pop_back();
    }
    size_t live = 0;
    for (auto& [k, stack] : model)
      if (!stack.empty()) {
        ++live;
        // Removing every binding shows the stacks were restored too.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
          // Walks the stack from its newest value and removes as it goes, because find shows only
          // the top: for {1, 5, 9} it must give 9, then 5, then 1, then null.
          ASSERT_NE(table.find(k), nullptr);
          EXPECT_EQ(*table.find(k), *it);
          table.remove(k);
        }
        EXPECT_EQ(table.find(k), nullptr);
      }
    EXPECT_EQ(table.size(), 0u) << live;
  }
}

}  // namespace
}  // namespace kemlu
