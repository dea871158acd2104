// Runs a fuzz target's checks once on every file of the folders given, in byte order of the names:
// the regression inputs, replayed in the ordinary builds without libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    for (const auto& entry : fs::directory_iterator(argv[i])) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A block of exactly the input's length, as libFuzzer hands it over, so that the sanitizers
    // see a read past its end.
    const auto data = std::make_unique<std::uint8_t[]>(read.size());
    std::copy(read.begin(), read.end(), data.get());
    // Named first, so that a target that aborts leaves the name of its input behind.
    std::fprintf(stderr, "replaying %s\n", file.c_str());
    LLVMFuzzerTestOneInput(data.get(), read.size());
  }
  std::printf("%zu inputs replayed\n", files.size());
  return 0;
}
