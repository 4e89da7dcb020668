// The syntax tree's kind numbering, its canonical dump, and the builders
// that both script grammars share.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "tp/tp.h"
#include "tp/tp_dump.h"

namespace kemlu {
namespace {

using tp::get_pe_int;
using tp::get_pe_string;
using tp_dump::dump;

// Short form for a value expression. Numbers stay text in the tree, so "0x10" is dumped as "0x10"
// and not as 16.
Ref<Patch_Exp> value(const char* s) { return get_pe_int(s); }

// A kind is the position in the node variant, with the constants in front. Its number is counted
// within its own group, so it identifies a kind only together with is_constant().
TEST(TpKinds, NumberedConstantsFirstThenTags) {
  // The engine counts constant kinds and kinds with fields separately.
  auto silent = Tp_Action::make(Tp_Action::SILENT{});
  EXPECT_TRUE(silent->is_constant());
  // For a constant the number is simply the kind, as no other group comes before it.
  EXPECT_EQ(silent->number(), 2);
  EXPECT_EQ(silent->kind_name(), "SILENT");

  auto copy = Tp_Action::make(Tp_Action::COPY{});
  EXPECT_FALSE(copy->is_constant());
  // COPY is kind 11 but number 7, because the four constant kinds of Tp_Action are taken off: 11 -
  // 4 = 7.
  EXPECT_EQ(copy->number(), 7);
  EXPECT_EQ(copy->kind(), 11);
  EXPECT_TRUE(copy->is<Tp_Action::COPY>());
  // Asking for another kind yields null and does not throw, so get_if can be used to test and
  // fetch in one step.
  EXPECT_EQ(copy->get_if<Tp_Action::MOVE>(), nullptr);

  // The rows pin single positions in each variant, so moving, inserting or removing an alternative
  // ahead of one of them shows up here. ONE and BYTE_AT both have number 0, one as a constant and
  // the other as a kind with fields.
  struct Case {
    int kind, constants, number;
    bool constant;
  } cases[] = {
      {Patch_Exp::kind_of<Patch_Exp::ONE>, Patch_Exp::constant_kinds, 0, true},
      {Patch_Exp::kind_of<Patch_Exp::BUFFER_LENGTH>, Patch_Exp::constant_kinds, 1, true},
      {Patch_Exp::kind_of<Patch_Exp::BYTE_AT>, Patch_Exp::constant_kinds, 0, false},
      {Patch_Exp::kind_of<Patch_Exp::QUESTION>, Patch_Exp::constant_kinds, 33, false},
      {Patch_Exp::kind_of<Patch_Exp::STATE_WHICH_SAYS>, Patch_Exp::constant_kinds, 38, false},
      {Tp_Patch::kind_of<Tp_Patch::REBUILD_CRE_FILE>, Tp_Patch::constant_kinds, 11, true},
      {Tp_Patch::kind_of<Tp_Patch::PATCH_BASH_FOR>, Tp_Patch::constant_kinds, 0, false},
      {Tp_Patch::kind_of<Tp_Patch::SET>, Tp_Patch::constant_kinds, 53, false},
      {Tp_Patch::kind_of<Tp_Patch::READ_SSHORT>, Tp_Patch::constant_kinds, 22, false},
      {Tp_Patch::kind_of<Tp_Patch::READ_SHORT>, Tp_Patch::constant_kinds, 23, false},
      {Tp_Patch::kind_of<Tp_Patch::EXTEND_MOS>, Tp_Patch::constant_kinds, 82, false},
      {Tp_Action::kind_of<Tp_Action::ACTION_IF>, Tp_Action::constant_kinds, 57, false},
      {Tp_Action::kind_of<Tp_Action::ADD_KIT>, Tp_Action::constant_kinds, 47, false},
      {Tp_Flag::kind_of<Tp_Flag::LOAD>, Tp_Flag::constant_kinds, 9, false},
      {Tp_Flag::kind_of<Tp_Flag::UNINSTALL_ORDER>, Tp_Flag::constant_kinds, 11, false},
      {Tp_Mod_Flag::kind_of<Tp_Mod_Flag::INSTALL_BY_DEFAULT>, Tp_Mod_Flag::constant_kinds, 1, true},
      {Tp_Mod_Flag::kind_of<Tp_Mod_Flag::GROUP>, Tp_Mod_Flag::constant_kinds, 6, false},
      {Tp_When::kind_of<Tp_When::IF_EVAL>, Tp_When::constant_kinds, 3, false},
      {Tp_Compress_Target::kind_of<Tp_Compress_Target::INTO_FILE>, Tp_Compress_Target::constant_kinds, 1, false},
      {Optional_Store_Position::kind_of<Optional_Store_Position::LAST>, Optional_Store_Position::constant_kinds, 1,
       true},
      {Optional_Store_Position::kind_of<Optional_Store_Position::BEFORE>, Optional_Store_Position::constant_kinds, 2,
       false},
      {pe_str::kind_of<pe_str::DOLLARS>, pe_str::constant_kinds, 4, false},
      {Start::kind_of<Start::TPP_FILE>, Start::constant_kinds, 2, false},
  };
  for (const auto& c : cases) {
    // The group follows from the position alone: every kind below the count of constants is a
    // constant.
    EXPECT_EQ(c.kind < c.constants, c.constant) << c.kind;
    // Constants keep their position and the others are counted from the first kind after the
    // constants, so QUESTION must sit 33 places beyond that point.
    EXPECT_EQ(c.constant ? c.kind : c.kind - c.constants, c.number) << c.kind;
  }
}

// In the dump a constant is its bare name, and a kind with fields is a parenthesised list led by
// its name. Texts are quoted, lists stand in square brackets, pairs in parentheses, and an
// optional is none or (some ...). A literal pe_str is only its quoted text, while a value
// expression around it adds VALUE.
TEST(TpDump, Forms) {
  auto x = get_pe_string("x");
  struct Case {
    // The dumps are made while the table is built, so an exception from any row ends the test
    // before the first comparison.
    std::string got, want;
  } cases[] = {
      {dump(*Patch_Exp::make(Patch_Exp::ONE{})), "ONE"},
      {dump(*value("0x10")), "(VALUE \"0x10\")"},
      {dump(*pe_str::make(pe_str::DOLLARS{x, {get_pe_string("1"), get_pe_string("2")}, true, false})),
       "(DOLLARS \"x\" [\"1\" \"2\"] true false)"},
      {dump(*pe_str::make(pe_str::EVALUATE_BUFFER{pe_str::make(pe_str::EVALUATE_BUFFER{get_pe_string("%a%")})})),
       "(EVALUATE_BUFFER (EVALUATE_BUFFER \"%a%\"))"},
      // Texts stay on one line whatever bytes they hold.
      {tp_dump::quote(std::string("a\"b\\c\nd\re\tf\x01\xE9", 13)), "\"a\\\"b\\\\c\\nd\\re\\tf\\x01\\xE9\""},
      {dump(tlk_string::local_string({"m", "ms", "f", ""})), "(LOCAL_STRING \"m\" \"ms\" \"f\" \"\")"},
      {dump(tlk_string::trans_ref(-3)), "(TRANS_REF -3)"},
      {dump(*Tp_When::make(Tp_When::IF_SIZE_IS{12})), "(IF_SIZE_IS 12)"},
      {dump(*Tp_Patch::make(Tp_Patch::READ_BYTE{value("4"), x, std::nullopt})), "(READ_BYTE (VALUE \"4\") \"x\" none)"},
      {dump(*Tp_Patch::make(Tp_Patch::READ_BYTE{value("4"), x, value("9")})),
       "(READ_BYTE (VALUE \"4\") \"x\" (some (VALUE \"9\")))"},
      {dump(*Tp_Patch::make(Tp_Patch::APPLY_BCS_PATCH{"p.patch", "c.bcs"})),
       "(APPLY_BCS_PATCH \"p.patch\" (some \"c.bcs\"))"},
      {dump(*Tp_Action::make(Tp_Action::MOVE{{{"a", "b"}, {"c", "d"}}})), "(MOVE [(\"a\" \"b\") (\"c\" \"d\")])"},
      {dump(*Tp_Action::make(Tp_Action::COPY_RANDOM{{{"a", "b"}, {"c"}}, {}, {}})),
       "(COPY_RANDOM [[\"a\" \"b\"] [\"c\"]] [] [])"},
      {dump(*Tp_Action::make(Tp_Action::ACTION_BASH_FOR{{{"dir", true, "p"}, {"d2", std::nullopt, "q"}},
                                                         {Tp_Action::make(Tp_Action::CLEAR_MEMORY{})}})),
       "(ACTION_BASH_FOR [(Str_Reg \"dir\" (some true) \"p\") (Str_Reg \"d2\" none \"q\")] [CLEAR_MEMORY])"},
      {dump(*Tp_Action::make(Tp_Action::COPY{Tp_Copy{true, false, false, {{"a.itm", "override"}}, {}, {}, true,
                                                      false, false}})),
       "(COPY (Tp_Copy true false false [(\"a.itm\" \"override\")] [] [] true false false))"},
      {dump(*Patch_Exp::make(Patch_Exp::STATE_WHICH_SAYS{std::nullopt, std::pair{value("5"), "x.tra"}, "foo.dlg"})),
       "(STATE_WHICH_SAYS none (some ((VALUE \"5\") \"x.tra\")) \"foo.dlg\")"},
      {dump(*Tp_Patch::make(Tp_Patch::DECOMPRESS_REPLACE_FILE{
           value("0"), value("100"), value("400"), Tp_Compress_Target::make(Tp_Compress_Target::INTO_VAR{x})})),
       "(DECOMPRESS_REPLACE_FILE (VALUE \"0\") (VALUE \"100\") (VALUE \"400\") (INTO_VAR \"x\"))"},
      {dump(*Tp_Patch::make(Tp_Patch::ADD_STORE_ITEM{std::make_shared<bool>(false), "sw1h01",
                                                     Optional_Store_Position::make(Optional_Store_Position::LAST{}),
                                                     value("1"), value("0"), value("0"), "IDENTIFIED", value("5"),
                                                     std::nullopt})),
       "(ADD_STORE_ITEM false \"sw1h01\" LAST (VALUE \"1\") (VALUE \"0\") (VALUE \"0\") \"IDENTIFIED\" "
       "(VALUE \"5\") none)"},
      // A missing piece shows as null rather than crashing the dump.
      {dump(*Patch_Exp::make(Patch_Exp::NOT{nullptr})), "(NOT null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(TpDump, WholeFiles) {
  Tp_File f;
  // Both fields get the same path, which is why it appears twice at the front of the expected
  // dump.
  f.tp_filename = f.backup_dir = "mymod/backup";
  f.tp_author = "me";
  // One flag with a field and one constant, to show both forms side by side in a list.
  f.tp_flags = {Tp_Flag::make(Tp_Flag::NO_IF_EVAL_BUG{false}), Tp_Flag::make(Tp_Flag::ASK_EVERY_COMPONENT{})};
  f.tp_languages = {{"English", "english", {"mymod/english/setup.tra"}}};
  f.module_list = {{tlk_string::trans_ref(1), {Tp_Action::make(Tp_Action::CLEAR_IDS_MAP{})},
                    {Tp_Mod_Flag::make(Tp_Mod_Flag::DESIGNATED{12})}}};
  Start s;
  // The start node holds a shared, read-only copy of the file, so later changes to f would not
  // reach it.
  s.node = Start::TP_FILE{std::make_shared<const Tp_File>(f)};
  EXPECT_EQ(dump(s),
            "(TP_FILE (Tp_File \"mymod/backup\" \"mymod/backup\" \"me\" [(NO_IF_EVAL_BUG false) ASK_EVERY_COMPONENT] "
            "[(Tp_Lang \"English\" \"english\" [\"mymod/english/setup.tra\"])] "
            "[(Tp_Mod (TRANS_REF 1) [CLEAR_IDS_MAP] [(DESIGNATED 12)])]))");
  Start tpp;
  // A TPP file is just a list of patches with no file record around it, so the dump goes straight
  // from the tag to the list.
  tpp.node = Start::TPP_FILE{{Tp_Patch::make(Tp_Patch::EVALUATE_BUFFER{})}};
  EXPECT_EQ(dump(tpp), "(TPP_FILE [EVALUATE_BUFFER])");
}

// Each call makes a new node even for equal text. Equal trees therefore have to be compared by
// their dump, not by pointer.
TEST(TpBuilders, LiteralExpressionsAreFresh) {
  auto a = get_pe_int("1");
  auto b = get_pe_int("1");
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(dump(*a), dump(*b));
  // The number is turned into decimal text with its sign, giving the same form as a literal
  // written in a script.
  EXPECT_EQ(dump(*tp::number_exp(-12)), "(VALUE \"-12\")");
  EXPECT_EQ(dump(*get_pe_string("")), "\"\"");
}

// Text number i goes to offset i * 8 + base, and the patches come out in reverse. With base 256,
// "c" is first at 2 * 8 + 256 = 272, then "b" at 264 and "a" at 256. The sums are left in the tree
// as PLUS and TIMES and are not worked out by the builder.
TEST(TpBuilders, WriteAsciiListRunsFromTheLastText) {
  auto offset = value("256");
  auto patches = tp::write_ascii_list(offset, {get_pe_string("a"), get_pe_string("b"), get_pe_string("c")});
  // An assertion, since a wrong count would make the comparisons that follow meaningless.
  ASSERT_EQ(patches.size(), 3u);
  EXPECT_EQ(dump(patches),
            "[(WRITE_ASCII (PLUS (TIMES (VALUE \"2\") (VALUE \"8\")) (VALUE \"256\")) \"c\" true (some (VALUE \"8\"))) "
            "(WRITE_ASCII (PLUS (TIMES (VALUE \"1\") (VALUE \"8\")) (VALUE \"256\")) \"b\" true (some (VALUE \"8\"))) "
            "(WRITE_ASCII (PLUS (TIMES (VALUE \"0\") (VALUE \"8\")) (VALUE \"256\")) \"a\" true (some (VALUE \"8\")))]");
  // Every item carries the same offset expression, evaluated anew each time.
  for (const auto& p : patches)
    EXPECT_EQ(p->as<Tp_Patch::WRITE_ASCII>().offset->as<Patch_Exp::PLUS>().b.get(), offset.get());
  // No texts give no patches, and the offset is then not used at all.
  EXPECT_TRUE(tp::write_ascii_list(offset, {}).empty());
  // Indices are written in decimal without leading zeros.
  Pe_str_list many(11, get_pe_string("t"));
  // Eleven texts have indices 0 to 10, so the first patch holds the highest index, the only one
  // here with two digits.
  auto eleven = tp::write_ascii_list(offset, many);
  EXPECT_EQ(dump(*eleven.front()->as<Tp_Patch::WRITE_ASCII>().offset->as<Patch_Exp::PLUS>().a),
            "(TIMES (VALUE \"10\") (VALUE \"8\"))");
}

// Words are separated by runs of blanks and tabs, and such runs at either end add no empty words.
// A word that is exactly "$" stands for an empty text, which could not be written otherwise; "$$",
// "x$" and "$x" stay as they are.
TEST(TpBuilders, KitWords) {
  struct Case {
    const char* text;
    Texts words;
  } cases[] = {
      {" $ 12 $ ", {"", "12", ""}},
      {"a\tb  \t c", {"a", "b", "c"}},
      {"", {}},
      {" \t  ", {}},
      {"$", {""}},
      {"$$ x$ $x", {"$$", "x$", "$x"}},
      {"\t-1\t", {"-1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tp::kit_words(c.text), c.words) << c.text;
}

// Most texts go into the record in the order given, but the eighth and ninth change places. The
// twelfth follows the three strings, and the thirteenth comes last, after the word list made from
// the fourteenth.
TEST(TpBuilders, KitRecordOrder) {
  std::array<std::string, 14> s;
  // Each text names its own position counted from one, so s[7] holds "s8" and any text in the
  // wrong field can be seen in the dump.
  for (int i = 0; i < 14; ++i) s[i] = "s" + std::to_string(i + 1);
  // The last text is split into words by the same rules as kit_words, so "0 0 $ 5" becomes four
  // words, the third of them empty.
  s[13] = "0 0 $ 5";
  // The three strings differ in number or kind, so an exchange between them would change the dump.
  Tp_Kit k = tp::make_kit(s, tlk_string::string_ref(1), tlk_string::string_ref(2), tlk_string::trans_ref(3));
  Tp_Action::ADD_KIT a{k};
  EXPECT_EQ(dump(*Tp_Action::make(a)),
            "(ADD_KIT (Tp_Kit \"s1\" \"s2\" \"s3\" \"s4\" \"s5\" \"s6\" \"s7\" \"s9\" \"s8\" \"s10\" \"s11\" "
            "(STRING_REF 1) (STRING_REF 2) (TRANS_REF 3) \"s12\" [\"0\" \"0\" \"\" \"5\"] \"s13\"))");
  // Checks the exchange by field name as well, because the dump shows only the order of the
  // fields.
  EXPECT_EQ(k.kit_dualclas, "s9");
  EXPECT_EQ(k.kit_alignmnt, "s8");
}

// The name is what follows the last slash, backslash or colon, without its last extension. Letter
// case is kept, and only the last dot counts: "a.b.pro" gives "a.b". A base name that is nothing
// but an extension gives an empty name.
TEST(TpBuilders, ProjectileIdsName) {
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {
      {"proj/FIREBALL.PRO", "FIREBALL"},
      {"mymod/fire.pro", "fire"},
      {"a.b.pro", "a.b"},
      {"mymod\\pro\\ice.pro", "ice"},
      {"c:ice.pro", "ice"},
      {".pro", ""},
      {"dir/", ""},  // the empty base name counts as "."
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tp::projectile_ids_name(c.file), c.name) << c.file;
  // A base name without a dot is an error. In "dir.x/fire" the dot belongs to the directory and
  // does not help.
  for (const char* bad : {"mymod/fire", "fire", "dir.x/fire"}) {
    try {
      tp::projectile_ids_name(bad);
      // Reached only when the call returns normally, so a missing exception is reported together
      // with the text that caused it.
      ADD_FAILURE() << bad;
    } catch (const Invalid_argument& e) {
      // Only parts of the message are checked, the reason and the file name, so the rest of the
      // wording may change.
      EXPECT_NE(e.message().find("no extension"), std::string::npos);
      EXPECT_NE(e.message().find(bad), std::string::npos);
    }
  }
}

// The target is a string, but the result needs an expression, so the builder wraps it in VALUE and
// puts it on the left: x -= 4 gives MINUS of x and 4. Order matters for MINUS, DIVIDE and the
// shifts.
TEST(TpBuilders, CompoundAssignment) {
  auto v = get_pe_string("x");
  auto e = value("4");
  using tp::Assign_op;
  // Each operator is paired with the expression kind it must build. OR_EQUALS and AND_EQUALS map
  // to the bitwise BOR and BAND, not to the logical OR and AND.
  struct Case {
    Assign_op op;
    const char* kind;
  } cases[] = {
      {Assign_op::PLUS_EQUALS, "PLUS"},   {Assign_op::MINUS_EQUALS, "MINUS"}, {Assign_op::TIMES_EQUALS, "TIMES"},
      {Assign_op::DIVIDE_EQUALS, "DIVIDE"}, {Assign_op::OR_EQUALS, "BOR"},    {Assign_op::AND_EQUALS, "BAND"},
      {Assign_op::BLSL_EQUALS, "BLSL"},   {Assign_op::BLSR_EQUALS, "BLSR"},   {Assign_op::BXOR_EQUALS, "BXOR"},
  };
  for (const auto& c : cases) {
    auto r = tp::compound_value(c.op, v, e);
    EXPECT_EQ(dump(*r), std::string("(") + c.kind + " (VALUE \"x\") (VALUE \"4\"))");
  }
  // The target is shared into the value, not copied.
  auto r = tp::compound_value(Assign_op::PLUS_EQUALS, v, e);
  // Compares addresses, as an equal dump could not tell a shared string from a copy.
  EXPECT_EQ(r->as<Patch_Exp::PLUS>().a->as<Patch_Exp::VALUE>().s.get(), v.get());
  // ++x and x += 1 build the same tree; --x subtracts the literal one.
  EXPECT_EQ(dump(*tp::increment_value(v)), dump(*tp::compound_value(Assign_op::PLUS_EQUALS, v, value("1"))));
  // Unlike the sum, the difference is checked against its written form, which also fixes the order
  // of the operands.
  EXPECT_EQ(dump(*tp::decrement_value(v)), "(MINUS (VALUE \"x\") (VALUE \"1\"))");
}

// The text from the last dot on is replaced by ".dlg", whatever its case, so "a.b.c" becomes
// "a.b.dlg". Without a dot the extension is added, and an empty name gives ".dlg" and no error.
TEST(TpBuilders, StateWhichSaysDlg) {
  EXPECT_EQ(tp::state_which_says_dlg("foo.DLG"), "foo.dlg");
  EXPECT_EQ(tp::state_which_says_dlg("foo"), "foo.dlg");
  EXPECT_EQ(tp::state_which_says_dlg("a.b.c"), "a.b.dlg");
  EXPECT_EQ(tp::state_which_says_dlg(""), ".dlg");
}

}  // namespace
}  // namespace kemlu
