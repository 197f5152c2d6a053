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
#include "lockedfile/LockedFileWriter.h"
#include "fileops/DurableBatch.h"
#include "fileops/FileNames.h"
#include "fileops/InputRemoval.h"
#include "fileops/KeysAhead.h"
#include "fileops/LockedFileDecode.h"
#include "fileops/ReadBack.h"
#include "fileops/FileOperations.h"
#include "fileops/TempOutput.h"
#include "platform/FileMode.h"
#include "platform/FsCalls.h"
#include "platform/FileSystemType.h"
#include "platform/OpenFile.h"
#include "platform/SecureBuffer.h"
#include "platform/WriteBehind.h"

namespace mirolvanta {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::uint64_t kParallelThreshold = 2 * ParallelGzipDeflater::kChunkSize;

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
  LazyTempSink(const std::filesystem::path& item, const struct stat& ownerOf, const platform::RandomSource& random)
      : m_item(item), m_ownerOf(ownerOf), m_random(random) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    if (!open()) return false;
    if (!platform::writeFully(m_output->fd(), bytes)) return fail(failureFromErrno());
    m_writeBehind->wrote(bytes.size());
    return true;
  }
  bool open() {
    if (m_output) return true;
    Result<TempOutput> created = TempOutput::create(m_item, m_random, &m_ownerOf);
    if (!created) return fail(created.takeFailure());
    m_output.emplace(std::move(*created));
    m_writeBehind.emplace(m_output->fd());
    return true;
  }
  std::optional<TempOutput>& output() { return m_output; }

 private:
  std::filesystem::path m_item;
  struct stat m_ownerOf;
  const platform::RandomSource& m_random;
  std::optional<TempOutput> m_output;
  std::optional<platform::WriteBehind> m_writeBehind;
};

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
// On FUSE the written data may still reach the file system after the time is set (the
// kernel's write-back cache), and the write dates the file anew: the data goes first.
// The access time is given as it stands rather than left out: some FUSE file systems
// (exFAT, bindfs) drop the whole change when one of the two times is left out.
bool restoreTime(int fd, const std::optional<FileTime>& time) {
  if (!time) return true;
  if (platform::fstype::of(fd) == platform::fstype::kFuse && !platform::syncToDevice(fd)) return false;
  struct stat now = {};
  if (::fstat(fd, &now) != 0) return false;
  const struct timespec times[2] = {now.st_atim,
                                    {static_cast<std::time_t>(time->seconds), static_cast<long>(time->nanoseconds)}};
  return platform::setTimes(fd, times) == 0 || errno == EPERM;
}

// Opens a regular file and reads its attributes.
Result<platform::UniqueFd> openItem(const std::filesystem::path& path, struct stat& st) {
  platform::UniqueFd fd = platform::openRegularForReading(path);
  if (!fd || platform::currentStat(fd.get(), st) != 0) return failureFromErrno(path);
  return fd;
}

Failure nameExists(const std::filesystem::path& item, const std::filesystem::path& taken, std::string more = {}) {
  Failure failure = Failure::of(FailureKind::NameExists, item);
  failure.message = taken.filename().string() + " already exists" + more;
  return failure;
}

// The output name is taken. When it holds exactly what this item would write (an
// interrupted run's output), removing `input` finishes the job; otherwise the item
// fails because the name exists.
Status finishInterrupted(const std::filesystem::path& locked, std::string_view password,
                         const std::filesystem::path& plain, const std::filesystem::path& input,
                         const std::filesystem::path& taken) {
  struct stat st = {};
  if (::lstat(taken.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return nameExists(input, taken, " and is not a regular file");  // never opened, never replaced
  if (lockedFileHolds(locked, password, plain) && platform::unlinkName(input) == 0) return {};
  return nameExists(input, taken);
}

// Gives a complete output its name, once it has read back (ReadBack.h): with the other outputs of the batch when there is
// one (the input goes once they are durable), else on its own, and then the input goes.
// An input that stays would be left as it was (a plain file unprotected, and packed as
// it is with its folder), so failing to remove it fails the item.
Status placeOutput(TempOutput& output, const std::filesystem::path& target, mode_t mode,
                   const std::filesystem::path& input, const std::string& writeFailure,
                   const std::string& removeFailure, ReadBack readBack, const InputCheck& inputCheck) {
  if (DurableBatch* batch = DurableBatch::current()) {
    if (Status set = output.setMode(mode); !set) return set.failure().at(input).whileDoing(writeFailure);
    batch->add({std::move(output), target, input, input, writeFailure, removeFailure, std::move(readBack), inputCheck});
    return {};
  }
  if (Status committed = output.commit(target, mode, readBack); !committed) {
    if (committed.failure().kind == FailureKind::ReadBackMismatch) return committed;
    if (committed.failure().error == EEXIST) return nameExists(input, target);
    return committed.failure().at(input).whileDoing(writeFailure);
  }
  return removeInputIfUnchanged(input, inputCheck, removeFailure);
}

}  // namespace

bool lockedFileHolds(const std::filesystem::path& locked, std::string_view password,
                     const std::filesystem::path& plain) {
  platform::UniqueFd lockedFd = platform::openRegularForReading(locked);
  platform::UniqueFd plainFd = platform::openRegularForReading(plain);
  struct stat st = {};
  if (!lockedFd || !plainFd || ::fstat(lockedFd.get(), &st) != 0) return false;
  const Result<LockedFileHeader> header = loadHeaderOf(lockedFd.get(), st, locked);
  if (!header || !checkHeader(password, *header)) return false;
  CompareSink compare(plainFd.get());
  const LockedSource source{lockedFd.get(), 0, static_cast<std::uint64_t>(st.st_size)};
  return decodeLockedFile(source, *header, password, compare, nullptr, locked).ok() && compare.matchesWhole();
}

Status lockFile(const std::filesystem::path& plain, std::string_view password, OperationContext& context) {
  struct stat st = {};
  Result<platform::UniqueFd> in = openItem(plain, st);
  if (!in) return in.takeFailure();
  // Locked under one name, the content would stay in the clear under the others.
  if (st.st_nlink > 1 && !context.allowOtherNames) return Failure::of(FailureKind::OtherNames, plain);
  const std::filesystem::path locked = lockedPathFor(plain);
  if (!nameFits(locked)) {
    Failure tooLong = Failure::of(FailureKind::NameTooLong, plain);
    tooLong.message = "the locked file's name (the name + \".mirolvanta\") would be longer than the " +
                      std::to_string(longestNameIn(locked.parent_path())) + " bytes the file system allows";
    return tooLong;
  }
  if (nameTaken(locked)) return finishInterrupted(locked, password, plain, plain, locked);

  const std::string writeFailure = "cannot write the locked file";
  Result<TempOutput> output = TempOutput::create(plain, context.random, &st);
  if (!output) return output.failure().at(plain).whileDoing("cannot create the locked file");
  LockedFileWriter writer(output->fd());
  const std::optional<PreparedHeader> prepared =
      context.keysAhead ? context.keysAhead->takeHeader(password) : std::nullopt;
  if (Status begun = prepared ? writer.begin(*prepared) : writer.begin(password, 0, context.random); !begun)
    return begun.failure().at(plain);
  WriterSink sink(writer);
  const auto total = static_cast<std::uint64_t>(st.st_size);
  if (keysAheadPay(total)) writer.computeKeysAhead();
  // Large files are compressed on every core; small ones are not worth the threads.
  const unsigned cores = std::thread::hardware_concurrency();
  std::optional<ParallelGzipDeflater> parallel;
  std::optional<GzipDeflater> single;
  const FileTime mtime{st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  if (cores > 1 && total >= kParallelThreshold) parallel.emplace(sink, cores, mtime);
  else single.emplace(sink, mtime);
  const auto compress = [&](std::span<const std::uint8_t> bytes) {
    return parallel ? parallel->write(bytes) : single->write(bytes);
  };
  const auto writeFailed = [&] {
    return writer.failed() ? writer.failure().at(plain) : Failure::fromErrno(EIO, plain, writeFailure);
  };
  platform::SecretBytes buffer(kChunkSize);
  std::uint64_t done = 0;
  auto expected = std::make_shared<std::vector<ExpectedLocked>>(1);
  PlainDigest& read = expected->front().plain;
  for (;;) {
    if (context.cancelled()) return Failure::of(FailureKind::Cancelled, plain);
    const ssize_t got = platform::readFully(in->get(), buffer);
    if (got < 0) return failureFromErrno(plain, "cannot read the file");
    read.add(std::span(buffer.data(), static_cast<std::size_t>(got)));
    if (got > 0 && !compress(std::span(buffer.data(), static_cast<std::size_t>(got)))) return writeFailed();
    done += static_cast<std::uint64_t>(got);
    context.progress(plain, done, total);
    if (static_cast<std::size_t>(got) < buffer.size()) break;
  }
  if (!(parallel ? parallel->finish() : single->finish()) || !writer.finish()) return writeFailed();
  expected->front().header = writer.header().serialize();
  std::copy_n(writer.contentKey().data(), format::kKeySize, expected->front().contentKey.data());
  ReadBack readBack = lockedReadBack(format::lockedFileSize(writer.plainBytes()), std::move(expected), plain,
                                     "the locked copy did not read back correctly; the original is kept");
  const InputCheck unchanged{InputIdentity::of(st), "changed while it was being locked; both kept"};
  return placeOutput(*output, locked, platform::readOnlyMode(st.st_mode & 0777), plain, writeFailure,
                     "locked, but the plain file could not be removed", std::move(readBack), unchanged);
}

Status unlockFile(const std::filesystem::path& locked, std::string_view password, OperationContext& context) {
  struct stat st = {};
  Result<platform::UniqueFd> in = openItem(locked, st);
  if (!in) return in.takeFailure();
  Result<LockedFileHeader> loaded = loadHeaderOf(in->get(), st, locked);
  if (!loaded) return loaded.takeFailure();
  const LockedFileHeader& header = *loaded;
  const std::filesystem::path plain = plainPathFor(locked);
  if (nameTaken(plain)) return finishInterrupted(locked, password, plain, locked, plain);

  const std::string writeFailure = "cannot write " + plain.filename().string();
  LazyTempSink output(plain, st, context.random);
  DigestSink sink(&output);
  const LockedSource source{in->get(), 0, static_cast<std::uint64_t>(st.st_size)};
  const Result<std::optional<FileTime>> decoded = decodeLockedFile(source, header, password, sink, &context, locked);
  if (!decoded) {
    if (sink.failure()) return sink.failure()->at(locked).whileDoing(writeFailure);
    if (decoded.failure().kind != FailureKind::DamagedLockedFile) return decoded.failure();
    if (const platform::SecretString* other = otherPasswordOpening(header, password, context))
      return unlockFile(locked, *other, context);  // it opens under that one: no second detour
    return Failure::of(causeOfFailure(header, password), locked);
  }
  if (!output.open())  // an empty file produces no byte, and so no output yet
    return output.failure()->at(locked).whileDoing(writeFailure);
  if (!restoreTime(output.output()->fd(), decoded.value()))
    return failureFromErrno(locked, "cannot set the time of " + plain.filename().string());
  ReadBack readBack = plainReadBack(sink.digest(), locked,
                                    "the unlocked copy did not read back correctly; the locked file is kept");
  const InputCheck unchanged{InputIdentity::of(st), "changed while it was being unlocked; both kept"};
  return placeOutput(*output.output(), plain, platform::archiveOnlyMode(st.st_mode & 0777), locked, writeFailure,
                     "unlocked, but the locked file could not be removed", std::move(readBack), unchanged);
}

}  // namespace mirolvanta
