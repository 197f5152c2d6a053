// The locked-file reader: the shape test, the header load and its seal check, then the
// body through the cipher reader under a fixed password and on into the inflater, as an
// unlock reads it.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "FuzzSandbox.h"
#include "compress/ByteSink.h"
#include "compress/GzipStream.h"
#include "compat/LockedFileCodec.h"
#include "lockedfile/LockedFileReader.h"
#include "platform/OpenFile.h"

namespace {

constexpr std::string_view kPassword = "fuzz-password";

void readBody(int fd, const mirolvanta::LockedFileHeader& header) {
  mirolvanta::LockedFileReader reader(fd, kPassword, header);
  mirolvanta::NullSink sink;
  mirolvanta::GzipInflater inflater(sink);
  std::array<std::uint8_t, 4096> buffer{};
  for (;;) {
    const ssize_t got = reader.read(buffer);
    if (got <= 0) break;
    if (static_cast<std::size_t>(got) > buffer.size()) std::abort();
    if (!inflater.write(std::span(buffer).first(static_cast<std::size_t>(got)))) return;
  }
  if (reader.complete()) (void)inflater.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = mirolvanta::fuzz::Sandbox::root() / "input.mirolvanta";
  mirolvanta::fuzz::Sandbox::writeFile(path, std::span(data, size));

  const bool shaped = mirolvanta::islockedfile(path);
  const auto verdict = mirolvanta::checkLockedFile(path, kPassword);
  // A file that fails the shape test can never be judged to open.
  if (!shaped && verdict == mirolvanta::PasswordVerdict::Opens) std::abort();

  mirolvanta::platform::UniqueFd fd = mirolvanta::platform::openRegularForReading(path);
  mirolvanta::LockedFileHeader header;
  if (fd && mirolvanta::loadheader(fd.get(), path, &header, nullptr) && shaped) readBody(fd.get(), header);
  return 0;
}
