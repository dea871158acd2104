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
#include <sys/mman.h>

namespace marrowline::fuzz {

[[nodiscard]] inline std::span<const std::byte> bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const std::byte*>(data), size};
}

[[nodiscard]] inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// A file of this process's own, rewritten for every input, for the readers that take a path. It
/// lives in memory and only its descriptor names it, as /proc/self/fd/N: nothing is left behind
/// when the process ends, two processes never share one, and the name, which messages quote and
/// whose bytes the readers walk, is the same in every run (the descriptor is opened at the same
/// point of every run, so it gets the same number).
[[nodiscard]] inline std::filesystem::path scratch_file(std::string_view stem) {
  // Kept open for the life of the process: the name is only good while the descriptor is.
  const int fd = ::memfd_create(std::string(stem).c_str(), MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return "/proc/self/fd/" + std::to_string(fd);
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
