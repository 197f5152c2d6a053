#pragma once
// Which implementation of the per-block crypto runs: the processor's SHA-NI and AES-NI
// instructions when present, else OpenSSL. Both give the same bytes. The portable path
// can be forced: by the environment (MIROLVANTA_PORTABLE_CRYPTO=1) or by tests.

namespace mirolvanta {

[[nodiscard]] bool useFastCrypto();
void forcePortableCrypto(bool force);
// Whether the portable path is forced (then no processor-specific path runs at all).
[[nodiscard]] bool portableCryptoForced();

}  // namespace mirolvanta
