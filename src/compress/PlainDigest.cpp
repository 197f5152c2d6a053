/*
 * Keeps the length and gzip CRC-32 of plain bytes as they pass, forwarding them first to another
 * sink when one is given.
 */
#include "compress/PlainDigest.h"

#include "compress/ChunkDeflate.h"

namespace mirolvanta {

void PlainDigest::add(std::span<const std::uint8_t> bytes) {
  crc = gzipCrc(crc, bytes);
  length += bytes.size();
}

bool DigestSink::write(std::span<const std::uint8_t> bytes) {
  // Bytes the next sink refuses are left out of the digest, and its failure, when it reports one,
  // becomes this sink's.
  if (m_next && !m_next->write(bytes)) return m_next->failure() ? fail(*m_next->failure()) : false;
  m_digest.add(bytes);
  return true;
}

}  // namespace mirolvanta
