#include <cstdio>
#include <string>
#include <vector>

#include "viewer/view.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string out;
  std::string err;
  int status = quendral::run_view(arguments, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  if (std::fflush(stdout) != 0 && status == quendral::kViewOk)
    status = quendral::kViewFailed;
  return status;
}
