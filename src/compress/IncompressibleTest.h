#pragma once
// Whether deflate could shrink a piece of data (up to 64 KiB) by more than about half a
// percent. Deflate gains in two ways: Huffman coding gains where the bytes are not
// spread evenly, back-references gain where bytes repeat earlier ones within 32 KiB. A
// piece counts as incompressible only when neither can: its bytes look random and
// almost none of it repeats. Lock stores such pieces instead of deflating them.
//
// Both checks look at a fraction of the bytes, so the test costs little next to the
// cipher on data that does not compress (photos, video, archives).

#include <cstdint>
#include <span>
#include <vector>

namespace mirolvanta {

class IncompressibleTest {
 public:
  [[nodiscard]] bool operator()(std::span<const std::uint8_t> piece);

 private:
  std::size_t repeatedBytes(std::span<const std::uint8_t> piece);

  std::vector<std::uint32_t> m_last;  // position of the last anchor with each hash
};

}  // namespace mirolvanta
