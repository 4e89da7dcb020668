// The evaluator's questions about files, the game and dialogues. Kinds by
// their tag, with what is %NAME%-substituted:
//
//   32  FILE_CONTAINS_EVALUATED ( file regexp )  both; a disk file, else a
//                                 game resource (missing: empty, so 0)
//   34  MOD_IS_INSTALLED tp2 n    tp2; installed and not taken off for now
//   35  GAME_IS / ENGINE_IS names names; the area-file table below
//   37  IDS_OF_SYMBOL ( file symbol )  both; -1 on any failure
//   38  STATE_WHICH_SAYS text FROM dlg, e IN tra FROM dlg   dlg and tra
//   40  FILE_MD5 file digest      neither
//   41  FILE_EXISTS file          file; the KEY for the expansion's archives
//   42  FILE_IS_IN_COMPRESSED_BIF resource   resource
//   43  FILE_EXISTS_IN_GAME resource         resource
//   44  FILE_SIZE file n          file; a missing file has size -1
//   45  FILE_CONTAINS file regexp neither; a missing file fails
#include "install/tppe_queries.h"

#include <fcntl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "base/regexp.h"
#include "base/util.h"
#include "base/var.h"
#include "compile/dc.h"
#include "compile/ids.h"
#include "install/tppe.h"
#include "install/tpstate.h"
#include "platform/case_ins.h"
#include "tp/load_files.h"

namespace kemlu::tppe {

namespace {

using P = Patch_Exp;

std::string substituted(const pe_str& s) { return var::get_string(eval_pe_str(s)); }

bool contains_regexp(const std::string& text, const std::string& pattern) {
  const regexp::Regexp re = regexp::compile(pattern, true);
  return regexp::find_forward(re, text).has_value();
}

/// The resources that load_resource may find missing, replaced for the
/// length of a scope and put back however it ends.
class Allowed_missing {
 public:
  explicit Allowed_missing(std::vector<std::string> replacement)
      : saved_(std::exchange(load::state.allowed_missing, std::move(replacement))) {}
  ~Allowed_missing() { load::state.allowed_missing = std::move(saved_); }
  Allowed_missing(const Allowed_missing&) = delete;
  Allowed_missing& operator=(const Allowed_missing&) = delete;

 private:
  std::vector<std::string> saved_;
};

// Whether the lookup of NAME.EXT would meet a file too large to be read
// whole where it looks on disk (the override or IDS folders, the current
// folder, or the path itself for a name with a folder part).
bool too_large_to_load(const game& g, const std::string& file) {
  const auto [name, ext] = split(file);
  if (is_implicit(name)) {
    for (const std::string& folder : uppercase(ext) == "IDS" ? g.ids_paths : g.override_paths)
      if (file_size(folder + "/" + file) > max_file_size) return true;
  }
  return file_size(file) > max_file_size;
}

// FILE_EXISTS_IN_GAME's test: the resource loads with at least one byte,
// or is too large to load at all.
bool exists_in_game(game& g, const std::string& file) {
  return load::file_exists_in_game(g, file) || too_large_to_load(g, file);
}

// --- Game identification ------------------------------------------------------

// The area files GAME_IS and ENGINE_IS test, in the order they are tested;
// ENGINE_IS leaves out the first three (the conversions' own areas).
enum Area { FW0125, AR7200, TC1300, AR0083, AR6111, AR6050, AR0104A, AR0125, AR2003, AR2116, AR9109, AR9715, FW2003, AREAS };
constexpr std::array<const char*, AREAS> area_files = {
    "fw0125.are", "ar7200.are", "tc1300.are", "ar0083.are", "ar6111.are", "ar6050.are", "ar0104a.are",
    "ar0125.are", "ar2003.are", "ar2116.are", "ar9109.are", "ar9715.are", "fw2003.are"};
constexpr int engine_areas_from = AR0083;

constexpr unsigned bit(Area a) { return 1u << a; }

/// A game name and the area files that tell it: all of present there,
/// none of absent.
struct Game_rule {
  const char* name;
  unsigned present;
  unsigned absent;
};
constexpr Game_rule game_rules[] = {
    {"BG1", bit(AR0125), bit(AR2003) | bit(AR0083)},
    {"TOTSC", bit(AR0125) | bit(AR2003), bit(AR0083) | bit(AR2116)},
    {"BG2", bit(AR0083), bit(FW0125) | bit(AR6111) | bit(TC1300)},
    {"SOA", bit(AR0083), bit(FW0125) | bit(AR6111) | bit(TC1300)},
    {"TOB", bit(AR0083) | bit(AR6111), bit(FW0125) | bit(TC1300)},
    {"BGT", bit(AR7200), 0},
    {"CA", bit(TC1300), 0},
    {"IWD", bit(AR2116), bit(AR9109) | bit(AR9715)},
    {"IWD1", bit(AR2116), bit(AR9109) | bit(AR9715)},
    {"HOW", bit(AR2116) | bit(AR9109), bit(AR9715)},
    {"TOTLM", bit(AR2116) | bit(AR9109) | bit(AR9715), 0},
    {"IWD2", bit(AR6050), 0},
    {"PST", bit(AR0104A), 0},
    {"TUTU", bit(FW0125), bit(FW2003)},
    {"TUTU+TOTSC", bit(FW0125) | bit(FW2003), 0},
    {"TUTU_TOTSC", bit(FW0125) | bit(FW2003), 0},
};

// --- STATE_WHICH_SAYS -------------------------------------------------------------

bool tracing() { return util_state.debug_internal_flag; }

// The string-table number of a text, or -3 when it has none.
std::vector<int> targets_of_text(game& g, const tlk_string& text) {
  tlk_string r;
  try {
    r = dc::resolve_tlk_string_internal(false, true, g, text);
  } catch (const Not_found&) {
    return {-3};
  }
  if (r.kind != tlk_string::STRING_REF) {
    log_and_print("ERROR: cannot resolve SAY patch\n");
    throw Failure("resolve");
  }
  return {r.number};
}

// The TRA files that "e IN tra" names: tra itself, or with "%s" standing
// for each folder of the folder before it.
std::vector<std::string> candidate_tra_files(const std::string& tra) {
  const size_t at = tra.find("%s");
  if (at == std::string::npos) return {tra};
  if (tra.find("%s", at + 2) != std::string::npos) {
    log_and_print("%s", "Can't use more than one %s in STATE_WHICH_SAYS ... IN\n");
    throw Failure("STATE_WHICH_SAYS %s/%s");
  }
  const std::string before = tra.substr(0, at);
  const std::string after = tra.substr(at + 2);
  if (tracing()) log_and_print("in lookforit \n");
  std::vector<std::string> candidates;
  const std::vector<std::string> entries = list_of_files_in_directory(before);
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {  // in listing order
    if (tracing()) log_and_print("%s-\n", *entry);
    if (*entry == "." || *entry == ".." || !is_directory(before + *entry)) continue;
    candidates.push_back(before + *entry + after);
    if (tracing()) log_and_print("%s\n", candidates.back());
  }
  return candidates;
}

/// A translation scope pushed for one candidate file, dropped however the
/// candidate ends.
struct Candidate_scope {
  Candidate_scope() { dc::push_copy_trans_modder(); }
  ~Candidate_scope() { dc::pop_trans(); }
  Candidate_scope(const Candidate_scope&) = delete;
  Candidate_scope& operator=(const Candidate_scope&) = delete;
};

// The string-table numbers that @n stands for in each candidate TRA file.
std::vector<int> targets_in_tra(game& g, const std::pair<Ref<Patch_Exp>, std::string>& in, const Evaluate& eval) {
  const std::vector<std::string> candidates = candidate_tra_files(var::get_string(in.second));
  std::int32_t n;
  try {
    n = eval(*in.first);
  } catch (const Not_found&) {
    return {-3};
  }
  std::vector<int> targets;
  for (const std::string& candidate : candidates) {
    if (tracing()) log_and_print("looking in %s\n", candidate);
    Candidate_scope scope;
    load_files::handle_tra_filename(candidate);
    try {
      const tlk_string r = dc::resolve_tlk_string_internal(false, false, g, tlk_string::trans_ref(n));
      if (r.kind != tlk_string::STRING_REF) continue;
      targets.push_back(r.number);
      if (tracing()) log_and_print("\n%d - %s\n", r.number, dc::single_string_of_tlk_string(g, r));
    } catch (const Error& e) {
      if (tracing()) log_and_print("%s\n", exn_text(e));
    }
  }
  if (targets.empty()) {
    log_and_print("Couldn't find any suitable string in STATE_WHICH_SAYS\n");
    throw Failure("resolve");
  }
  return targets;
}

[[noreturn]] void bad_dialogue(const std::string& dlg, const std::string& why) {
  const std::string message = sprintf("%s is not a valid DLG file (%s)", dlg, why);
  log_and_print("ERROR: %s\n", message);
  throw Failure(message);
}

// The state of a DLG file's bytes whose text is one of targets: its
// number when exactly one state says one, -1 when none does, -2 when
// several do. The state table is checked against the file's length first.
std::int32_t state_saying(const std::string& dlg, std::string_view bytes, const std::vector<int>& targets) {
  constexpr long long header = 16, state_size = 16;
  const long long length = static_cast<long long>(bytes.size());
  if (length < header) bad_dialogue(dlg, sprintf("%d bytes, too short for its header", length));
  const long long count = int32_of_str_off(bytes, 8);
  const long long table = int32_of_str_off(bytes, 12);
  if (count < 0 || table < 0 || table + count * state_size > length)
    bad_dialogue(dlg, sprintf("%d states at offset %d do not fit in its %d bytes", count, table, length));
  std::int32_t found = -1;
  int hits = 0;
  for (long long i = 0; i < count; ++i) {
    const int text = int32_of_str_off(bytes, table + state_size * i);
    if (std::find(targets.begin(), targets.end(), text) == targets.end()) continue;
    if (tracing()) log_and_print("Found number %d at state %d\n", text, i);
    if (++hits == 1) found = static_cast<std::int32_t>(i);
  }
  return hits == 0 ? -1 : hits == 1 ? found : -2;
}

}  // namespace

// --- The kinds ------------------------------------------------------------------

std::int32_t file_contains_evaluated(game& g, const P::FILE_CONTAINS_EVALUATED& k) {
  const std::string file = substituted(*k.file);
  const std::string pattern = substituted(*k.regexp);
  Allowed_missing allowed({uppercase(file)});
  std::string content;
  if (file_exists(file)) {
    content = load_file(file);
  } else {
    const auto [name, ext] = split(file);
    load::state.quiet_lookup = true;
    content = load::load_resource("FILE_CONTAINS_EVALUATED", g, true, name, ext).bytes;
  }
  return if_true(!content.empty() && contains_regexp(content, pattern));
}

std::int32_t mod_is_installed(const P::MOD_IS_INSTALLED& k, const Evaluate& eval) {
  const std::string tp2 = var::get_string(k.tp2);
  const std::int32_t n = eval(*k.component);
  return if_true(tpstate::already_installed(tp2, n) && !tpstate::temporarily_uninstalled(tp2, n));
}

std::int32_t game_is(game& g, const P::GAME_IS& k) {
  const std::vector<std::string> names = regexp::split_words(var::get_string(k.names));
  unsigned present = 0;
  for (int a = k.game_is ? 0 : engine_areas_from; a < AREAS; ++a)
    if (exists_in_game(g, area_files[a])) present |= 1u << a;
  for (const std::string& written : names) {
    const std::string name = uppercase(written);
    const Game_rule* rule = std::find_if(std::begin(game_rules), std::end(game_rules),
                                         [&](const Game_rule& r) { return name == r.name; });
    if (rule == std::end(game_rules)) throw Failure("No rule to identify " + name);
    if ((present & rule->present) == rule->present && (present & rule->absent) == 0) return 1;
  }
  return 0;
}

std::int32_t ids_of_symbol(game& g, const P::IDS_OF_SYMBOL& k) {
  const std::string file = uppercase(var::get_string(k.file));
  const std::string symbol = var::get_string(k.symbol);
  try {
    return ids_tables::ids_of_sym(g, file, symbol).number;
  } catch (const Error&) {
    return -1;
  }
}

std::int32_t state_which_says(game& g, const P::STATE_WHICH_SAYS& k, const Evaluate& eval) {
  std::vector<int> targets;
  if (k.tra) targets = targets_in_tra(g, *k.tra, eval);
  else if (k.text) targets = targets_of_text(g, *k.text);
  if (tracing()) {
    log_and_print("Looking for these: \n");
    for (int t : targets) log_and_print("%d\n", t);
  }
  if (targets == std::vector<int>{-3}) return -3;
  const std::string dlg = var::get_string(k.dlg);
  const auto [name, ext] = split(dlg);
  const load::loaded_resource r = load::load_resource("STATE_WHICH_SAYS", g, true, name, ext);
  if (tracing()) log_and_print("%s \n", r.path);
  return state_saying(dlg, r.bytes, targets);
}

std::int32_t file_md5(const P::FILE_MD5& k) {
  const std::string file = eval_pe_str(*k.file);
  const std::string digest = eval_pe_str(*k.digest);
  if (!file_exists(file)) return 0;
  const std::string computed = md5_of_file(file);
  log_only("File [%s] has MD5 checksum [%s]\n", file, computed);
  return if_true(equal_nocase(computed, digest));
}

std::int32_t file_exists_test(game& g, const P::FILE_EXISTS& k) { return if_true(zarb_file_exists(substituted(*k.file), g.key)); }

std::int32_t file_is_in_compressed_bif(game& g, const P::FILE_IS_IN_COMPRESSED_BIF& k) {
  const std::string resource = substituted(*k.resource);
  const auto [name, ext] = split(resource);
  try {
    return if_true(load::find_in_key(g, name, ext).biff->compressed);
  } catch (const Error&) {
    throw Failure(sprintf("couldn't find file %s in a biff", resource));
  }
}

std::int32_t file_exists_in_game(game& g, const P::FILE_EXISTS_IN_GAME& k) {
  return if_true(exists_in_game(g, substituted(*k.resource)));
}

std::int32_t file_size_test(const P::FILE_SIZE& k) { return if_true(file_size(substituted(*k.file)) == k.size); }

std::int32_t file_contains(const P::FILE_CONTAINS& k) {
  const std::string file = eval_pe_str(*k.file);
  const std::string pattern = eval_pe_str(*k.regexp);
  return if_true(contains_regexp(load_file(file), pattern));
}

// --- Shared with the rest of the engine -------------------------------------------

bool names_expansion_archive(std::string_view name) {
  // "data", any character but a line feed, "25", then ".bif" before the
  // next line feed.
  if (name.size() < 7 || !equal_nocase(name.substr(0, 4), "data") || name[4] == '\n' || name.substr(5, 2) != "25")
    return false;
  const std::string_view rest = name.substr(7, std::min(name.find('\n', 7), name.size()) - 7);
  for (size_t i = 0; i + 4 <= rest.size(); ++i)
    if (equal_nocase(rest.substr(i, 4), ".bif")) return true;
  return false;
}

bool zarb_file_exists(const std::string& name, const key_index& key) {
  if (names_expansion_archive(name)) return key::bif_exists_in_key(key, name);
  return platform::exists(name);
}

std::string md5_of_file(const std::string& path) {
  struct Digest_context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Digest_context() { EVP_MD_CTX_free(ctx); }
  } digest;
  struct Descriptor {
    int fd;
    ~Descriptor() { platform::close(fd); }
  } in{platform::open(path, O_RDONLY)};
  if (!digest.ctx || !EVP_DigestInit_ex(digest.ctx, EVP_md5(), nullptr)) throw Failure("MD5 digest failed");
  std::vector<char> piece(1 << 16);
  for (;;) {
    const long n = platform::read(in.fd, piece.data(), piece.size());
    if (n < 0) sys_error(path);
    if (n == 0) break;
    EVP_DigestUpdate(digest.ctx, piece.data(), static_cast<size_t>(n));
  }
  unsigned char raw[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_DigestFinal_ex(digest.ctx, raw, &length)) throw Failure("MD5 digest failed");
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += digits[raw[i] >> 4];
    hex += digits[raw[i] & 15];
  }
  return hex;
}

}  // namespace kemlu::tppe
