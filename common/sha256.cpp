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

constexpr std::size_t kHashBufferSize = 65536;

struct DigestContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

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

}  // namespace

Result<std::string> sha256_file(const std::filesystem::path& path) {
  OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    return std::unexpected(context(Error::os(errno), fmt::format("open for hash {}", path_text(path))));
  }
  const std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(EVP_MD_CTX_new());
  // OpenSSL fails these only when it cannot allocate.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return std::unexpected(Error::msg("SHA-256 computation could not be started"));
  }
  const auto buffer = std::make_unique<unsigned char[]>(kHashBufferSize);
  while (true) {
    const ssize_t got = ::read(file.fd, buffer.get(), kHashBufferSize);
    // A failed read ends the digest as it stands: it is not retried, and gets no context.
    if (got < 0) return std::unexpected(Error::os(errno));
    if (got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(got)) != 1) {
      return std::unexpected(Error::msg("SHA-256 computation failed"));
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &digest_size) != 1) {
    return std::unexpected(Error::msg("SHA-256 computation failed"));
  }
  return hex_text(digest, digest_size);
}

}  // namespace marrowline
