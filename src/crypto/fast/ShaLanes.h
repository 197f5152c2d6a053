#pragma once
// The rounds of the key derivation, H = SHA-256(H || LE32(i)), run on several
// independent chains at once, one chain per 32-bit lane of a vector register. Each round
// is one SHA-256 compression of a single padded block; the chains never leave the
// registers between rounds, because a round's digest words are the next round's first
// eight message words.
//
// Included only by the files compiled for the vector instructions of `V` (ShaLanes*.cpp),
// where V supplies the lane operations. Nothing here is called without a processor check.

#include <cstdint>

#include "crypto/fast/Sha256Constants.h"

namespace mirolvanta::fast::lanes {

// `words[j][lane]` is word j (big-endian, as SHA-256 reads it) of the lane's running
// hash; on return it holds the hash after `rounds` rounds numbered from `first`.
template <class V>
void chainRounds(std::uint32_t (&words)[8][V::kLanes], std::uint32_t first, std::uint32_t rounds) {
  using R = typename V::Reg;
  R state[8];
  for (int j = 0; j < 8; ++j) state[j] = V::load(words[j]);
  const R padding = V::set1(0x80000000u);
  const R length = V::set1(36 * 8);  // the message is the 32-byte hash and a 4-byte counter
  const R zero = V::set1(0);
  for (std::uint32_t round = first; round < first + rounds; ++round) {
    R w[16] = {state[0], state[1], state[2],
               state[3], state[4], state[5],
               state[6], state[7], V::set1(__builtin_bswap32(round)),
               padding,  zero,     zero,
               zero,     zero,     zero,
               length};
    R a = V::set1(kInitialState[0]), b = V::set1(kInitialState[1]), c = V::set1(kInitialState[2]);
    R d = V::set1(kInitialState[3]), e = V::set1(kInitialState[4]), f = V::set1(kInitialState[5]);
    R g = V::set1(kInitialState[6]), h = V::set1(kInitialState[7]);
#pragma GCC unroll 64
    for (int t = 0; t < 64; ++t) {
      if (t >= 16) {
        const R w15 = w[(t - 15) & 15], w2 = w[(t - 2) & 15];
        const R s0 = V::xor3(V::template ror<7>(w15), V::template ror<18>(w15), V::template shr<3>(w15));
        const R s1 = V::xor3(V::template ror<17>(w2), V::template ror<19>(w2), V::template shr<10>(w2));
        w[t & 15] = V::add(V::add(w[t & 15], s0), V::add(w[(t - 7) & 15], s1));
      }
      const R bigSigma1 = V::xor3(V::template ror<6>(e), V::template ror<11>(e), V::template ror<25>(e));
      const R t1 =
          V::add(V::add(h, bigSigma1), V::add(V::choose(e, f, g), V::add(V::set1(kRoundConstants[t]), w[t & 15])));
      const R bigSigma0 = V::xor3(V::template ror<2>(a), V::template ror<13>(a), V::template ror<22>(a));
      const R t2 = V::add(bigSigma0, V::majority(a, b, c));
      h = g;
      g = f;
      f = e;
      e = V::add(d, t1);
      d = c;
      c = b;
      b = a;
      a = V::add(t1, t2);
    }
    const R next[8] = {a, b, c, d, e, f, g, h};
    for (int j = 0; j < 8; ++j) state[j] = V::add(next[j], V::set1(kInitialState[j]));
  }
  for (int j = 0; j < 8; ++j) V::store(words[j], state[j]);
}

}  // namespace mirolvanta::fast::lanes
