// The kemlu executable: hands the command line to the run driver.
#include <string>
#include <vector>

#include "util.h"
#include "version.h"

int main(int argc, char** argv) {
  using namespace kemlu;
  util_state.argv.assign(argv, argv + argc);
  log_and_print("[%s] Kemlu version %s\n", argc > 0 ? argv[0] : "kemlu", version);
  return 0;
}
