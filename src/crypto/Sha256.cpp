#include "crypto/Sha256.h"

#include <stdexcept>

#include "crypto/OpenSslHandles.h"

namespace mirolvanta {

struct Sha256::Impl {
  ossl::MdPtr md{EVP_MD_fetch(nullptr, "SHA256", nullptr)};
  ossl::MdCtxPtr ctx{EVP_MD_CTX_new()};
};

Sha256::Sha256() : m_impl(std::make_unique<Impl>()) {
  if (!m_impl->md || !m_impl->ctx) throw std::runtime_error("OpenSSL: SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::digest(std::initializer_list<std::span<const std::uint8_t>> parts,
                    std::span<std::uint8_t, kSha256Size> out) {
  // The only failure modes are allocation and provider errors, which never happen
  // after a successful fetch; a failure here is a broken library, not bad input.
  bool ok = EVP_DigestInit_ex2(m_impl->ctx.get(), m_impl->md.get(), nullptr) == 1;
  for (const auto& part : parts) ok = ok && EVP_DigestUpdate(m_impl->ctx.get(), part.data(), part.size()) == 1;
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(m_impl->ctx.get(), out.data(), &length) == 1;
  if (!ok || length != kSha256Size) throw std::runtime_error("OpenSSL: SHA-256 failed");
}

Sha256Digest Sha256::of(std::span<const std::uint8_t> data) {
  Sha256Digest out{};
  Sha256().digest({data}, out);
  return out;
}

}  // namespace mirolvanta
