/*
 * Implements the body cipher with a separate key for every block, in three ways that share one
 * state. Impl holds the current key, the CBC vector and the block counter, and process picks a
 * path on each call. With a KeyStream started by computeKeysAhead, the keys come from that stream.
 * Otherwise, when useFastCrypto held at construction, keys are made 64 at a time with processor
 * instructions; if not, each block calls advanceKey and re-keys an OpenSSL AES context. Every path
 * moves the counter and vector forward by exactly the blocks it handles, so a body split across
 * calls gives the same bytes.
 */
#include "crypto/BlockChainCipher.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "crypto/CryptoBackend.h"
#include "crypto/KeyStream.h"
#include "crypto/OpenSslHandles.h"
#include "crypto/fast/FastCrypto.h"
#include "crypto/Sha256.h"
#include "platform/ByteOrder.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {
namespace {

// AES-256 in ECB mode without padding is the raw block function; the CBC chaining is
// done here because the key changes with every block.
class AesBlock {
 public:
  explicit AesBlock(bool encrypt) : m_encrypt(encrypt) {
    // If either the cipher fetch or the context allocation failed, construction throws.
    if (!m_cipher || !m_ctx) throw std::runtime_error("OpenSSL: AES-256 is not available");
  }

  void setKey(const std::uint8_t* key) {
    const int ok = m_encrypt ? EVP_EncryptInit_ex2(m_ctx.get(), m_cipher.get(), key, nullptr, nullptr)
                             : EVP_DecryptInit_ex2(m_ctx.get(), m_cipher.get(), key, nullptr, nullptr);
    // Padding is turned off because a decrypting update with padding on holds back the last block
    // it receives, and the one-block check in run would then fail.
    if (ok != 1 || EVP_CIPHER_CTX_set_padding(m_ctx.get(), 0) != 1)
      throw std::runtime_error("OpenSSL: AES key schedule failed");
  }

  void run(const std::uint8_t* in, std::uint8_t* out) {
    int length = 0;
    // Each call must yield exactly one full block or it throws; there is no final call.
    if (EVP_CipherUpdate(m_ctx.get(), out, &length, in, format::kBlockSize) != 1 ||
        length != static_cast<int>(format::kBlockSize))
      throw std::runtime_error("OpenSSL: AES block failed");
  }

 private:
  bool m_encrypt;
  ossl::CipherPtr m_cipher{EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)};
  ossl::CipherCtxPtr m_ctx{EVP_CIPHER_CTX_new()};
};

// Below this a stream ends before the key thread has earned its start.
constexpr std::uint64_t kKeysAheadFrom = 1 << 20;

void xorBlock(std::uint8_t* target, const std::uint8_t* mask) {
  for (std::size_t i = 0; i < format::kBlockSize; ++i) target[i] ^= mask[i];
}

}  // namespace

struct BlockChainCipher::Impl {
  // fastPath is read once here, so a later forcePortableCrypto does not change an object that
  // already exists.
  Impl(Direction d) : direction(d), aes(d == Direction::Encrypt), fastPath(useFastCrypto()) {}
  Direction direction;
  AesBlock aes;
  Sha256 sha;
  platform::SecureArray<format::kKeySize> key;
  platform::SecureArray<format::kBlockSize> chain;
  // The index of the next block to process, which is also the number hashed into the next key
  // step.
  std::uint64_t counter = 0;
  bool fastPath;

  std::unique_ptr<KeyStream> keysAhead;

  void processFast(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
  // Blocks under the given keys (32 bytes each), one after the other.
  void cryptBlocksFast(const std::uint8_t* keys, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
  // One CBC step under key `k` with the processor's AES instructions; `block` is scratch.
  void cryptBlockFast(const std::uint8_t* k, const std::uint8_t* in, std::uint8_t* out, std::uint8_t* block) {
    if (direction == Direction::Encrypt) {
      for (std::size_t i = 0; i < format::kBlockSize; ++i) block[i] = in[i] ^ chain.bytes[i];
      fast::aes256Encrypt(k, block, out);
      std::copy_n(out, format::kBlockSize, chain.data());
    } else {
      // The ciphertext is saved in block before out is written, because in and out may be the same
      // buffer and the next chain value must be this ciphertext.
      std::copy_n(in, format::kBlockSize, block);
      fast::aes256Decrypt(k, block, out);
      for (std::size_t i = 0; i < format::kBlockSize; ++i) out[i] ^= chain.bytes[i];
      std::copy_n(block, format::kBlockSize, chain.data());
    }
  }
  void processWithKeysAhead(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);

  void advanceKey() {
    std::uint8_t le[4];
    // The counter is 32 bits in the format; a body of 2^32 blocks (64 GiB) wraps it.
    platform::storeLE32(le, static_cast<std::uint32_t>(counter));
    // The key is overwritten in place, so earlier keys are not kept. The first call, at counter 0,
    // turns K0 into K1, which block 0 uses.
    sha.digest({key.span(), le}, key.span());
    aes.setKey(key.data());
    ++counter;
  }
};

BlockChainCipher::BlockChainCipher(Direction direction, std::span<const std::uint8_t, format::kKeySize> firstKey,
                                   std::span<const std::uint8_t, format::kIvSize> iv)
    : m_impl(std::make_unique<Impl>(direction)) {
  std::copy(firstKey.begin(), firstKey.end(), m_impl->key.bytes.begin());
  std::copy(iv.begin(), iv.end(), m_impl->chain.bytes.begin());
}

BlockChainCipher::~BlockChainCipher() = default;

void BlockChainCipher::Impl::processFast(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  // The keys of a group of blocks first, then the cipher over the group.
  constexpr std::size_t kGroup = 64;
  // Holds 64 keys of 32 bytes each (2048 bytes) in wiped memory. For example, 150 blocks run as
  // groups of 64, 64 and 22.
  platform::SecureArray<kGroup * format::kKeySize> keys;
  while (blocks > 0) {
    const std::size_t n = std::min(blocks, kGroup);
    fast::sha256Chain(key.data(), counter, n, keys.data());  // K(i+1) = SHA-256(K(i) || LE32(i))
    counter += n;
    cryptBlocksFast(keys.data(), in, out, n);
    in += n * format::kBlockSize;
    out += n * format::kBlockSize;
    blocks -= n;
  }
}

void BlockChainCipher::Impl::cryptBlocksFast(const std::uint8_t* keys, const std::uint8_t* in, std::uint8_t* out,
                                             std::size_t blocks) {
  if (direction == Direction::Decrypt) {
    // In CBC, decrypting a block needs only its own ciphertext and the one before it, so a whole
    // group goes to one call. Encryption must run block after block because each input depends on
    // the previous output.
    fast::cbcDecryptBlocks(keys, chain.data(), in, out, blocks);
    return;
  }
  std::uint8_t block[format::kBlockSize];
  for (std::size_t b = 0; b < blocks; ++b)
    cryptBlockFast(keys + b * format::kKeySize, in + b * format::kBlockSize, out + b * format::kBlockSize, block);
  platform::secureWipe(block, sizeof block);
}

void BlockChainCipher::computeKeysAhead() {
  Impl& s = *m_impl;
  // The stream starts from the current key and counter, so it can be started between pieces. A
  // second call does nothing, and without fastPath the call changes nothing.
  if (s.fastPath && !s.keysAhead) s.keysAhead = std::make_unique<KeyStream>(s.key.span(), s.counter);
}

void BlockChainCipher::Impl::processWithKeysAhead(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  while (blocks > 0) {
    std::size_t got = 0;
    // take may hand back fewer keys than were asked for. The counter moves by the number received,
    // and the loop asks again for the rest.
    const std::uint8_t* keys = keysAhead->take(blocks, got);
    counter += got;
    cryptBlocksFast(keys, in, out, got);
    in += got * format::kBlockSize;
    out += got * format::kBlockSize;
    blocks -= got;
  }
}

void BlockChainCipher::process(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  Impl& s = *m_impl;
  // Once per run of blocks rather than per block (see FastCrypto.h).
  if (s.fastPath) fast::clearUpperVectorState();
  // Once a KeyStream exists, it takes precedence over the group path.
  if (s.keysAhead) {
    s.processWithKeysAhead(in, out, blocks);
    return;
  }
  if (s.fastPath) {
    s.processFast(in, out, blocks);
    return;
  }
  std::uint8_t block[format::kBlockSize];
  for (std::size_t b = 0; b < blocks; ++b, in += format::kBlockSize, out += format::kBlockSize) {
    // The key is advanced before each block, so block b is processed under K(b+1) and K0 itself is
    // never used on a block.
    s.advanceKey();
    if (s.direction == Direction::Encrypt) {
      std::copy_n(in, format::kBlockSize, block);
      xorBlock(block, s.chain.data());
      s.aes.run(block, out);
      std::copy_n(out, format::kBlockSize, s.chain.data());
    } else {
      std::uint8_t cipherText[format::kBlockSize];
      // The ciphertext is copied before out is written, because in and out may alias and the chain
      // needs the ciphertext.
      std::copy_n(in, format::kBlockSize, cipherText);
      s.aes.run(cipherText, out);
      xorBlock(out, s.chain.data());
      std::copy_n(cipherText, format::kBlockSize, s.chain.data());
    }
  }
  platform::secureWipe(block, sizeof block);
}

bool keysAheadPay(std::uint64_t plainSize) {
  // The core count is read once, on the first call.
  static const bool twoCores = std::thread::hardware_concurrency() >= 2;
  // kKeysAheadFrom is 2^20, so 1,048,576 bytes qualifies on two cores and 1,048,575 bytes does
  // not.
  return twoCores && plainSize >= kKeysAheadFrom;
}

void sealHeaderField(std::span<const std::uint8_t, format::kKeySize> key,
                     std::span<const std::uint8_t, format::kIvSize> iv, std::span<std::uint8_t> data, bool encrypt) {
  AesBlock aes(encrypt);
  aes.setKey(key.data());
  std::uint8_t chain[format::kBlockSize];
  std::copy(iv.begin(), iv.end(), chain);
  // The work is done in place, on whole blocks only. For 40 bytes, the blocks at 0 and 16 are
  // processed and bytes 32 to 39 are left as they are.
  for (std::size_t offset = 0; offset + format::kBlockSize <= data.size(); offset += format::kBlockSize) {
    std::uint8_t* block = data.data() + offset;
    if (encrypt) {
      xorBlock(block, chain);
      aes.run(block, block);
      std::copy_n(block, format::kBlockSize, chain);
    } else {
      std::uint8_t cipherText[format::kBlockSize];
      std::copy_n(block, format::kBlockSize, cipherText);
      aes.run(cipherText, block);
      xorBlock(block, chain);
      std::copy_n(cipherText, format::kBlockSize, chain);
    }
  }
}

}  // namespace mirolvanta
