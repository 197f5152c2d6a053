// Locking and unlocking one file: compress -> encrypt into a temporary file, and
// decrypt -> inflate into a temporary file, each moved into place when complete.

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "crypto/BlockChainCipher.h"
#include "compress/ByteSink.h"
#include "compress/GzipStream.h"
#include "compress/ParallelGzipDeflater.h"
#include "lockedfile/HeaderSeal.h"
#include "lockedfile/LockedFileProbe.h"
#include "format/LockedFileFormat.h"
#include "lockedfile/LockedFileReader.h"
#include "lockedfile/LockedFileWriter.h"
#include "lockedfile/ReadPipeline.h"
#include "fileops/DurableBatch.h"
#include "fileops/FileNames.h"
#include "fileops/KeysAhead.h"
#include "fileops/FileOperations.h"
#include "fileops/TempOutput.h"
#include "platform/FileMode.h"
#include "platform/FsCalls.h"
#include "platform/OpenFile.h"
#include "platform/SecureBuffer.h"
#include "platform/WriteBehind.h"

namespace mirolvanta {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::uint64_t kParallelThreshold = 2 * ParallelGzipDeflater::kChunkSize;
constexpr std::uint64_t kPipelineThreshold = 1 << 20;

class WriterSink : public ByteSink {
 public:
  explicit WriterSink(LockedFileWriter& writer) : m_writer(writer) {}
  bool write(std::span<const std::uint8_t> bytes) override { return m_writer.write(bytes); }

 private:
  LockedFileWriter& m_writer;
};

// Creates the temporary output only when the first plain byte arrives, that is after
// the decrypted stream has shown the gzip magic: a wrong password creates nothing.
class LazyTempSink : public ByteSink {
 public:
  LazyTempSink(const std::filesystem::path& item, const platform::RandomSource& random)
      : m_item(item), m_random(random) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    if (!open()) return false;
    if (platform::writeFully(m_output->fd(), bytes)) {
      m_writeBehind->wrote(bytes.size());
      return true;
    }
    m_errno = errno;
    return false;
  }
  bool open() {
    if (m_output) return true;
    m_output = TempOutput::create(m_item, m_random);
    if (!m_output) m_errno = errno;
    else m_writeBehind.emplace(m_output->fd());
    return m_output.has_value();
  }
  std::optional<TempOutput>& output() { return m_output; }
  [[nodiscard]] int lastErrno() const { return m_errno; }

 private:
  std::filesystem::path m_item;
  const platform::RandomSource& m_random;
  std::optional<TempOutput> m_output;
  std::optional<platform::WriteBehind> m_writeBehind;
  int m_errno = 0;
};

struct Decoded {
  bool ok = false;
  FailureKind kind = FailureKind::DamagedLockedFile;
  int error = 0;            // errno for I/O failures of the locked file
  std::uint32_t mtime = 0;  // the plain file's time from the gzip header; 0: none
};

// Streams a locked file's plain content into `sink`, checking everything it can: the
// body must be complete, the decrypted stream must be gzip, and inflating must end
// cleanly with matching CRC-32 and length. Large files are read on two cores
// (ReadPipeline.h); memory stays a few buffers.
Decoded decodeLockedFile(int fd, const LockedFileHeader& header, std::string_view password, ByteSink& sink,
                         OperationContext* context, const std::filesystem::path& path) {
  // The content key may have been derived ahead with those of other files.
  platform::SecureArray<format::kKeySize> keyAhead;
  std::optional<LockedFileReader> readerSlot;
  if (context && context->keysAhead &&
      context->keysAhead->takeContentKey(password, header.sealeddigest, keyAhead.span()))
    readerSlot.emplace(fd, keyAhead.span(), header);
  else readerSlot.emplace(fd, password, header);
  LockedFileReader& reader = *readerSlot;
  GzipInflater inflater(sink);
  // Progress counts the locked file's bytes read, as a job's byte count does.
  struct stat status = {};
  const std::uint64_t fileBytes = ::fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  std::uint64_t done = format::kHeaderSize;
  bool cancelled = false;
  const auto consume = [&](std::span<const std::uint8_t> bytes) {
    if (context && context->cancelled()) {
      cancelled = true;
      return false;
    }
    done += bytes.size();
    if (!inflater.write(bytes)) return false;
    if (context) context->progress(path, std::min(done, fileBytes), fileBytes);
    return true;
  };

  if (header.plainsize < kPipelineThreshold) {
    platform::SecretBytes buffer(kChunkSize);
    for (;;) {
      const ssize_t got = reader.read(buffer);
      if (got <= 0 || !consume(std::span(buffer.data(), static_cast<std::size_t>(got)))) break;
    }
  } else {
    // Barely compressed: the inflater gives out little more than it takes in.
    const auto barelyCompressed = [&]() {
      const std::uint64_t taken = done - format::kHeaderSize;
      return inflater.plainBytes() < taken + taken / 4;
    };
    readPipelined(reader, {consume, barelyCompressed});
  }
  if (cancelled) return {false, FailureKind::Cancelled, 0};
  if (reader.status() == LockedFileReader::Status::ReadError) return {false, FailureKind::IoError, reader.lastErrno()};
  if (inflater.status() == GzipInflater::Status::SinkFailed) return {false, FailureKind::IoError, -1};
  Decoded result;
  if (!reader.complete() || !inflater.finish()) return result;
  result.ok = true;
  result.mtime = inflater.modificationTime();
  return result;
}

// Reads the header through the open descriptor and applies the shape test; a failing
// medium (ReadError, errno set) is told apart from a file that is not a locked file.
enum class HeaderLoad { Ok, NotLocked, ReadError };
HeaderLoad loadHeaderOf(int fd, const struct stat& st, LockedFileHeader& header) {
  if (!format::hasLockedFileShape(static_cast<std::uint64_t>(st.st_size))) return HeaderLoad::NotLocked;
  LockedFileHeader::Bytes bytes{};
  const ssize_t got = platform::preadFully(fd, bytes, 0);
  if (got < 0) return HeaderLoad::ReadError;
  if (got != static_cast<ssize_t>(bytes.size())) return HeaderLoad::NotLocked;
  header = LockedFileHeader::parse(bytes);
  return header.hasKnownMagicAndVersion() ? HeaderLoad::Ok : HeaderLoad::NotLocked;
}

// After a failed unlock: was it the password or the file?
FailureKind causeOfFailure(const LockedFileHeader& header, std::string_view password) {
  return checkHeader(password, header) ? FailureKind::DamagedLockedFile : FailureKind::WrongPassword;
}

// After a failure under `password`: the first of the context's other passwords whose
// seal the header accepts, when `password` is not it.
const platform::SecretString* otherPasswordOpening(const LockedFileHeader& header, std::string_view password,
                                                   const OperationContext& context) {
  if (context.otherPasswords.empty() || checkHeader(password, header)) return nullptr;
  for (const auto& other : context.otherPasswords)
    if (other != password && checkHeader(other, header)) return &other;
  return nullptr;
}

// Gives the unlocked output the time the plain file had when it was locked, before the
// output takes its name: a crash never leaves the file under its name with another time.
// Where the file system lets only another owner set times (a shared stick mounted with
// umask=000), the content matters more: the file keeps the time of now, as one locked
// without a time does.
bool restoreTime(int fd, std::uint32_t mtime) {
  if (mtime == 0) return true;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<std::time_t>(mtime), 0}};
  return platform::setTimes(fd, times) == 0 || errno == EPERM;
}

std::string nameExistsMessage(const std::filesystem::path& path) {
  return path.filename().string() + " already exists";
}

// Opens a regular file and reads its attributes; nothing (the reason recorded) on failure.
platform::UniqueFd openItem(const std::filesystem::path& path, struct stat& st, OperationContext& context) {
  platform::UniqueFd fd = platform::openRegularForReading(path);
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    context.failErrno(path, errno);
    return {};
  }
  return fd;
}

// The output name is taken. When it holds exactly what this item would write (an
// interrupted run's output), removing `input` finishes the job; otherwise the item
// fails because the name exists. Returns whether the job is done.
bool finishInterrupted(const std::filesystem::path& locked, std::string_view password,
                       const std::filesystem::path& plain, const std::filesystem::path& input,
                       const std::filesystem::path& taken, OperationContext& context) {
  struct stat st = {};
  if (::lstat(taken.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A fifo, device, socket, link or folder: never opened, never replaced.
    context.fail(input, FailureKind::NameExists, nameExistsMessage(taken) + " and is not a regular file");
    return false;
  }
  if (lockedFileHolds(locked, password, plain) && platform::unlinkName(input) == 0) return true;
  context.fail(input, FailureKind::NameExists, nameExistsMessage(taken));
  return false;
}

}  // namespace

bool lockedFileHolds(const std::filesystem::path& locked, std::string_view password,
                     const std::filesystem::path& plain) {
  platform::UniqueFd lockedFd = platform::openRegularForReading(locked);
  platform::UniqueFd plainFd = platform::openRegularForReading(plain);
  LockedFileHeader header;
  struct stat st = {};
  if (!lockedFd || !plainFd || ::fstat(lockedFd.get(), &st) != 0 ||
      loadHeaderOf(lockedFd.get(), st, header) != HeaderLoad::Ok || !checkHeader(password, header))
    return false;
  CompareSink compare(plainFd.get());
  return decodeLockedFile(lockedFd.get(), header, password, compare, nullptr, locked).ok && compare.matchesWhole();
}

bool lockFile(const std::filesystem::path& plain, std::string_view password, OperationContext& context) {
  struct stat st = {};
  platform::UniqueFd in = openItem(plain, st, context);
  if (!in) return false;
  const std::filesystem::path locked = lockedPathFor(plain);
  if (!nameFits(locked)) {
    context.fail(plain, FailureKind::NameTooLong,
                 "the locked file's name (the name + \".mirolvanta\") would be longer than the " +
                     std::to_string(longestNameIn(locked.parent_path())) + " bytes the file system allows");
    return false;
  }
  if (platform::nameExists(locked)) return finishInterrupted(locked, password, plain, plain, locked, context);

  auto output = TempOutput::create(plain, context.random);
  if (!output) {
    context.failErrno(plain, errno, "cannot create the locked file");
    return false;
  }
  LockedFileWriter writer(output->fd());
  const std::optional<PreparedHeader> prepared =
      context.keysAhead ? context.keysAhead->takeHeader(password) : std::nullopt;
  switch (prepared ? writer.begin(*prepared) : writer.begin(password, 0, context.random)) {
    case LockedFileWriter::Status::Ok: break;
    case LockedFileWriter::Status::InvalidPassword:
      context.fail(plain, FailureKind::WrongPassword, "the password is not valid UTF-8");
      return false;
    default:
      context.failErrno(plain, writer.lastErrno() ? writer.lastErrno() : EIO, "cannot write the locked file");
      return false;
  }
  WriterSink sink(writer);
  const auto total = static_cast<std::uint64_t>(st.st_size);
  if (keysAheadPay(total)) writer.computeKeysAhead();
  // Large files are compressed on every core; small ones are not worth the threads.
  const unsigned cores = std::thread::hardware_concurrency();
  std::optional<ParallelGzipDeflater> parallel;
  std::optional<GzipDeflater> single;
  const std::uint32_t mtime = gzipTimeField(st.st_mtime);
  if (cores > 1 && total >= kParallelThreshold) parallel.emplace(sink, cores, mtime);
  else single.emplace(sink, mtime);
  const auto compress = [&](std::span<const std::uint8_t> bytes) {
    return parallel ? parallel->write(bytes) : single->write(bytes);
  };
  platform::SecretBytes buffer(kChunkSize);
  std::uint64_t done = 0;
  for (;;) {
    if (context.cancelled()) {
      context.fail(plain, FailureKind::Cancelled);
      return false;
    }
    const ssize_t got = platform::readFully(in.get(), buffer);
    if (got < 0) {
      context.failErrno(plain, errno, "cannot read the file");
      return false;
    }
    if (got > 0 && !compress(std::span(buffer.data(), static_cast<std::size_t>(got)))) {
      context.failErrno(plain, writer.lastErrno(), "cannot write the locked file");
      return false;
    }
    done += static_cast<std::uint64_t>(got);
    context.progress(plain, done, total);
    if (static_cast<std::size_t>(got) < buffer.size()) break;
  }
  if (!(parallel ? parallel->finish() : single->finish()) || !writer.finish()) {
    context.failErrno(plain, writer.lastErrno(), "cannot write the locked file");
    return false;
  }
  const mode_t mode = platform::readOnlyMode(st.st_mode & 0777);
  if (DurableBatch* batch = DurableBatch::current()) {
    // Made durable with the other outputs of the batch; the plain file goes after that.
    if (!output->setMode(mode)) {
      context.failErrno(plain, errno, "cannot write the locked file");
      return false;
    }
    batch->add({std::move(*output), locked, plain, plain, "cannot write the locked file",
                "locked, but the plain file could not be removed"});
    return true;
  }
  if (!output->commit(locked, mode)) {
    if (errno == EEXIST) context.fail(plain, FailureKind::NameExists, nameExistsMessage(locked));
    else context.failErrno(plain, errno, "cannot write the locked file");
    return false;
  }
  // The locked file is durable; only now does the plain file go. A plain file that
  // stays would be left unprotected (and packed as it is with its folder), so failing
  // to remove it fails the item.
  if (platform::unlinkName(plain) != 0) {
    context.failErrno(plain, errno, "locked, but the plain file could not be removed");
    return false;
  }
  return true;
}

bool unlockFile(const std::filesystem::path& locked, std::string_view password, OperationContext& context) {
  struct stat st = {};
  platform::UniqueFd in = openItem(locked, st, context);
  if (!in) return false;
  LockedFileHeader header;
  switch (loadHeaderOf(in.get(), st, header)) {
    case HeaderLoad::Ok: break;
    case HeaderLoad::ReadError: context.failErrno(locked, errno, "cannot read the file"); return false;
    case HeaderLoad::NotLocked:
      context.fail(locked, FailureKind::DamagedLockedFile, "not a locked file, or a damaged one");
      return false;
  }
  const std::filesystem::path plain = plainPathFor(locked);
  if (platform::nameExists(plain)) return finishInterrupted(locked, password, plain, locked, plain, context);

  LazyTempSink sink(plain, context.random);
  const Decoded decoded = decodeLockedFile(in.get(), header, password, sink, &context, locked);
  if (!decoded.ok) {
    if (decoded.kind == FailureKind::Cancelled) context.fail(locked, FailureKind::Cancelled);
    else if (decoded.kind == FailureKind::IoError && decoded.error == -1)
      context.failErrno(locked, sink.lastErrno(), "cannot write " + plain.filename().string());
    else if (decoded.kind == FailureKind::IoError) context.failErrno(locked, decoded.error, "cannot read the file");
    else if (const platform::SecretString* other = otherPasswordOpening(header, password, context))
      return unlockFile(locked, *other, context);  // it opens under that one: no second detour
    else context.fail(locked, causeOfFailure(header, password));
    return false;
  }
  if (!sink.open()) {  // an empty file produces no byte, and so no output yet
    context.failErrno(locked, sink.lastErrno(), "cannot write " + plain.filename().string());
    return false;
  }
  if (!restoreTime(sink.output()->fd(), decoded.mtime)) {
    context.failErrno(locked, errno, "cannot set the time of " + plain.filename().string());
    return false;
  }
  const mode_t mode = platform::archiveOnlyMode(st.st_mode & 0777);
  if (DurableBatch* batch = DurableBatch::current()) {
    if (!sink.output()->setMode(mode)) {
      context.failErrno(locked, errno, "cannot write " + plain.filename().string());
      return false;
    }
    batch->add({std::move(*sink.output()), plain, locked, locked, "cannot write " + plain.filename().string(),
                "unlocked, but the locked file could not be removed"});
    return true;
  }
  if (!sink.output()->commit(plain, mode)) {
    if (errno == EEXIST) context.fail(locked, FailureKind::NameExists, nameExistsMessage(plain));
    else context.failErrno(locked, errno, "cannot write " + plain.filename().string());
    return false;
  }
  if (platform::unlinkName(locked) != 0) {
    context.failErrno(locked, errno, "unlocked, but the locked file could not be removed");
    return false;
  }
  return true;
}

}  // namespace mirolvanta
