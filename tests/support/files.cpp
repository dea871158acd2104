/*
 * Creates a temporary folder named by a prefix and a random suffix, and deletes it with all its
 * contents when the object goes out of scope. It also writes and reads whole files as raw bytes,
 * with no text translation.
 */
#include "tests/support/files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace marrowline::test {

TempDir::TempDir(std::string_view prefix) {
  // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a mutable string.
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a failed removal is dropped.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // This reads to the end of the stream. A file that fails to open yields the empty text.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace marrowline::test
