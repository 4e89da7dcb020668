// String tables: the TLK V1 file byte for byte, both readers on good,
// truncated and odd files (the entry-by-entry reader on a sparse file
// above the whole-file limit), the flag rule, the search through the text
// index, and the quoted forms, which must read back as the text they
// quote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/case_ins.h"
#include "support/game_fixture.h"
#include "support/test_support.h"
#include "game/tlk.h"
#include "base/util.h"

namespace kemlu {
namespace {

using testing::Output_capture;
using testing::Temp_dir;

using testing::failure_of;

// An entry of a table, with no flags unless given.
tlk_entry entry(std::string text, std::string sound = "", int flags = 0, int volume = 0, int pitch = 0) {
  return testing::tlk_text(std::move(text), std::move(sound), flags, volume, pitch);
}

// A TLK file built by hand: count entries, the text area at text_area,
// each entry (offset, length) with empty sound, then the given tail.
std::string handmade(long long count, long long text_area, const std::vector<std::pair<long long, long long>>& e,
                     const std::string& texts) {
  std::string b = "TLK V1  " + str_of_short(0) + str_of_int(count) + str_of_int(text_area);
  for (auto [off, len] : e) b += str_of_short(1) + std::string(8, '\0') + str_of_int(0) + str_of_int(0) + str_of_int(off) + str_of_int(len);
  return b + texts;
}

class Tlk : public ::testing::Test {
 protected:
  Tlk() {
    testing::reset_util_flags();
    platform::forget_listings();
  }
  ~Tlk() override {
    tlk::state = tlk::State{};
    platform::forget_listings();
  }
  Temp_dir dir;
};

TEST_F(Tlk, SavedTablesReadBackEntryForEntryAndByteForByte) {
  tlk_table t = {entry("Hello", "SOUND1", 3, 7, -2), entry(""), entry("", "LONGSOUNDNAME", 2),
                 entry(std::string("nul\0and\xff\xe9", 9), "", 7, -1, 2147483647), entry("x\r\ny")};
  const std::string path = dir.str() + "/dialog.tlk";
  {
    Output_capture out;
    tlk::save_tlk(path, t, std::fopen(path.c_str(), "wb"));
    EXPECT_EQ(out.console(), "[" + path + "] created, 5 string entries\n");
  }
  const std::string bytes = dir.read("dialog.tlk");
  // Header: signature, language 0, count, text area right after 5 entries.
  EXPECT_EQ(bytes.substr(0, 8), "TLK V1  ");
  EXPECT_EQ(short_of_str_off(bytes, 8), 0);
  EXPECT_EQ(int_of_str_off(bytes, 10), 5);
  EXPECT_EQ(int_of_str_off(bytes, 14), 18 + 26 * 5);
  // Texts back to back in entry order, each offset the sum of those before.
  EXPECT_EQ(bytes.substr(18 + 26 * 5), std::string("Hello") + std::string("nul\0and\xff\xe9", 9) + "x\r\ny");
  const int offsets[] = {0, 5, 5, 5, 14};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(int_of_str_off(bytes, 18 + 26 * n + 18), offsets[n]) << n;
  EXPECT_EQ(bytes.substr(18 + 26 * 2 + 2, 8), "LONGSOUN");
  EXPECT_EQ(bytes, tlk::marshal_tlk(t));

  Output_capture out;
  tlk_table back = tlk::load_tlk(path);
  t[2].sound = "LONGSOUN";  // the format keeps 8 characters
  EXPECT_EQ(back, t);
  EXPECT_EQ(out.console(), "[" + path + "] 5 string entries\n");
}

TEST_F(Tlk, AnEmptyTableLoadsAsTheDefaultEntry) {
  const std::string path = dir.write("empty.tlk", handmade(0, 18, {}, ""));
  Output_capture out;
  tlk_table t = tlk::load_tlk(path);
  EXPECT_EQ(t, tlk_table{tlk::default_entry()});
  EXPECT_EQ(t[0].text, "<NO TEXT>");
  EXPECT_EQ(out.console(), "[" + path + "] 0 string entries\n[" + path + "] creating default entry #0\n");
}

TEST_F(Tlk, TextsOutsideTheFileAreReportedAndEmptyAndReadingGoesOn) {
  // Entry 0 is fine, entry 1 reaches one byte past the end, entry 2 has
  // length 0 and a wild offset (no message), entry 3 is fine again.
  const long long area = 18 + 26 * 4;
  const std::string path =
      dir.write("odd.tlk", handmade(4, area, {{0, 3}, {2, 2}, {0x7FFFFFF0, 0}, {1, 2}}, "abc"));
  Output_capture out;
  tlk_table t = tlk::load_tlk(path);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].text, "abc");
  EXPECT_EQ(t[1].text, "");
  EXPECT_EQ(t[2].text, "");
  EXPECT_EQ(t[3].text, "bc");
  EXPECT_EQ(t[0].flags, 1);
  EXPECT_EQ(out.console(), "[" + path + "] error with string entry 1: " + std::to_string(area) + " + 2 2 " +
                               std::to_string(area + 3) + "\n[" + path + "] 4 string entries\n");
}

TEST_F(Tlk, BrokenFilesFailWithTheirMessages) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string failure;
    bool unmarshal_line;
  } cases[] = {
      {"too small", "TLK V1 ", "Failure(\"not a valid TLK file (too small)\")", false},
      {"empty", "", "Failure(\"not a valid TLK file (too small)\")", false},
      {"wrong sig", "TLK V2  " + std::string(10, '\0'), "Failure(\"not a valid TLK file (wrong sig)\")", false},
      {"signature only", "TLK V1  ", "Invalid_argument(\"index out of bounds\")", true},
      {"truncated entries", handmade(3, 18 + 78, {{0, 0}, {0, 0}}, ""), "Invalid_argument(\"index out of bounds\")",
       true},
      {"huge count", handmade(0xFFFFFFFFLL, 18, {}, ""), "Invalid_argument(\"index out of bounds\")", true},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(std::string(c.what) + ".tlk", c.bytes);
    Output_capture out;
    EXPECT_EQ(failure_of([&] { tlk::load_tlk(path); }), c.failure) << c.what;
    EXPECT_EQ(out.console(), c.unmarshal_line ? "ERROR unmarshaling TLK file [" + path + "]" : "") << c.what;
  }
  Output_capture out;
  EXPECT_EQ(failure_of([&] { tlk::load_tlk(dir.str() + "/missing.tlk"); }),
            "Failure(\"not a valid TLK file (too small)\")");
}

// A table above the whole-file limit, made sparse: the entry table at the
// start, the texts past the 16 MB mark.
class Big_tlk : public Tlk {
 protected:
  std::string make(long long count, const std::vector<std::pair<long long, long long>>& e, const std::string& texts) {
    const long long area = max_file_size + 1;
    const std::string path = dir.write("big.tlk", handmade(count, area, e, ""));
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(area);
    f.write(texts.data(), static_cast<std::streamsize>(texts.size()));
    f.close();
    if (texts.empty()) std::filesystem::resize_file(path, area);
    platform::forget_listings();
    return path;
  }
};

TEST_F(Big_tlk, IsReadEntryByEntryWithTheSameResult) {
  const std::string path = make(3, {{0, 5}, {0, 0}, {5, 3}}, "Hellobye");
  ASSERT_GT(file_size(path), max_file_size);
  Output_capture out;
  tlk_table t = tlk::load_tlk(path);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "Hello");
  EXPECT_EQ(t[1].text, "");
  EXPECT_EQ(t[2].text, "bye");
  EXPECT_EQ(t[0].flags, 1);
  EXPECT_EQ(out.console(), "[" + path + "] 3 string entries\n");
  // The whole-file reader refuses the file.
  EXPECT_NE(failure_of([&] { tlk::load_small_fast_tlk(path); }), "no failure");
}

TEST_F(Big_tlk, HasNoToleranceForTextsOutsideTheFile) {
  const std::string path = make(2, {{0, 2}, {1, 10}}, "abc");
  Output_capture out;
  EXPECT_EQ(failure_of([&] { tlk::load_tlk(path); }),
            "Failure(\"read 2 of 10 bytes from [" + path + "]\")");
  EXPECT_EQ(out.console(), "ERROR unmarshaling TLK file [" + path + "]");
}

TEST_F(Big_tlk, AnEmptyTableGivesTheDefaultEntry) {
  const std::string path = make(0, {}, "");
  Output_capture out;
  EXPECT_EQ(tlk::load_tlk(path), tlk_table{tlk::default_entry()});
  EXPECT_EQ(out.console(), "[" + path + "] 0 string entries\n[" + path + "] creating default entry #0\n");
}

TEST_F(Tlk, TheGameTablesAreReplacedWholeAndBackedUp) {
  const std::string old = tlk::marshal_tlk({entry("old")});
  dir.write("DIALOG.TLK", old);
  dir.write("bak/.keep", "");
  set_backup_dir(dir.str() + "/bak", 0);
  tlk_table t = {entry("new", "S", 3)};
  {
    Output_capture out;
    tlk::save_tlk_file(dir.str() + "/dialog.tlk", t);
  }
  close_backup_records();
  backup_state = Backup_state{};
  // The file on disk keeps its spelling, no temporary file is left, and
  // the old table was copied away first.
  std::vector<std::string> names;
  for (auto& p : std::filesystem::directory_iterator(dir.path())) names.push_back(p.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DIALOG.TLK", "bak"}));
  EXPECT_EQ(dir.read("DIALOG.TLK"), tlk::marshal_tlk(t));
  const std::string mappings = dir.read("bak/0/MAPPINGS.0");
  const size_t blank = mappings.find(' ');
  ASSERT_NE(blank, std::string::npos);
  EXPECT_EQ(testing::read_file(mappings.substr(blank + 1, mappings.size() - blank - 2)), old);
}

TEST(Tlk_flags, FollowTheRule) {
  struct Case {
    const char* text;
    const char* sound;
    bool bg2;
    int flags;
  } cases[] = {
      {"", "", false, 0}, {"", "", true, 0}, {"", "SND", false, 2}, {"", "SND", true, 2},
      {"x", "", false, 3}, {"x", "", true, 7}, {"x", "SND", false, 3}, {"x", "SND", true, 7},
  };
  for (const Case& c : cases) {
    tlk::state.bg2_flags = c.bg2;
    EXPECT_EQ(tlk::apply_flags(entry(c.text, c.sound, 99)).flags, c.flags) << c.text << "/" << c.sound << c.bg2;
  }
  tlk::state.bg2_flags = true;
  auto [m, f] = tlk::lse_to_tlk_string(lse{"he", "HS", "", "FS"});
  EXPECT_EQ(m, entry("he", "HS", 7));
  EXPECT_EQ(f, entry("", "FS", 2));
  tlk::state = tlk::State{};
}

TEST(Tlk_search, FindsTheNewestMatchingEntry) {
  tlk_table male(12, entry("other"));
  tlk_table female(12, entry("other"));
  for (int i : {4, 9}) male[i] = entry("same", "SND");
  female[4] = entry("fem", "F");
  female[9] = entry("different");
  male[7] = entry("same");  // another sound
  tlk_search search;
  for (int i = 0; i < 12; ++i) search.add(male[static_cast<size_t>(i)].text, i);
  EXPECT_EQ(search.find_all("same"), (std::vector<int>{9, 7, 4}));
  EXPECT_TRUE(search.find_all("absent").empty());

  EXPECT_EQ(tlk::find_string_fast(lse{"same", "SND", "x", ""}, male, nullptr, search), 9);
  EXPECT_EQ(tlk::find_string_fast(lse{"same", "", "x", ""}, male, nullptr, search), 7);
  EXPECT_EQ(tlk::find_string_fast(lse{"same", "SND", "fem", "F"}, male, &female, search), 4);
  EXPECT_EQ(failure_of([&] { tlk::find_string_fast(lse{"same", "SND", "fem", ""}, male, &female, search); }),
            "Not_found");
  EXPECT_EQ(failure_of([&] { tlk::find_string_fast(lse{"Same", "SND", "", ""}, male, nullptr, search); }),
            "Not_found");
  tlk_table short_female(5, entry("other"));
  EXPECT_EQ(failure_of([&] { tlk::find_string_fast(lse{"same", "SND", "x", ""}, male, &short_female, search); }),
            "Invalid_argument(\"index out of bounds\")");
}

// Reads back one quoted form the way the script lexers read texts: a
// "~~~~~" string up to the next five tildes, else a string between two
// tildes, double quotes or percent signs; strings joined by "^" make one
// text. Fails unless the whole form is one such text.
std::optional<std::string> read_back(std::string_view s) {
  std::string out;
  size_t i = 0;
  auto blanks = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  for (;;) {
    blanks();
    if (s.substr(i, 5) == "~~~~~") {
      size_t end = s.find("~~~~~", i + 5);
      if (end == std::string_view::npos) return std::nullopt;
      out += s.substr(i + 5, end - i - 5);
      i = end + 5;
    } else if (i < s.size() && (s[i] == '~' || s[i] == '"' || s[i] == '%')) {
      size_t end = s.find(s[i], i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      out += s.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      return std::nullopt;
    }
    blanks();
    if (i == s.size()) return out;
    if (s[i] != '^') return std::nullopt;
    ++i;
  }
}

TEST(Tlk_quotes, PickTheFirstDelimiterTheTextLacks) {
  struct Case {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"Hi", "~Hi~"},
      {"", "~~"},
      {"a~b", "\"a~b\""},
      {"a~\"b", "%a~\"b%"},
      {"a~\"%b", "~~~~~a~\"%b~~~~~"},
      {"~~~~a\"%", "~~~~~~~~~a\"%~~~~~"},  // leading tildes are harmless
      {"a\"%~", "~a\"%~ ^ \"~\""},           // a trailing tilde is split off
      {"a~\"%~~", "~~~~~a~\"%~~~~~ ^ \"~~\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tlk::kemlu_quotify(c.text), c.quoted) << c.text;
    EXPECT_EQ(read_back(c.quoted), c.text) << c.quoted;
  }
  EXPECT_EQ(failure_of([] { tlk::kemlu_quotify("~~~~~\"%"); }),
            "Failure(\"cannot put Kemlu quotes around ~~~~~\\\"%\")");
}

TEST(Tlk_quotes, EveryQuotableTextReadsBackWhole) {
  // Every text of up to 7 characters over ~ " % and a letter.
  const char alphabet[] = {'~', '"', '%', 'a'};
  int checked = 0;
  std::function<void(std::string)> walk = [&](std::string text) {
    if (text.find("~~~~~") == std::string::npos) {
      std::string q = tlk::kemlu_quotify(text);
      ASSERT_EQ(read_back(q), text) << "[" << text << "] as [" << q << "]";
      ++checked;
    }
    if (text.size() < 7)
      for (char c : alphabet) walk(text + c);
  };
  walk("");
  EXPECT_GT(checked, 20000);
}

TEST(Tlk_print, ShowsEntriesQuotedWithTheirSound) {
  tlk_table t = {entry("Hi", "ABC"), entry("line\r\none\n\ntwo"), entry("a~b")};
  EXPECT_EQ(tlk::pretty_print_q(t, 0, true, false), "~Hi~ [ABC]");
  EXPECT_EQ(tlk::pretty_print_q(t, 0, false, false), "Hi");
  EXPECT_EQ(tlk::pretty_print_q(t, 0, true, true), "ABC");
  EXPECT_EQ(tlk::pretty_print_q(t, 1, true, true), "");
  EXPECT_EQ(tlk::pretty_print_q(t, 3, true, true), "<Invalid Strref 3>");
  EXPECT_EQ(tlk::pretty_print_q(t, -1, false, false), "<Invalid Strref -1>");
  EXPECT_EQ(tlk::pretty_print(t, 2), "\"a~b\"");
  EXPECT_EQ(tlk::pretty_print_opt(&t, 0), "~Hi~ [ABC]");
  EXPECT_EQ(tlk::pretty_print_opt(nullptr, 0), "");
  EXPECT_EQ(tlk::one_line_pretty_print(t, 1), "~lineonetwo~");
  EXPECT_EQ(tlk::short_print(entry("abcdefgh"), 8), "~abcdefgh~");
  EXPECT_EQ(tlk::short_print(entry("abcdefghi"), 8), "~abcde...~");
  EXPECT_EQ(tlk::short_print(entry("abcdefghi"), 2), "~...~");
}

}  // namespace
}  // namespace kemlu
