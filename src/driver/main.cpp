// The kemlu executable: hands the command line to the run driver.
#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) { return kemlu::driver::entry(std::vector<std::string>(argv, argv + argc)); }
