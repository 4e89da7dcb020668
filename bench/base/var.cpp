// The variable store under the load of a large installation: tens of
// thousands of variables (arrays are stored as variables), a function
// call scope around every few assignments, and substitution over a large
// text.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "base/var.h"

using namespace kemlu;
using kemlu::bench::seconds_since;

namespace {

}  // namespace

int main() {
  const int n_vars = 20000;
  for (int i = 0; i < n_vars; ++i) var::set_string("arr_" + std::to_string(i), "value " + std::to_string(i));

  const int calls = 100000;
  auto t0 = std::chrono::steady_clock::now();
  long long total = 0;
  for (int c = 0; c < calls; ++c) {
    var::var_push();
    var::set_int32("i", c);
    var::set_string("arg", "x");
    var::add_local_string("loc", "y");
    var::set_string("arr_" + std::to_string(c % n_vars), "changed");
    total += var::get_int32("%i%");
    var::var_pop();
  }
  double scoped = seconds_since(t0);
  std::printf("%d variables, %d scoped calls (push, 4 writes, 1 read, pop): %.3f s (%.2f us each)\n", n_vars,
              calls, scoped, scoped * 1e6 / calls);

  std::string text;
  for (int i = 0; i < 50000; ++i) text += "line %arr_" + std::to_string(i % n_vars) + "% and %unbound% 100%\n";
  t0 = std::chrono::steady_clock::now();
  std::string out = var::get_string(text);
  double subst = seconds_since(t0);
  std::printf("substitution over %zu bytes (100,000 names): %.3f s, %zu bytes out\n", text.size(), subst,
              out.size());
  return total == 0 ? 1 : 0;
}
