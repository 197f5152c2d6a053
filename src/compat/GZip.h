#pragma once
// A small stream class pair over zlib's gzip file functions. CZipper is the abstract
// base; CGZip writes (mode 1) or reads (mode 2) one gzip file. The virtual operations
// keep their historical order: destructor, SetMode, Close, IsOpen, Write, WriteText,
// Read, ReadAll, ApplyParams.
//
// Ownership: a CGZip owns its gzip handle and closes it in its destructor.
// Not thread-safe: one object per thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace mirolvanta::zlib {

enum GZipMode : int { kModeClosed = 0, kModeWrite = 1, kModeRead = 2 };

class CZipper {
 public:
  virtual ~CZipper();
  virtual bool SetMode(int mode);
  virtual bool Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual bool Write(const void* bytes, std::size_t count) = 0;
  virtual bool WriteText(std::string_view text) = 0;
  virtual int Read(void* buffer, unsigned capacity) = 0;
  virtual bool ReadAll(std::vector<std::uint8_t>& out) = 0;
  virtual bool ApplyParams() = 0;

  [[nodiscard]] int Mode() const { return m_intMode; }

 protected:
  int m_intMode = kModeClosed;
};

class CGZip : public CZipper {
 public:
  CGZip() = default;
  ~CGZip() override;
  CGZip(const CGZip&) = delete;
  CGZip& operator=(const CGZip&) = delete;

  // Mode 1: create (or replace) the file and write with the current level and
  // strategy. Mode 2: read an existing file that grants write permission; its length
  // becomes the compressed length. Fails at once when already open.
  bool Open(const std::filesystem::path& path, int mode);
  // True when not open; otherwise whether the library reached the end of the input.
  [[nodiscard]] bool AtEnd() const;

  bool Close() override;
  bool IsOpen() const override;
  bool Write(const void* bytes, std::size_t count) override;
  bool WriteText(std::string_view text) override;
  // Bytes delivered, 0 at the end, negative on a decoding or read error. A truncated
  // stream delivers what it can and then reports its error through LastError().
  int Read(void* buffer, unsigned capacity) override;
  // Reads the rest of the stream; true when at least one byte came.
  bool ReadAll(std::vector<std::uint8_t>& out) override;
  bool ApplyParams() override;

  // zlib's error state of the open file: Z_OK, or Z_DATA_ERROR (corrupt data or CRC
  // mismatch), Z_BUF_ERROR (input ended inside the stream), Z_ERRNO and so on.
  [[nodiscard]] int LastError() const;

  int m_intLevel = Z_DEFAULT_COMPRESSION;
  int m_intStrategy = Z_DEFAULT_STRATEGY;
  std::int64_t m_intCompressedLength = 0;

 private:
  struct GzClose {
    void operator()(gzFile file) const noexcept { gzclose(file); }
  };
  std::unique_ptr<gzFile_s, GzClose> m_file;
};

}  // namespace mirolvanta::zlib
