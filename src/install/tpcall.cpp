// The calling convention of macros and functions, the include caches'
// lookup and the nesting limit (see tpcall.h).
#include "install/tpcall.h"

#include <sys/resource.h>

#include <unordered_map>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "base/util.h"
#include "base/var.h"
#include "install/tppe.h"
#include "install/tpstate.h"
#include "tp/tp_entry.h"

namespace kemlu::tpcall {

// The stack budget is worked out once, when this object is initialised; a stack limit changed
// later has no effect on it.
State state;

// A limit of 8 MiB gives a budget of 7 MiB. At or below 2 MiB the reserve would take too large a
// share, so half the limit is used: 1 MiB gives 512 KiB. Exactly 2 MiB gives 1 MiB by either rule.
std::size_t State::default_stack_budget() {
  constexpr std::size_t reserve = 1 << 20;
  rlimit r{};
  if (getrlimit(RLIMIT_STACK, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0;
  const auto limit = static_cast<std::size_t>(r.rlim_cur);
  return limit > 2 * reserve ? limit - reserve : limit / 2;
}

// Both checks throw before the depth is raised. The destructor does not run for an object whose
// constructor threw, so raising it earlier would leave the count one too high for good.
Nesting::Nesting(std::string_view kind, std::string_view name) {
  // The frame's own address, also where a sanitizer keeps locals elsewhere.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  // The outermost level measures from itself, so its own use is 0 and it cannot fail on the
  // budget. This has to precede the subtraction, or a base left from an earlier run would be used.
  if (state.depth == 0) state.stack_base = here;
  // Subtracts the smaller address from the larger, so the unsigned result cannot wrap whichever
  // way the stack grows.
  const std::size_t used = state.stack_base > here ? state.stack_base - here : here - state.stack_base;
  // With 999 levels open the thousandth still starts; with 1000 open the next one fails.
  if (state.depth >= max_depth)
    throw Failure(sprintf("%s %s: more than %d nested macro, function and include levels (runaway recursion?)", kind,
                          name, max_depth));
  if (state.stack_budget != 0 && used > state.stack_budget)
    throw Failure(sprintf("%s %s: %d nested macro, function and include levels have used up the stack "
                          "(runaway recursion?)",
                          kind, name, state.depth));
  ++state.depth;
}

Nesting::~Nesting() { --state.depth; }

namespace {

std::string local_name(const Tp_Local_Declaration& d) {
  return std::visit([](const auto& k) { return tppe::eval_pe_str(*k.variable); }, d.node);
}

// Binds one local declaration; the name it bound.
std::string bind_local(const std::string& buffer, game& g, const Tp_Local_Declaration& d) {
  using L = Tp_Local_Declaration;
  return std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        // The value is computed before the local is bound, so it can read the variable it is about
        // to hide: with x = 4 outside, a local x set to x + 1 becomes 5 and the outer x stays 4.
        if constexpr (std::is_same_v<K, L::LOCAL_SET>) {
          const std::int32_t value = tppe::eval_pe(buffer, g, *k.value);
          std::string name = tppe::eval_pe_str(*k.variable);
          var::add_local_int32(name, value);
          return name;
        } else {
          std::string name = tppe::eval_pe_str(*k.variable);
          std::string text;
          if constexpr (std::is_same_v<K, L::LOCAL_SPRINT>) text = tppe::eval_pe_tlk_str(g, *k.value);
          else text = tppe::eval_pe_str(*k.value);
          // The evaluated text is %NAME%-substituted here, once, before binding; later changes to
          // the named variables do not reach it.
          var::add_local_string(name, var::get_string(text));
          return name;
        }
      },
      d.node);
}

// INT_VAR and STR_VAR pairs, the name first, bound in the open scope.
void bind_ints(const std::string& buffer, game& g, const Pe_str_exp_pairs& pairs) {
  // Each pair is bound before the next is evaluated, so a later value can use an earlier name.
  for (const auto& [name, value] : pairs) {
    const std::string n = tppe::eval_pe_str(*name);
    var::set_int32(n, tppe::eval_pe(buffer, g, *value));
  }
}

// Unlike the string locals of a macro, the text is stored as it evaluates, without a %NAME%
// substitution at this point.
void bind_strings(const Pe_str_pairs& pairs) {
  for (const auto& [name, text] : pairs) {
    const std::string n = tppe::eval_pe_str(*name);
    var::set_string(n, tppe::eval_pe_str(*text));
  }
}

// The RET variables of a definition, read as texts in the function's scope.
std::unordered_map<std::string, std::string> returned_values(const Pe_str_list& ret) {
  std::unordered_map<std::string, std::string> values(5);
  for (const Ref<pe_str>& r : ret) {
    std::string name = tppe::eval_pe_str(*r);
    std::string value = var::get_string_exact(var::key_of(name));
    values.insert_or_assign(std::move(name), std::move(value));
  }
  return values;
}

// The cache key is the name as given, so two spellings of one file are parsed and held separately.
template <class List, class Parse>
List library(std::unordered_map<std::string, List>& cache, const std::string& name, bool reread, Parse parse) {
  if (!reread) {
    if (auto it = cache.find(name); it != cache.end()) {
      if (util_state.debug_internal_flag) log_and_print("%s is already loaded, restoring the image...\n", name);
      return it->second;
    }
  }
  if (util_state.debug_internal_flag) log_and_print("Loading %s...\n", name);
  List list = parse(name);
  cache.insert_or_assign(name, list);
  return list;
}

}  // namespace

void run_macro(const std::string& buffer, game& g, const Tp_Local_Declaration_list& locals, const Body& body) {
  // A name is added only after its binding succeeded, so the clean-up removes exactly the locals
  // that were bound.
  std::vector<std::string> bound;
  bound.reserve(locals.size());
  try {
    for (const Ref<Tp_Local_Declaration>& d : locals) bound.push_back(bind_local(buffer, g, *d));
    body();
  } catch (...) {
    // Nothing the macro shadowed stays hidden from its caller.
    for (const std::string& name : bound) var::remove_local(name);
    throw;
  }
  for (const Ref<Tp_Local_Declaration>& d : locals) var::remove_local(local_name(*d));
}

void run_function(const std::string& buffer, game& g, const Signature& def, const Arguments& call, const Body& body) {
  std::unordered_map<std::string, std::string> returned;
  var::var_push();
  try {
    // The order decides who wins and what is visible. With a default x = 3 and a call passing x =
    // x + 1, the body sees 4, even if the caller's own x is 10.
    bind_ints(buffer, g, def.int_params);
    bind_strings(def.str_params);
    bind_ints(buffer, g, call.int_args);
    bind_strings(call.str_args);
    body();
    // Has to come before the scope closes, since closing it undoes the very variables read here.
    returned = returned_values(def.ret);
  } catch (...) {
    var::var_pop();
    throw;
  }
  // Outside the try, so a failure in the RET loop below cannot close a second scope, which would
  // be the caller's.
  var::var_pop();
  // Both names are evaluated in the caller's scope again. Pairs bind one by one, so when the third
  // names an unknown return value, the first two stay bound.
  for (const auto& [variable, name] : call.ret) {
    const std::string v = tppe::eval_pe_str(*variable);
    const std::string n = tppe::eval_pe_str(*name);
    auto it = returned.find(n);
    if (it == returned.end()) throw Failure("Unknown return value: " + n);
    var::set_string(v, it->second);
  }
}

// Action and patch libraries have separate caches, so one file name can be held in both, parsed by
// each side's own parser.
Tp_Action_list action_library(const std::string& name, bool reread) {
  return library(tpstate::state.include_cache, name, reread, tp_entry::handle_tph_filename);
}

Tp_Patch_list patch_library(const std::string& name, bool reread) {
  return library(tpstate::state.patch_include_cache, name, reread, tp_entry::handle_tpp_filename);
}

}  // namespace kemlu::tpcall
