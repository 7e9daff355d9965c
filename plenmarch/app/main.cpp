#include <cstdio>
#include <string>
#include <vector>

#include "plenmarch/commandline.h"

int main(int argc, char** argv) {
  const plenmarch::CommandLine line = plenmarch::ParseBatchCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  (void)line;
  std::fprintf(stderr, "plenmarch: neither the main dialog nor the automatic run is built yet\n");
  return 2;
}
