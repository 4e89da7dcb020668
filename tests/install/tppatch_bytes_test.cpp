// Byte reads and writes through the script grammar: every read and write
// at and past the end of a 16-byte buffer with the exact messages, the
// ELSE defaults, THIS and STHIS, the list and terminated forms, inserts
// and deletes, and SAY with the run's new strings.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/util.h"
#include "base/var.h"
#include "compile/dc.h"
#include "install/tppe.h"
#include "support/engine_run.h"
#include "support/game_fixture.h"
#include "support/snippet.h"
#include "support/test_support.h"

namespace kemlu {
namespace {

using namespace std::string_literals;

// Bytes written as hexadecimal pairs separated by blanks.
std::string hex(const std::string& pairs) {
  std::string out;
  for (size_t i = 0; i < pairs.size(); i += 3) out += static_cast<char>(std::stoi(pairs.substr(i, 2), nullptr, 16));
  return out;
}

// The 16-byte buffer of the tables: "ABC", NUL, "DEFG", then 80 FF FF 7F
// 00 80 FF FF.
std::string sample() { return "ABC\0DEFG"s + hex("80 ff ff 7f 00 80 ff ff"); }

struct Outcome {
  std::string buffer;   // the buffer after the patches, also after a failure
  std::string console;  // what they printed
  std::string failure;  // "no failure" or the failure's text
};

// A game with two strings in each table (entry 0 the same in both, entry
// 1 with sounds); variables, new strings and flags start afresh in every
// test.
class TppatchBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_util_flags();
    g_.emplace([](testing::Game_fixture& f) {
      f.dialog = {testing::tlk_text("male 0"), testing::tlk_text("male 1", "SND1")};
      f.dialogf = tlk_table{testing::tlk_text("male 0"), testing::tlk_text("female 1", "FSND1")};
    });
  }
  void TearDown() override { g_.reset(); }

  static Outcome patched(const std::string& script, std::string buffer = sample(),
                         const std::string& file = "snippet") {
    testing::Output_capture out;
    Outcome o;
    o.failure = testing::failure_of([&] { testing::run_patches_in_place(script, buffer, file); });
    o.buffer = buffer;
    o.console = out.console();
    return o;
  }

  static std::optional<std::string> variable(const std::string& name) { return testing::bound_text(name); }

  // A table of writes: each case's script over sample(), then the whole
  // buffer, what was printed and how it ended.
  struct Write_case {
    std::string script;
    std::string buffer;
    std::string console;
    std::string failure = "no failure";
  };
  static void check_writes(const std::vector<Write_case>& cases, const std::function<void()>& after = {}) {
    for (const Write_case& c : cases) {
      SCOPED_TRACE(c.script);
      const Outcome o = patched(c.script);
      EXPECT_EQ(o.failure, c.failure);
      EXPECT_EQ(o.console, c.console);
      EXPECT_EQ(o.buffer, c.buffer);
      if (after) after();
    }
  }

  // A table of reads into x: each case's script over buffer, then the
  // text of x (or unbound), what was printed and how it ended; the
  // buffer never changes.
  struct Read_case {
    std::string script;
    std::optional<std::string> x;
    std::string console;
    std::string failure = "no failure";
  };
  static void check_reads(const std::vector<Read_case>& cases, const std::string& buffer = sample()) {
    for (const Read_case& c : cases) {
      SCOPED_TRACE(c.script);
      var::reset();
      const Outcome o = patched(c.script, buffer);
      EXPECT_EQ(o.failure, c.failure);
      EXPECT_EQ(o.console, c.console);
      EXPECT_EQ(variable("x"), c.x);
      EXPECT_EQ(o.buffer, buffer);
    }
  }
  // sample() with bytes written at o.
  static std::string with(size_t o, const std::string& bytes) {
    const std::string s = sample();
    return s.substr(0, o) + bytes + s.substr(o + bytes.size());
  }

  std::optional<testing::Snippet_game> g_;
};

const std::string read_failed = "Failure(\"snippet: read out of bounds\")";
const std::string write_failed = "Failure(\"snippet: write out of bounds\")";
std::string illegal_read(int n, int o) {
  return "ERROR: illegal " + std::to_string(n) + "-byte read from offset " + std::to_string(o) +
         " of 16-byte file snippet\n";
}
std::string illegal_write(int n, const std::string& shown, int o) {
  return "ERROR: illegal " + std::to_string(n) + "-byte write (" + shown + ") offset " + std::to_string(o) +
         " of 16-byte file snippet\n";
}

// Reads bind x; a read out of range without ELSE prints its line, fails
// and binds nothing; with ELSE it binds the default silently.
TEST_F(TppatchBytes, ReadsAtAndPastTheEnd) {
  check_reads({
      {"READ_BYTE 8 x", "128", ""},
      {"READ_SBYTE 8 x", "-128", ""},
      {"READ_BYTE 15 x", "255", ""},
      {"READ_SBYTE 15 x", "-1", ""},
      {"READ_BYTE 16 x", std::nullopt, illegal_read(1, 16), read_failed},
      {"READ_BYTE 16 x ELSE 7", "7", ""},
      {"READ_SBYTE (0 - 1) x", std::nullopt, illegal_read(1, -1), read_failed},
      {"READ_SHORT 10 x", "32767", ""},
      {"READ_SSHORT 10 x", "32767", ""},
      {"READ_SHORT 12 x", "32768", ""},
      {"READ_SSHORT 12 x", "-32768", ""},
      {"READ_SHORT 14 x", "65535", ""},
      {"READ_SHORT 15 x", std::nullopt, illegal_read(2, 15), read_failed},
      {"READ_SSHORT 15 x ELSE (0 - 2)", "-2", ""},
      {"READ_LONG 12 x", "-32768", ""},
      {"READ_SLONG 12 x", "-32768", ""},
      {"READ_LONG 13 x", std::nullopt, illegal_read(4, 13), read_failed},
      {"READ_SLONG 13 x ELSE 5", "5", ""},
      {"READ_LONG 0x7fffffff x", std::nullopt, illegal_read(4, 2147483647), read_failed},
      {"READ_ASCII 0 x", "ABC", ""},
      {"READ_ASCII 0 x (8)", "ABC\0DEFG"s, ""},
      {"READ_ASCII 0 x (8) NULL", "ABC", ""},
      {"READ_ASCII 4 x (12)", "DEFG" + hex("80 ff ff 7f 00 80 ff ff"), ""},
      {"READ_ASCII 4 x (12) NULL", "DEFG" + hex("80 ff ff 7f"), ""},
      {"READ_ASCII 9 x", std::nullopt, illegal_read(8, 9), read_failed},
      {"READ_ASCII 9 x ELSE ~none~", "none", ""},
      {"READ_ASCII 0 x (17)", std::nullopt, illegal_read(17, 0), read_failed},
      {"READ_ASCII 16 x (0)", "", ""},
      {"READ_ASCII 0 x (0 - 1)", std::nullopt, illegal_read(-1, 0), read_failed},
      {"READ_ASCII 0 x ELSE ~none~ (0 - 1)", "none", ""},
  });
}

// The name a read binds is evaluated and substituted; the ELSE text of
// READ_ASCII is substituted too.
TEST_F(TppatchBytes, ReadNamesAndDefaultsAreSubstituted) {
  var::set_string("y", "q");
  EXPECT_EQ(patched("READ_BYTE 8 ~v_%y%~ READ_ASCII 9 w ELSE ~[%y%]~").failure, "no failure");
  EXPECT_EQ(variable("v_q"), "128");
  EXPECT_EQ(variable("w"), "[q]");
}

// String references: both tables, sounds, the strings of this run past
// the table's end, invalid indices, and READ_STRREF's range check.
TEST_F(TppatchBytes, StringReferences) {
  dc::resolve_tlk_string(g_->get(), tlk_string::local_string(lse{"new m", "NS", "new f", "NFS"}));
  check_reads({
      {"GET_STRREF 1 x", "male 1", ""},
      {"GET_STRREF_F 1 x", "female 1", ""},
      {"GET_STRREF_S 1 x", "SND1", ""},
      {"GET_STRREF_FS 1 x", "FSND1", ""},
      {"GET_STRREF 2 x", "new m", ""},
      {"GET_STRREF_F 2 x", "new f", ""},
      {"GET_STRREF_FS 2 x", "NFS", ""},
      {"GET_STRREF 3 x", "<Invalid Strref 3>", ""},
      {"GET_STRREF (0 - 1) x", "<Invalid Strref -1>", ""},
      {"READ_STRREF 0 x", "<Invalid Strref 4407873>", ""},
      {"READ_STRREF_F 12 x", "<Invalid Strref -32768>", ""},
      {"READ_STRREF 13 x", std::nullopt, illegal_read(4, 13), read_failed},
      {"READ_STRREF_S 13 x ELSE ~gone~", "gone", ""},
  });
  // The reference at the offset, from either table.
  check_reads({
      {"READ_STRREF 0 x", "male 1", ""},
      {"READ_STRREF_F 0 x", "female 1", ""},
      {"READ_STRREF_FS 4 x", "NFS", ""},
  }, hex("01 00 00 00 02 00 00 00"));
}

// Without a female table the F forms read the male one.
TEST(TppatchBytesMale, FemaleFormsFallBackToTheMaleTable) {
  testing::Snippet_game g([](testing::Game_fixture& f) {
    f.dialog = {testing::tlk_text("only", "SND")};
    f.dialogf.reset();
  });
  testing::run_patches("GET_STRREF_F 0 a GET_STRREF_FS 0 b", "");
  EXPECT_EQ(var::get_string_exact("%a%"), "only");
  EXPECT_EQ(var::get_string_exact("%b%"), "SND");
}

// Integer writes: the encodings, the write check with the bytes shown,
// and nothing written by a failing write.
TEST_F(TppatchBytes, IntegerWrites) {
  const std::string s = sample();
  const std::vector<Write_case> cases = {
      {"WRITE_BYTE 0 0 - 1", with(0, hex("ff")), ""},
      {"WRITE_BYTE 15 0x41", with(15, "A"), ""},
      {"WRITE_BYTE 0 0 - 256", with(0, hex("00")), ""},
      {"WRITE_BYTE 0 256", s, "", "Invalid_argument(\"Char.chr\")"},
      {"WRITE_BYTE 0 0 - 257", s, "", "Invalid_argument(\"Char.chr\")"},
      {"WRITE_BYTE 16 1", s, illegal_write(1, "\x01", 16), write_failed},
      {"WRITE_BYTE (0 - 1) 1", s, illegal_write(1, "\x01", -1), write_failed},
      {"WRITE_SHORT 0 65537", with(0, hex("01 00")), ""},
      {"WRITE_SHORT 14 0 - 1", with(14, hex("ff ff")), ""},
      {"WRITE_SHORT 15 0x4142", s, illegal_write(2, "BA", 15), write_failed},
      {"WRITE_LONG 12 0x12345678", with(12, hex("78 56 34 12")), ""},
      {"WRITE_LONG 0 0 - 2", with(0, hex("fe ff ff ff")), ""},
      {"WRITE_LONG 13 1", s, illegal_write(4, "\x01\0\0\0"s, 13), write_failed},
      {"WRITE_LONG 0x7ffffffe 1", s, illegal_write(4, "\x01\0\0\0"s, 2147483646), write_failed},
      // THIS and STHIS: the value at the offset, unsigned and signed.
      {"WRITE_SHORT 10 THIS + 1", with(10, hex("00 80")), ""},
      {"WRITE_BYTE 8 STHIS - 1", with(8, hex("7f")), ""},
      {"WRITE_LONG 12 STHIS * 2", with(12, hex("00 00 ff ff")), ""},
      {"WRITE_BYTE 16 THIS", s, illegal_read(1, 16), read_failed},
      {"WRITE_LONG 0 nothing", s, "ERROR: cannot convert nothing or %nothing% to an integer\n", "Not_found"},
  };
  // The scope of THIS and STHIS ends with the write, and the conversion
  // report comes back on.
  check_writes(cases, [] {
    EXPECT_FALSE(variable("THIS"));
    EXPECT_FALSE(variable("STHIS"));
    EXPECT_TRUE(tppe::state.report_int_conversion);
  });
}

// A variable THIS of the script's own wins over the value at the offset,
// and survives the write; report_int_conversion comes back as it was.
TEST_F(TppatchBytes, ThisOfTheScriptAndTheConversionReport) {
  EXPECT_EQ(patched("SET THIS = 5 WRITE_BYTE 0 THIS").buffer, "\x05" + sample().substr(1));
  EXPECT_EQ(variable("THIS"), "5");
  tppe::state.report_int_conversion = false;
  const Outcome o = patched("WRITE_LONG 0 nothing");
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(o.failure, "Not_found");
  EXPECT_FALSE(tppe::state.report_int_conversion);
}

// Texts: as written or substituted, cut or NUL-padded to a size, the
// terminated form, and the list form's 8-byte fields.
TEST_F(TppatchBytes, TextWrites) {
  var::set_string("y", "q");
  const std::string s = sample();
  check_writes({
      {"WRITE_ASCII 4 ~abcdefghij~ #8", with(4, "abcdefgh"), ""},
      {"WRITE_ASCII 4 ~abc~ #8", with(4, "abc\0\0\0\0\0"s), ""},
      {"WRITE_ASCII 4 ~abc~ (2 + 2)", with(4, "abc\0"s), ""},
      {"WRITE_ASCII 0 ~%y%~", with(0, "%y%"), ""},
      {"WRITE_EVALUATED_ASCII 0 ~%y%~", with(0, "q"), ""},
      {"WRITE_ASCIIE 0 ~<%y%>~ #4", with(0, "<q>\0"s), ""},
      {"WRITE_ASCII 12 ~abcd~", with(12, "abcd"), ""},
      {"WRITE_ASCII 12 ~abcde~", s, illegal_write(5, "abcde", 12), write_failed},
      {"WRITE_ASCII 10 ~ab~ #8", s, illegal_write(8, "ab\0\0\0\0\0\0"s, 10), write_failed},
      {"WRITE_ASCII 0 ~ab~ (0 - 1)", s, illegal_write(-1, "ab", 0), write_failed},
      {"WRITE_ASCII (0 - 1) ~a~", s, illegal_write(1, "a", -1), write_failed},
      {"WRITE_ASCII_TERMINATED 0 ~%y%~", with(0, "q\0"s), ""},
      {"WRITE_ASCIIT 14 ~a~", with(14, "a\0"s), ""},
      {"WRITE_ASCII_TERMINATE 15 ~a~", s, illegal_write(2, "a\0"s, 15), write_failed},
      {"WRITE_ASCII_LIST 0 ~a~ ~%y%~", "a\0\0\0\0\0\0\0q\0\0\0\0\0\0\0"s, ""},
      // The fields are written last first: a tail out of range writes
      // nothing, a middle one fails after the later fields are written.
      {"WRITE_ASCII_LIST 4 ~a~ ~b~", s, illegal_write(8, "b\0\0\0\0\0\0\0"s, 12), write_failed},
      {"WRITE_ASCIIL (0 - 8) ~a~ ~b~ ~c~", "b\0\0\0\0\0\0\0c\0\0\0\0\0\0\0"s, illegal_write(8, "a\0\0\0\0\0\0\0"s, -8),
       write_failed},
  });
}

// Inserts and deletes change the length; a count or offset out of range,
// negative ones included, prints the kind's line and leaves the buffer.
TEST_F(TppatchBytes, InsertsAndDeletes) {
  const std::string s = sample();
  const std::string insert_failed = "Failure(\"INSERT_BYTES out of bounds\")";
  const std::string delete_failed = "Failure(\"DELETE_BYTES out of bounds\")";
  auto insert_line = [](int o) {
    return "INSERT_BYTES out of bounds - file is long 16, point given is " + std::to_string(o) + "\n";
  };
  auto delete_line = [](int o, int n) {
    return "DELETE_BYTES out of bounds - file is long 16, point given is " + std::to_string(o) + ", bytes were " +
           std::to_string(n) + "\n";
  };
  check_writes({
      {"INSERT_BYTES 16 4", s + "\0\0\0\0"s, ""},
      {"INSERT_BYTES 0 2", "\0\0"s + s, ""},
      {"INSERT_BYTES 3 1", s.substr(0, 3) + "\0"s + s.substr(3), ""},
      {"INSERT_BYTES 5 0", s, ""},
      {"INSERT_BYTES 17 4", s, insert_line(17), insert_failed},
      {"INSERT_BYTES (0 - 1) 4", s, insert_line(-1), insert_failed},
      {"INSERT_BYTES 4 0 - 1", s, insert_line(4), insert_failed},
      {"DELETE_BYTES 0 16", "", ""},
      {"DELETE_BYTES 4 4", "ABC\0"s + s.substr(8), ""},
      {"DELETE_BYTES 16 0", s, ""},
      {"DELETE_BYTES 10 7", s, delete_line(10, 7), delete_failed},
      {"DELETE_BYTES 17 0", s, delete_line(17, 0), delete_failed},
      {"DELETE_BYTES 4 0 - 2", s, delete_line(4, -2), delete_failed},
      {"DELETE_BYTES (0 - 2) 4", s, delete_line(-2, 4), delete_failed},
      {"DELETE_BYTES 1 0x7fffffff", s, delete_line(1, 2147483647), delete_failed},
  });
}

// SAY writes the index of an existing entry, or of a new string of the
// run made once for a repeated text; the new string stays queued when
// the write fails.
TEST_F(TppatchBytes, SayMakesOneNewStringForARepeatedText) {
  var::set_string("y", "q");
  const Outcome o = patched("SAY 0 #1 SAY 4 ~male 0~ SAY 8 ~Hello~ SAY 12 ~Hello~", std::string(16, 'x'));
  EXPECT_EQ(o.failure, "no failure");
  EXPECT_EQ(o.buffer, hex("01 00 00 00 00 00 00 00 02 00 00 00 02 00 00 00"));
  ASSERT_EQ(dc::state.new_string_queue.size(), 1u);
  EXPECT_EQ(dc::state.new_string_queue[0].male, "Hello");

  // SAY_EVALUATED: the substituted text, its male and female halves alike.
  EXPECT_EQ(patched("SAY_EVALUATED 0 ~x%y%~ SAY_EVALUATED 4 ~Hello~", std::string(8, 'x')).buffer,
            hex("03 00 00 00 02 00 00 00"));
  ASSERT_EQ(dc::state.new_string_queue.size(), 2u);
  EXPECT_EQ(dc::state.new_string_queue[1], (lse{"xq", "", "xq", ""}));

  const Outcome late = patched("SAY 14 ~Bye~");
  EXPECT_EQ(late.console, illegal_write(4, "Bye", 14));
  EXPECT_EQ(late.failure, write_failed);
  EXPECT_EQ(late.buffer, sample());
  ASSERT_EQ(dc::state.new_string_queue.size(), 3u);
  EXPECT_EQ(dc::state.new_string_queue[2].male, "Bye");

  const Outcome late_evaluated = patched("SAY_EVALUATED 13 ~<%y%>~");
  EXPECT_EQ(late_evaluated.console, illegal_write(4, "<q>", 13));
  EXPECT_EQ(late_evaluated.failure, write_failed);

  const Outcome untranslated = patched("SAY 0 @5");
  EXPECT_EQ(untranslated.console, "ERROR: No translation provided for @5\n");
  EXPECT_EQ(untranslated.failure, "Not_found");
  EXPECT_EQ(untranslated.buffer, sample());
}

// The messages name the buffer as the context reports it, a separate
// buffer's escaped name included.
TEST_F(TppatchBytes, MessagesNameTheFile) {
  const std::string name = "INNER_PATCH \"a\\\"b\"";
  const Outcome o = patched("WRITE_LONG 16 0", sample(), name);
  EXPECT_EQ(o.console, "ERROR: illegal 4-byte write (\0\0\0\0) offset 16 of 16-byte file "s + name + "\n");
  EXPECT_EQ(o.failure, "Failure(\"INNER_PATCH \\\"a\\\\\\\"b\\\": write out of bounds\")");
  const Outcome r = patched("READ_SHORT 16 x", sample(), "SWORD.ITM");
  EXPECT_EQ(r.console, "ERROR: illegal 2-byte read from offset 16 of 16-byte file SWORD.ITM\n");
  EXPECT_EQ(r.failure, "Failure(\"SWORD.ITM: read out of bounds\")");
}

}  // namespace
}  // namespace kemlu
