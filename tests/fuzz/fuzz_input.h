#pragma once
// What every fuzz target shares: the input as bytes, a scratch file for the readers that take a
// path, and a check that aborts loudly so libFuzzer records the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>

namespace marrowline::fuzz {

[[nodiscard]] inline std::span<const std::byte> bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const std::byte*>(data), size};
}

[[nodiscard]] inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// A file of this process's own, rewritten for every input. /dev/shm keeps the writes off disk. The
/// process id is padded to one width, so that the name's length, which messages quote, is the same
/// in every run.
[[nodiscard]] inline std::filesystem::path scratch_file(std::string_view stem) {
  const std::filesystem::path dir = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  const std::string pid = std::to_string(::getpid());
  return dir / (std::string(stem) + "-" + std::string(10 - pid.size(), '0') + pid);
}

inline void write_scratch(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

/// A property every input must keep; breaking it is a finding.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace marrowline::fuzz
