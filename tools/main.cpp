// The marrowline command: options, then one run, then one exit status.
#include <cstdio>

int main() {
  std::fputs("marrowline: the run driver is not built yet\n", stderr);
  return 1;
}
