/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and returns them as lower-case hex.
 * Files and descriptors share one streaming loop, digest_of_reads, which takes a read function,
 * feeds each chunk into a single digest context and finishes it once a read returns zero. File
 * reads use read, and descriptor reads use pread at a running offset. Each OpenSSL or OS failure
 * becomes an Error, and the unique_ptr frees the context on every return path.
 */
#include "common/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "common/file_io.h"

namespace marrowline {
namespace {

// One heap buffer per digest keeps memory use fixed whatever the file's size.
constexpr std::size_t kHashBufferSize = 65536;

struct DigestContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// Each byte becomes two digits, high nibble first: 0xA5 gives "a5".
[[nodiscard]] std::string hex_text(const unsigned char* bytes, std::size_t size) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0xF];
  }
  return text;
}

// OpenSSL fails these three only when it cannot allocate.
[[nodiscard]] Result<DigestContext> start_digest() {
  DigestContext ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return std::unexpected(Error::msg("SHA-256 computation could not be started"));
  }
  return ctx;
}

[[nodiscard]] Result<void> add_to_digest(const DigestContext& ctx, const void* bytes, std::size_t size) {
  if (EVP_DigestUpdate(ctx.get(), bytes, size) != 1) return std::unexpected(Error::msg("SHA-256 computation failed"));
  return {};
}

[[nodiscard]] Result<std::string> finish_digest(const DigestContext& ctx) {
  // EVP_MAX_MD_SIZE fits any digest; digest_size reports the bytes actually written, so only those
  // are turned into hex.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &digest_size) != 1) {
    return std::unexpected(Error::msg("SHA-256 computation failed"));
  }
  return hex_text(digest, digest_size);
}

// Feeds what `read_at(buffer, size, offset)` yields, chunk after chunk, until it yields nothing.
template <class ReadAt>
[[nodiscard]] Result<std::string> digest_of_reads(ReadAt read_at) {
  auto ctx = start_digest();
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  const auto buffer = std::make_unique<unsigned char[]>(kHashBufferSize);
  off_t offset = 0;
  while (true) {
    const ssize_t got = read_at(buffer.get(), kHashBufferSize, offset);
    // A failed read ends the digest as it stands: it is not retried, and gets no context.
    if (got < 0) return std::unexpected(Error::os(errno));
    if (got == 0) break;
    if (auto ok = add_to_digest(*ctx, buffer.get(), static_cast<std::size_t>(got)); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    // Only the pread-based reader uses the offset; the plain read lambda ignores it.
    offset += got;
  }
  return finish_digest(*ctx);
}

}  // namespace

Result<std::string> sha256_file(const std::filesystem::path& path) {
  OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    return std::unexpected(context(Error::os(errno), fmt::format("open for hash {}", path_text(path))));
  }
  // Plain reads: the file need not be one that can seek.
  return digest_of_reads([fd = file.fd](unsigned char* buffer, std::size_t size, off_t) {
    return ::read(fd, buffer, size);
  });
}

Result<std::string> sha256_descriptor(int fd) {
  // Because pread takes an explicit offset starting at 0, hashing begins at the first byte and
  // leaves the descriptor's own offset untouched.
  return digest_of_reads([fd](unsigned char* buffer, std::size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset);
  });
}

Result<std::string> sha256_bytes(std::string_view bytes) {
  auto ctx = start_digest();
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  if (auto ok = add_to_digest(*ctx, bytes.data(), bytes.size()); !ok) return std::unexpected(std::move(ok.error()));
  return finish_digest(*ctx);
}

}  // namespace marrowline
