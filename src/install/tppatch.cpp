// The patch interpreter's entries and dispatch (see tppatch.h). Each kind
// is one call into its family file (tppatch_kinds.h).
#include "install/tppatch.h"

#include <variant>

#include "base/error.h"
#include "base/stats.h"
#include "install/tppatch_kinds.h"

namespace kemlu::tppatch {

namespace {

// The kinds that process_patch1 runs: those with a read function.
template <class K>
concept Reading = requires(const std::string& f, game& g, const std::string& b, const K& k) { read(f, g, b, k); };

}  // namespace

bool is_read_kind(const Tp_Patch& p) {
  return std::visit([](const auto& k) { return Reading<std::decay_t<decltype(k)>>; }, p.node);
}

void process_patch1(const std::string& file, game& g, const std::string& buffer, const Tp_Patch& p) {
  if (!is_read_kind(p)) return;
  stats::time("READ_*", [&] {
    std::visit(
        [&](const auto& k) {
          if constexpr (Reading<std::decay_t<decltype(k)>>) read(file, g, buffer, k);
        },
        p.node);
  });
}

void process_patch2(const Context& c, std::string& buffer, const Tp_Patch& p) {
  process_patch1(c.file, c.g, buffer, p);
  stats::time("process_patch2", [&] {
    std::visit(
        [&](const auto& k) {
          if constexpr (!Reading<std::decay_t<decltype(k)>>) patch(c, buffer, k);
        },
        p.node);
  });
}

void process_patches(const Context& c, std::string& buffer, const Tp_Patch_list& patches) {
  for (const Ref<Tp_Patch>& p : patches) process_patch2(c, buffer, *p);
}

std::string separate_buffer_name(std::string_view keyword, std::string_view text) {
  return std::string(keyword) + " " + escaped_quoted(text);
}

void not_built(std::string_view kind) { throw Failure(std::string(kind) + " is not built yet"); }

}  // namespace kemlu::tppatch
