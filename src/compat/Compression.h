#pragma once
// The compression stage: a file becomes a standard gzip file (one member, zlib's
// default level and strategy, no name and no time in the header, so the same input
// always gives the same bytes) and back.
//
// decompressfile accepts any gzip file, including members written by other tools and
// several members in a row. It reports false for input that does not begin with the
// gzip magic, for corrupt deflate data, a CRC or length mismatch, a stream that ends
// early, and any read or write error. Neither operation removes a partial destination.
// decompressfile creates its destination owner-only (0600), replacing a file of that
// name; callers give the result its final permission bits.

#include <filesystem>

#include "compress/GzipStream.h"

namespace mirolvanta {

[[nodiscard]] bool compressfile(const std::filesystem::path& source, const std::filesystem::path& destination);
[[nodiscard]] bool decompressfile(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace mirolvanta
