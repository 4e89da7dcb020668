// The evaluator's dispatch and the kinds that need nothing but the
// buffer, the variables and the generator. Kinds by their tag (the two
// constant kinds first):
//
//   ONE, BUFFER_LENGTH    1; the length of the buffer
//   0-5   BYTE_AT SBYTE_AT SHORT_AT SSHORT_AT LONG_AT SLONG_AT
//                         little-endian reads of the buffer, bounds-checked
//   6     VALUE           a text as a number (int_of_text)
//   7     STRING_COMPARE  the _CASE and _EQUAL forms too
//   8     STRING_MATCHES_REGEXP, STRING_CONTAINS_REGEXP  0 on a match
//   9     NOT
//   10-14 PLUS MINUS TIMES DIVIDE TIMESTIMES   wrapping 32-bit arithmetic
//   15    EQUALS
//   16-17 AND OR          the right operand only when needed
//   18-21 GT GTE LT LTE
//   22-28 BAND BOR BNOT BXOR BLSL BLSR BASR
//   29-31 ABS RANDOM STRING_LENGTH
//   33    QUESTION        only the chosen branch
//   36    VARIABLE_IS_SET
//   39    IS_AN_INT
//
// Kinds 32, 34, 35, 37, 38 and 40-45 ask about files, the game, dialogues,
// IDS tables and the installed-mods log; they are in tppe_queries.cpp.
//
// Operands are evaluated left to right, except that =, >, >=, <, <=, BAND,
// BOR, BXOR, BLSL, BLSR and BASR evaluate their right operand first; the
// order shows in which failure is reported first and in the order of
// RANDOM draws. Arithmetic is done in unsigned 32 bits, so that wrapping
// is defined; the cases that C++ leaves undefined (INT_MIN / -1, shifts by
// 32 or more, ABS of INT_MIN, a power outside the 32-bit range) are
// treated explicitly.
//
// The dispatch recurses once per level of the expression; its frame holds
// only integers, and every kind that needs texts or failure handling is a
// call of its own, so that deep expressions cost little stack.
#include "install/tppe.h"

#include <openssl/evp.h>

#include <cmath>
#include <limits>
#include <random>

#include "base/parsing.h"
#include "base/regexp.h"
#include "base/stats.h"
#include "base/util.h"
#include "base/var.h"
#include "install/tppe_queries.h"
#include "tp/settings.h"
#include "tp/tp_print.h"

namespace kemlu::tppe {

State state;

namespace {

using P = Patch_Exp;

/// What every level of one evaluation shares.
struct Ctx {
  std::string_view buffer;
  game& g;
};

template <class K>
constexpr int kind = P::kind_of<K>;

template <class K>
const K& get(const P& e) {
  return *std::get_if<K>(&e.node);
}

std::uint32_t u32(std::int32_t v) { return static_cast<std::uint32_t>(v); }
std::int32_t s32(std::uint32_t v) { return static_cast<std::int32_t>(v); }

std::int32_t dispatch(const Ctx& c, const P& e);
[[gnu::noinline]] std::int32_t traced(const Ctx& c, const P& e);

inline std::int32_t value(const Ctx& c, const P& e) {
  if (settings.debug_value) [[unlikely]]
    return traced(c, e);
  return dispatch(c, e);
}

std::int32_t traced(const Ctx& c, const P& e) {
  const std::int32_t v = dispatch(c, e);
  log_and_print("Value [%s] = %ld\n", tp_print::pe_to_str(e), v);
  return v;
}

// --- Reads ------------------------------------------------------------------

[[noreturn, gnu::noinline]] void illegal_read(int size, std::int32_t offset, size_t length) {
  log_and_print("ERROR: illegal %d-byte read from offset %d of %d-byte file\n", size, offset, length);
  throw Failure("Read out of bounds");
}

std::int32_t read(std::string_view buffer, std::int32_t offset, int size, bool sign) {
  if (offset < 0 || static_cast<std::int64_t>(offset) + size > static_cast<std::int64_t>(buffer.size()))
    illegal_read(size, offset, buffer.size());
  const auto* p = reinterpret_cast<const unsigned char*>(buffer.data()) + offset;
  switch (size) {
    case 1:
      return sign ? static_cast<std::int8_t>(p[0]) : p[0];
    case 2: {
      const auto v = static_cast<std::uint16_t>(p[0] | p[1] << 8);
      return sign ? static_cast<std::int16_t>(v) : v;
    }
    default:
      return s32(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
  }
}

// --- Texts --------------------------------------------------------------------

[[gnu::noinline]] std::int32_t value_of_text(const pe_str& s) {
  if (const auto* lit = s.get_if<pe_str::LITERAL>()) return int_of_text(lit->text);
  return int_of_text(eval_pe_str(s));
}

// The two operands of a text test, each with its %NAME% references
// substituted.
std::pair<std::string, std::string> substituted(const pe_str& l, const pe_str& r) {
  std::string a = var::get_string(eval_pe_str(l));
  std::string b = var::get_string(eval_pe_str(r));
  return {std::move(a), std::move(b)};
}

[[gnu::noinline]] std::int32_t string_compare(const P::STRING_COMPARE& k) {
  auto [l, r] = substituted(*k.left, *k.right);
  if (k.ignore_case) {
    l = uppercase(l);
    r = uppercase(r);
  }
  const int order = l.compare(r);  // bytes as unsigned, a proper prefix first
  if (k.equality) return if_true(order == 0);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

[[gnu::noinline]] std::int32_t regexp_test(const P::STRING_MATCHES_REGEXP& k) {
  const auto [text, pattern] = substituted(*k.text, *k.regexp);
  const regexp::Regexp re = regexp::compile(pattern, true);
  const bool matched = k.anchored ? regexp::match_at(re, text).has_value() : regexp::find_forward(re, text).has_value();
  return if_true(!matched);
}

[[gnu::noinline]] std::int32_t string_length(const P::STRING_LENGTH& k) {
  return static_cast<std::int32_t>(var::get_string(eval_pe_str(*k.s)).size());
}

[[gnu::noinline]] std::int32_t variable_is_set(const P::VARIABLE_IS_SET& k) {
  const std::string name = eval_pe_str(*k.variable);
  return if_true(var::state.variables.contains(name) || var::state.variables.contains(var::key_of(name)));
}

[[gnu::noinline]] std::int32_t is_an_int(const P::IS_AN_INT& k) {
  state.report_int_conversion = false;
  const std::string text = eval_pe_str(*k.variable);
  try {
    int_of_text(text);
    return 1;
  } catch (const Error&) {
    return 0;
  }
}

// --- Arithmetic -----------------------------------------------------------------

std::int32_t divide(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return s32(0u - u32(a));  // INT_MIN / -1 wraps to INT_MIN
  return a / b;
}

std::int32_t shift_right_arithmetic(std::int32_t a, std::uint32_t count) {
  const std::uint32_t bits = u32(a) >> count;
  return s32(a < 0 ? bits | ~(~0u >> count) : bits);
}

// a ** (b c): a to the power b / c in doubles, truncated toward 0; a value
// outside the 32-bit range (or none at all) is INT_MIN. Any failure of an
// operand gives 0.
[[gnu::noinline]] std::int32_t power(const Ctx& c, const P::TIMESTIMES& k) {
  std::int32_t a, b, d;
  try {
    a = value(c, *k.base);
    b = value(c, *k.numerator);
    d = value(c, *k.denominator);
  } catch (const Error&) {
    return 0;
  }
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double exponent = d != 0   ? static_cast<double>(b) / static_cast<double>(d)
                          : b > 0  ? inf
                          : b < 0  ? -inf
                                   : std::numeric_limits<double>::quiet_NaN();
  const double t = std::trunc(std::pow(static_cast<double>(a), exponent));
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}

// --- The calls that the queries need --------------------------------------------

[[gnu::noinline]] std::int32_t mod_is_installed(const Ctx& c, const P::MOD_IS_INSTALLED& k) {
  return tppe::mod_is_installed(k, [&](const P& e) { return value(c, e); });
}

[[gnu::noinline]] std::int32_t state_which_says(const Ctx& c, const P::STATE_WHICH_SAYS& k) {
  return tppe::state_which_says(c.g, k, [&](const P& e) { return value(c, e); });
}

// --- The dispatch ------------------------------------------------------------

[[noreturn, gnu::noinline]] void unknown_kind(const P& e) {
  throw Failure("eval_pe: unknown kind " + std::string(e.kind_name()));
}

// The cases below keep their operands in plain integers, and call out for
// anything bigger, so that one level of an expression costs a small
// frame (also under the sanitizers, which give every local whose address
// is taken a guarded slot of its own).
std::int32_t dispatch(const Ctx& c, const P& e) {
  switch (e.kind()) {
    case kind<P::ONE>:
      return 1;
    case kind<P::BUFFER_LENGTH>:
      return static_cast<std::int32_t>(c.buffer.size());
    case kind<P::BYTE_AT>:
      return read(c.buffer, value(c, *get<P::BYTE_AT>(e).offset), 1, false);
    case kind<P::SBYTE_AT>:
      return read(c.buffer, value(c, *get<P::SBYTE_AT>(e).offset), 1, true);
    case kind<P::SHORT_AT>:
      return read(c.buffer, value(c, *get<P::SHORT_AT>(e).offset), 2, false);
    case kind<P::SSHORT_AT>:
      return read(c.buffer, value(c, *get<P::SSHORT_AT>(e).offset), 2, true);
    case kind<P::LONG_AT>:
      return read(c.buffer, value(c, *get<P::LONG_AT>(e).offset), 4, false);
    case kind<P::SLONG_AT>:
      return read(c.buffer, value(c, *get<P::SLONG_AT>(e).offset), 4, true);
    case kind<P::VALUE>:
      return value_of_text(*get<P::VALUE>(e).s);
    case kind<P::STRING_COMPARE>:
      return string_compare(get<P::STRING_COMPARE>(e));
    case kind<P::STRING_MATCHES_REGEXP>:
      return regexp_test(get<P::STRING_MATCHES_REGEXP>(e));
    case kind<P::NOT>:
      return if_true(value(c, *get<P::NOT>(e).e) == 0);
    case kind<P::PLUS>: {
      const P::PLUS& k = get<P::PLUS>(e);
      const std::uint32_t a = u32(value(c, *k.a));
      const std::uint32_t b = u32(value(c, *k.b));
      return s32(a + b);
    }
    case kind<P::MINUS>: {
      const P::MINUS& k = get<P::MINUS>(e);
      const std::uint32_t a = u32(value(c, *k.a));
      const std::uint32_t b = u32(value(c, *k.b));
      return s32(a - b);
    }
    case kind<P::TIMES>: {
      const P::TIMES& k = get<P::TIMES>(e);
      const std::uint32_t a = u32(value(c, *k.a));
      const std::uint32_t b = u32(value(c, *k.b));
      return s32(a * b);
    }
    case kind<P::DIVIDE>: {
      const P::DIVIDE& k = get<P::DIVIDE>(e);
      const std::int32_t a = value(c, *k.a);
      const std::int32_t b = value(c, *k.b);
      return divide(a, b);
    }
    case kind<P::TIMESTIMES>:
      return power(c, get<P::TIMESTIMES>(e));
    case kind<P::EQUALS>: {
      const P::EQUALS& k = get<P::EQUALS>(e);
      const std::int32_t b = value(c, *k.b);
      const std::int32_t a = value(c, *k.a);
      return if_true(a == b);
    }
    case kind<P::AND>: {
      const P::AND& k = get<P::AND>(e);
      return if_true(value(c, *k.a) != 0 && value(c, *k.b) != 0);
    }
    case kind<P::OR>: {
      const P::OR& k = get<P::OR>(e);
      return if_true(value(c, *k.a) != 0 || value(c, *k.b) != 0);
    }
    case kind<P::GT>: {
      const P::GT& k = get<P::GT>(e);
      const std::int32_t b = value(c, *k.b);
      const std::int32_t a = value(c, *k.a);
      return if_true(a > b);
    }
    case kind<P::GTE>: {
      const P::GTE& k = get<P::GTE>(e);
      const std::int32_t b = value(c, *k.b);
      const std::int32_t a = value(c, *k.a);
      return if_true(a >= b);
    }
    case kind<P::LT>: {
      const P::LT& k = get<P::LT>(e);
      const std::int32_t b = value(c, *k.b);
      const std::int32_t a = value(c, *k.a);
      return if_true(a < b);
    }
    case kind<P::LTE>: {
      const P::LTE& k = get<P::LTE>(e);
      const std::int32_t b = value(c, *k.b);
      const std::int32_t a = value(c, *k.a);
      return if_true(a <= b);
    }
    case kind<P::BAND>: {
      const P::BAND& k = get<P::BAND>(e);
      const std::int32_t b = value(c, *k.b);
      const std::int32_t a = value(c, *k.a);
      return a & b;
    }
    case kind<P::BOR>: {
      const P::BOR& k = get<P::BOR>(e);
      const std::int32_t b = value(c, *k.b);
      const std::int32_t a = value(c, *k.a);
      return a | b;
    }
    case kind<P::BNOT>:
      return ~value(c, *get<P::BNOT>(e).e);
    case kind<P::BXOR>: {
      const P::BXOR& k = get<P::BXOR>(e);
      const std::int32_t b = value(c, *k.b);
      const std::int32_t a = value(c, *k.a);
      return a ^ b;
    }
    case kind<P::BLSL>: {
      const P::BLSL& k = get<P::BLSL>(e);
      const std::int32_t b = value(c, *k.b);
      const std::int32_t a = value(c, *k.a);
      return s32(u32(a) << (u32(b) & 31));
    }
    case kind<P::BLSR>: {
      const P::BLSR& k = get<P::BLSR>(e);
      const std::int32_t b = value(c, *k.b);
      const std::int32_t a = value(c, *k.a);
      return s32(u32(a) >> (u32(b) & 31));
    }
    case kind<P::BASR>: {
      const P::BASR& k = get<P::BASR>(e);
      const std::int32_t b = value(c, *k.b);
      const std::int32_t a = value(c, *k.a);
      return shift_right_arithmetic(a, u32(b) & 31);
    }
    case kind<P::ABS>: {
      const std::int32_t a = value(c, *get<P::ABS>(e).e);
      return a >= 0 ? a : s32(0u - u32(a));
    }
    case kind<P::RANDOM>: {
      const P::RANDOM& k = get<P::RANDOM>(e);
      const std::int32_t low = value(c, *k.low);
      return random_range(low, value(c, *k.high));
    }
    case kind<P::STRING_LENGTH>:
      return string_length(get<P::STRING_LENGTH>(e));
    case kind<P::FILE_CONTAINS_EVALUATED>:
      return file_contains_evaluated(c.g, get<P::FILE_CONTAINS_EVALUATED>(e));
    case kind<P::QUESTION>: {
      const P::QUESTION& k = get<P::QUESTION>(e);
      return value(c, value(c, *k.condition) != 0 ? *k.then : *k.otherwise);
    }
    case kind<P::MOD_IS_INSTALLED>:
      return mod_is_installed(c, get<P::MOD_IS_INSTALLED>(e));
    case kind<P::GAME_IS>:
      return game_is(c.g, get<P::GAME_IS>(e));
    case kind<P::VARIABLE_IS_SET>:
      return variable_is_set(get<P::VARIABLE_IS_SET>(e));
    case kind<P::IDS_OF_SYMBOL>:
      return ids_of_symbol(c.g, get<P::IDS_OF_SYMBOL>(e));
    case kind<P::STATE_WHICH_SAYS>:
      return state_which_says(c, get<P::STATE_WHICH_SAYS>(e));
    case kind<P::IS_AN_INT>:
      return is_an_int(get<P::IS_AN_INT>(e));
    case kind<P::FILE_MD5>:
      return file_md5(get<P::FILE_MD5>(e));
    case kind<P::FILE_EXISTS>:
      return file_exists_test(c.g, get<P::FILE_EXISTS>(e));
    case kind<P::FILE_IS_IN_COMPRESSED_BIF>:
      return file_is_in_compressed_bif(c.g, get<P::FILE_IS_IN_COMPRESSED_BIF>(e));
    case kind<P::FILE_EXISTS_IN_GAME>:
      return file_exists_in_game(c.g, get<P::FILE_EXISTS_IN_GAME>(e));
    case kind<P::FILE_SIZE>:
      return file_size_test(get<P::FILE_SIZE>(e));
    case kind<P::FILE_CONTAINS>:
      return file_contains(get<P::FILE_CONTAINS>(e));
  }
  unknown_kind(e);
}

// --- Array elements -------------------------------------------------------------

// Records key among the keys of the array base, unless it is there.
void record_key(const std::string& base, var::array_key key) {
  auto& table = var::state.array_key_table;
  if (const var::Array_keys* keys = table.find(base); keys && keys->contains(key)) return;
  if (var::Array_keys* keys = table.modify(base)) {
    keys->add(std::move(key));
  } else {
    var::Array_keys fresh;
    fresh.add(std::move(key));
    table.replace(base, std::move(fresh));
  }
}

std::string array_element(const pe_str::DOLLARS& d) {
  const std::string base = eval_pe_str(*d.base);
  std::string name = base;
  var::array_key key;
  key.reserve(d.indices.size());
  for (const Ref<pe_str>& index : d.indices) {
    key.push_back(var::get_string(eval_pe_str(*index)));
    name += '_';
    name += key.back();
  }
  if (d.record_keys) record_key(base, std::move(key));
  if (d.dereference && !parsing::read_int32(name)) {
    if (const var_value* v = var::state.variables.find(var::key_of(name))) return v->text();
  }
  return name;
}

// --- The variable lookups of a conversion --------------------------------------

// The integer value of the variable bound to key: an Int as it is, a
// String read as a literal; nothing when it is unbound or no number.
std::optional<std::int32_t> variable_int(std::string_view key) {
  const var_value* v = var::state.variables.find(key);
  if (!v) return std::nullopt;
  if (v->kind == var_value::Int) return v->i;
  return parsing::read_int32(v->s);
}

// The key "%text%" without allocating for the usual short names.
std::optional<std::int32_t> percent_variable_int(std::string_view text) {
  char small[64];
  if (text.size() + 2 <= sizeof small) {
    small[0] = '%';
    text.copy(small + 1, text.size());
    small[text.size() + 1] = '%';
    return variable_int(std::string_view(small, text.size() + 2));
  }
  return variable_int(var::key_of(text));
}

// --- The generator --------------------------------------------------------------

constexpr int random_size = 55;
constexpr std::int32_t random_mask = (1 << 30) - 1;

// The MD5 digest of bytes, 16 raw bytes.
std::array<unsigned char, 16> md5_raw(std::string_view bytes) {
  std::array<unsigned char, 16> out{};
  unsigned int length = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_md5(), nullptr) || length != out.size())
    throw Failure("MD5 digest failed");
  return out;
}

}  // namespace

// --- Public entries ---------------------------------------------------------------

std::int32_t eval_pe(std::string_view buffer, game& g, const Patch_Exp& e) {
  const Ctx c{buffer, g};
  if (state.depth > 0) return value(c, e);
  ++state.depth;
  struct Depth {
    ~Depth() { --state.depth; }
  } depth;
  return stats::time("eval_pe", [&] { return value(c, e); });
}

std::string eval_pe_str(const pe_str& s) {
  switch (s.kind()) {
    case pe_str::kind_of<pe_str::LITERAL>:
      return s.as<pe_str::LITERAL>().text;
    case pe_str::kind_of<pe_str::EVALUATE_BUFFER>:
      return var::get_string(eval_pe_str(*s.as<pe_str::EVALUATE_BUFFER>().s));
    case pe_str::kind_of<pe_str::LOWERCASE>:
      return lowercase(eval_pe_str(*s.as<pe_str::LOWERCASE>().s));
    case pe_str::kind_of<pe_str::UPPERCASE>:
      return uppercase(eval_pe_str(*s.as<pe_str::UPPERCASE>().s));
    default:
      return array_element(s.as<pe_str::DOLLARS>());
  }
}

std::string eval_pe_tlk_str(game& g, const pe_tlk_str& t) {
  if (const auto* ref = t.get_if<pe_tlk_str::DLG_STRING>()) return dc::single_string_of_tlk_string(g, ref->s);
  return eval_pe_str(*t.as<pe_tlk_str::PATCH_STRING>().s);
}

std::int32_t int_of_text(std::string_view text) {
  if (auto n = parsing::read_int32(text)) return *n;
  if (auto n = percent_variable_int(text)) return *n;
  if (auto n = variable_int(text)) return *n;
  if (state.report_int_conversion) log_and_print("ERROR: cannot convert %s or %%%s%% to an integer\n", text, text);
  // The failure of the last step: Not_found when the variable is unbound,
  // the conversion failure when it holds a text that is no number.
  return var::get_int32(text);
}

Random_state initial_random_state() {
  return {{0x3296D7CD, 0x00C6F9F7, 0x02B8FB83, 0x281D1FC2, 0x0508734A, 0x01900206, 0x0D15A4B9, 0x255C8246,
           0x21E4CB03, 0x081D53B0, 0x3F036574, 0x0AD22255, 0x29537D25, 0x345B6504, 0x3C0271BA, 0x15FD1A8E,
           0x3B0CF748, 0x10F540D1, 0x166F67BC, 0x168D8508, 0x05E2F466, 0x00E33229, 0x272023F4, 0x1EEC35EE,
           0x12817F25, 0x1065278B, 0x3ACF1552, 0x2DC55A7D, 0x3189DA6A, 0x1AD8992A, 0x03960A09, 0x35B4299F,
           0x370659CE, 0x19E138FD, 0x2EFE3B31, 0x18ADAE86, 0x12D9EC65, 0x1F897CDC, 0x1AA461D2, 0x171D7FE9,
           0x2D960FF1, 0x213ACDD3, 0x3D2C4675, 0x0FC309CB, 0x23B0F2CB, 0x2E53DB0F, 0x2F1BC357, 0x0EF7C25F,
           0x30E6F9B3, 0x3EE2D0DF, 0x0E417145, 0x3302C241, 0x1561F9C4, 0x3D11414C, 0x09993AE2},
          0};
}

void random_seed(std::int32_t n) {
  Random_state r;
  for (int i = 0; i < random_size; ++i) r.st[i] = i;
  const std::string digits = std::to_string(n);
  std::string accumulator = "x";
  for (int i = 0; i < random_size - 1 + random_size; ++i) {
    const auto d = md5_raw(accumulator + digits);
    accumulator.assign(reinterpret_cast<const char*>(d.data()), d.size());
    const std::uint32_t mix = (d[0] | d[1] << 8 | d[2] << 16) ^ (static_cast<std::uint32_t>(d[3]) << 22);
    r.st[i % random_size] = s32(u32(r.st[i % random_size]) ^ mix);
  }
  r.idx = 0;
  state.random = r;
}

void random_seed_from_system() {
  std::random_device device;
  random_seed(s32(device()));
}

std::int32_t random_bits() {
  Random_state& r = state.random;
  r.idx = (r.idx + 1) % random_size;
  const std::int32_t v = (r.st[(r.idx + 24) % random_size] + r.st[r.idx]) & random_mask;
  r.st[r.idx] = v;
  return v;
}

std::int32_t random_range(std::int32_t low, std::int32_t high) {
  if (low > high) return 0;
  if (low == high) return low;
  const std::int32_t span = s32(u32(high) - u32(low) + 1);
  if (span <= 0) throw Invalid_argument(sprintf("RANDOM (%d %d): the range holds more than 2147483647 values", low, high));
  for (;;) {
    const std::int64_t b1 = random_bits();
    const std::int64_t b2 = random_bits();
    const std::int64_t r = b1 + (b2 % 2) * (std::int64_t{1} << 30);
    const std::int64_t v = r % span;
    if (r - v > std::int64_t{2147483647} - span + 1) continue;
    return s32(u32(low) + static_cast<std::uint32_t>(v));
  }
}

}  // namespace kemlu::tppe
