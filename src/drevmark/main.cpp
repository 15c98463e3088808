// The entry point: hands the command line and the system's console, files and registry to
// the run and ends with its exit code.
#include "drevmark/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  drevmark::Platform platform{drevmark::SystemConsole(), drevmark::SystemFileSystem(),
                              drevmark::SystemRegistry()};
  return drevmark::Run(std::move(arguments), platform);
}
