/*
 * Re-keys locked files and containers in place. rekeyPath either walks a folder or takes one item;
 * rekeyItem checks that item and hands its open descriptor to a Rekeying object. Rekeying's file
 * or container method streams the old bytes through a LockedFileRekeyer into a TempOutput created
 * beside the original. Each verdict is tallied. Only when something was re-keyed is the twin read
 * back against the expected headers, keys and plain digests and then swapped in by
 * replaceWithTwin. RekeyJob runs rekeyPath over a batch and must stop and wait for its worker
 * before its passwords go.
 */
#include "fileops/Rekeying.h"

#include <cerrno>
#include <sys/stat.h>

#include "crypto/BlockChainCipher.h"
#include "lockedfile/HeaderSeal.h"
#include "lockedfile/LockedFileProbe.h"
#include "lockedfile/LockedFileRekeyer.h"
#include "fileops/InputRemoval.h"
#include "fileops/ReadBack.h"
#include "fileops/ContainerScan.h"
#include "fileops/FileNames.h"
#include "fileops/FolderContainer.h"
#include "fileops/FolderWalk.h"
#include "fileops/TempOutput.h"
#include "platform/FsCalls.h"
#include "platform/OpenFile.h"
#include "platform/SecureBuffer.h"

#include <algorithm>
#include <thread>

namespace mirolvanta {
namespace {

// Size of each read of a lone locked file; a read that does not fill the buffer is taken as the
// end of the file.
constexpr std::size_t kReadSize = 256 * 1024;

// Counts what the re-keyer decided about one locked file (or container entry).
void count(LockedFileRekeyer::Verdict verdict, RekeyTally& tally, std::size_t& rekeyedHere) {
  // Rekeyed goes to the caller's own counter rather than the tally, so re-keyed counts are added
  // only once the twin has replaced the original; NotLocked and Pending are counted nowhere.
  switch (verdict) {
    case LockedFileRekeyer::Verdict::Rekeyed: ++rekeyedHere; break;
    case LockedFileRekeyer::Verdict::NewPassword: ++tally.alreadyCurrent; break;
    case LockedFileRekeyer::Verdict::OtherPassword: ++tally.otherPassword; break;
    case LockedFileRekeyer::Verdict::NotLocked:
    case LockedFileRekeyer::Verdict::Pending: break;
  }
}

// What a re-keyed file (or entry, at `origin` in its container) must read back as.
ExpectedLocked expectedOf(const LockedFileRekeyer& rekeyer, off_t origin) {
  ExpectedLocked expected;
  expected.origin = origin;
  expected.header = rekeyer.newHeader();
  // Copies exactly kKeySize bytes of the new content key into the expected record.
  std::copy_n(rekeyer.newContentKey().data(), format::kKeySize, expected.contentKey.data());
  expected.plain = rekeyer.plainDigest();
  return expected;
}

const char* const kRekeyMismatch = "the re-keyed copy did not read back correctly; the file is kept as it was";

// The re-keyed twin takes the place of `path`, with its permission bits, once it reads
// back under the new password's keys as what the old one held. Its content changed, so it
// is dated now: backup tools that compare size and time (rsync) then copy it again. The
// plain file's own time stays inside.
bool replaceWithTwin(TempOutput& output, const std::filesystem::path& path, const struct stat& st,
                     const ReadBack& readBack, OperationContext& context) {
  // The access time is kept from the original's stat and the modification time is set to now, on
  // the twin's descriptor before it takes the original's name.
  const struct timespec times[2] = {st.st_atim, {0, UTIME_NOW}};
  if (platform::setTimes(output.fd(), times) != 0) {
    context.failErrno(path, errno, "cannot write the re-keyed file");
    return false;
  }
  // The file replaced must be the one read: one saved over meanwhile is left alone.
  const ReadBack unchangedThenRead = [&](int fd) -> Status {
    struct stat now = {};
    if (platform::currentLstat(path, now) != 0) return failureFromErrno(path, "cannot read the file");
    // Compares the name's current lstat with the stat taken when the original was opened; a
    // difference yields InputChanged before any read-back runs, so the newer file is not replaced.
    if (!InputIdentity::of(st).unchanged(now)) {
      Failure changed = Failure::of(FailureKind::InputChanged, path);
      changed.message = "changed while it was being re-keyed; it is kept as it is";
      return changed;
    }
    return readBack(fd);
  };
  // Only the permission bits (including setuid, setgid and sticky) are passed on; the file type
  // bits are dropped.
  if (Status replaced = output.replace(path, st.st_mode & 07777, unchangedThenRead); !replaced) {
    // These two failures already carry their own path and words, so they are reported as they are;
    // any other gets the path and a generic action added.
    if (replaced.failure().kind == FailureKind::ReadBackMismatch || replaced.failure().kind == FailureKind::InputChanged)
      context.fail(replaced.failure());
    else context.fail(replaced.failure().at(path).whileDoing("cannot write the re-keyed file"));
    return false;
  }
  return true;
}

// Holds references to the passwords, context and tally, so it must not outlive them; rekeyItem
// makes one per item.
class Rekeying {
 public:
  Rekeying(const std::vector<platform::SecretString>& oldPasswords, std::string_view newPassword,
           OperationContext& context, RekeyTally& tally)
      : m_old(oldPasswords), m_new(newPassword), m_context(context), m_tally(tally) {}

  bool file(const std::filesystem::path& path, int fd, const struct stat& st) {
    Result<TempOutput> output = TempOutput::create(path, m_context.random, &st);
    if (!output) {
      m_context.fail(output.failure().at(path).whileDoing("cannot create the re-keyed file"));
      return false;
    }
    FdSink sink(output->fd());
    LockedFileRekeyer rekeyer(m_old, m_new, sink, m_context.random);
    // Whether computing the keys ahead pays is decided from the file's size, before the first
    // write.
    if (keysAheadPay(static_cast<std::uint64_t>(st.st_size))) rekeyer.computeKeysAhead();
    std::vector<std::uint8_t> buffer(kReadSize);
    std::uint64_t done = 0;
    for (;;) {
      if (m_context.cancelled()) {
        m_context.fail(path, FailureKind::Cancelled);
        return false;
      }
      const ssize_t got = platform::readFully(fd, buffer);
      if (got < 0) {
        m_context.failErrno(path, errno, "cannot read the file");
        return false;
      }
      // A refused write ends the loop; its reason comes from the rekeyer's status below.
      if (got > 0 && !rekeyer.write(std::span(buffer.data(), static_cast<std::size_t>(got)))) break;
      done += static_cast<std::uint64_t>(got);
      m_context.progress(path, done, static_cast<std::uint64_t>(st.st_size));
      // Only a file that opens under an old password is read to its end.
      if (rekeyer.verdict() != LockedFileRekeyer::Verdict::Pending &&
          rekeyer.verdict() != LockedFileRekeyer::Verdict::Rekeyed)
        break;
      // A 600 KiB file is read as 256, 256 and 88 KiB, and the short third read ends the loop; a
      // file of an exact multiple ends with a read of 0.
      if (static_cast<std::size_t>(got) < buffer.size()) break;
    }
    std::size_t rekeyed = 0;
    // finish completes the new stream only for a re-keyed file; otherwise the status so far is
    // what gets reported.
    const auto status = rekeyer.verdict() == LockedFileRekeyer::Verdict::Rekeyed ? rekeyer.finish() : rekeyer.status();
    if (!reportStatus(path, status, sink, FailureKind::DamagedLockedFile)) return false;
    // Even with an Ok status, a file that never reached a verdict, or is not locked at all, fails
    // as damaged though its name has the locked suffix.
    if (rekeyer.verdict() == LockedFileRekeyer::Verdict::NotLocked ||
        rekeyer.verdict() == LockedFileRekeyer::Verdict::Pending) {
      m_context.fail(path, FailureKind::DamagedLockedFile, "not a locked file, or a damaged one");
      return false;
    }
    count(rekeyer.verdict(), m_tally, rekeyed);
    // Already current or under another password: the original stays untouched and only the tally
    // records it.
    if (rekeyed == 0) return true;  // nothing to change
    auto expected = std::make_shared<std::vector<ExpectedLocked>>();
    expected->push_back(expectedOf(rekeyer, 0));
    // The twin is checked against the original's size and the one expected record at offset 0.
    const ReadBack readBack = lockedReadBack(static_cast<std::uint64_t>(st.st_size), std::move(expected), path,
                                             kRekeyMismatch);
    if (!replaceWithTwin(*output, path, st, readBack, m_context)) return false;
    // Added only after the twin replaced the original, so a failed replacement counts nothing as
    // re-keyed.
    m_tally.rekeyed += rekeyed;
    return true;
  }

  bool container(const std::filesystem::path& path, int fd, const struct stat& st) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const container::UnpackLimits unlimited{0, SIZE_MAX, SIZE_MAX};
    // The whole container is validated before any output is created, so a damaged or unreadable
    // one leaves no temporary file behind.
    const container::Scan scan = container::scanForUnpack(fd, size, unlimited);
    if (scan.status == container::Scan::Status::ReadError) {
      m_context.failErrno(path, scan.error, "cannot read the container");
      return false;
    }
    if (scan.status != container::Scan::Status::Valid) {
      m_context.fail(path, FailureKind::DamagedContainer);
      return false;
    }
    Result<TempOutput> output = TempOutput::create(path, m_context.random, &st);
    if (!output) {
      m_context.fail(output.failure().at(path).whileDoing("cannot create the re-keyed container"));
      return false;
    }
    FdSink sink(output->fd());
    container::Reader reader(fd);
    std::size_t nextFlag = 0;
    std::size_t rekeyed = 0;
    // Entry verdicts are gathered here and merged into the shared tally only at the end; a failure
    // part way leaves the shared tally unchanged.
    RekeyTally counted;  // merged only once the container is replaced
    auto expected = std::make_shared<std::vector<ExpectedLocked>>();
    for (;;) {
      if (m_context.cancelled()) {
        m_context.fail(path, FailureKind::Cancelled);
        return false;
      }
      const auto status = reader.next();
      if (status == container::Reader::Status::End) break;
      if (status == container::Reader::Status::ReadError) {
        m_context.failErrno(path, reader.lastErrno(), "cannot read the container");
        return false;
      }
      if (status != container::Reader::Status::Entry) {
        m_context.fail(path, FailureKind::DamagedContainer);
        return false;
      }
      // Every entry keeps its length, so every head, nested ones included, stays as it is.
      if (!sink.write(container::encodeEntryHead(reader.name(), reader.size())))
        return reportStatus(path, LockedFileRekeyer::Status::SinkFailed, sink, FailureKind::DamagedContainer);
      // Folder entries are matched with scan.nestedIsContainer in the order they appear, one flag
      // each; one flagged as a nested container gets only its head written, with nothing copied
      // here.
      const bool nested = container::namesAFolder(reader.name());
      if (nested && nextFlag < scan.nestedIsContainer.size() && scan.nestedIsContainer[nextFlag++]) continue;
      // Entries with the locked suffix go through entry(); every other entry is copied byte for
      // byte.
      if (!nested && haslockedsuffix(reader.name())) {
        if (!entry(path, reader, sink, counted, rekeyed, *expected)) return false;
      } else if (reader.copyContent(sink) != container::Reader::Status::Entry) {
        return reportStatus(path, LockedFileRekeyer::Status::SinkFailed, sink, FailureKind::DamagedContainer);
      }
      m_context.progress(path, reader.position(), size);
    }
    // The lambda holds its own copy of the shared pointer, so the expected records live for as
    // long as the read-back does.
    const ReadBack readBack = [size, expected, path](int out) -> Status {
      // The same scanner unlock uses must find the new container whole.
      const container::Scan rescan = container::scanForUnpack(out, size, {0, SIZE_MAX, SIZE_MAX});
      if (rescan.status == container::Scan::Status::ReadError)
        return Failure::fromErrno(rescan.error, path, "cannot read back the re-keyed container");
      if (rescan.status != container::Scan::Status::Valid) return readBackMismatch(path, kRekeyMismatch);
      return readBackLocked(out, size, *expected, path, kRekeyMismatch);
    };
    // With nothing re-keyed the original is kept, but the already-current and other-password
    // counts of its entries are still merged.
    if (rekeyed > 0 && !replaceWithTwin(*output, path, st, readBack, m_context)) return false;
    m_tally.rekeyed += rekeyed;
    m_tally.alreadyCurrent += counted.alreadyCurrent.load();
    m_tally.otherPassword += counted.otherPassword.load();
    return true;
  }

 private:
  bool entry(const std::filesystem::path& path, container::Reader& reader, FdSink& sink, RekeyTally& counted,
             std::size_t& rekeyed, std::vector<ExpectedLocked>& expected) {
    // Heads keep their lengths, so the entry stands at the same offset in the new container.
    const auto origin = static_cast<off_t>(reader.position());
    LockedFileRekeyer rekeyer(m_old, m_new, sink, m_context.random);
    if (keysAheadPay(reader.size())) rekeyer.computeKeysAhead();
    // The content flows from the reader into the rekeyer, which writes its re-keyed or
    // carried-over output to the sink.
    const auto copied = reader.copyContent(rekeyer);
    if (copied == container::Reader::Status::ReadError) {
      m_context.failErrno(path, reader.lastErrno(), "cannot read the container");
      return false;
    }
    if (copied == container::Reader::Status::Damaged) {
      m_context.fail(path, FailureKind::DamagedContainer);
      return false;
    }
    const auto status = rekeyer.finish();
    // A damaged entry is reported with its name so the message points inside the container.
    if (status == LockedFileRekeyer::Status::Damaged) {
      m_context.fail(path, FailureKind::DamagedContainer, "its entry " + reader.name() + " is damaged");
      return false;
    }
    if (!reportStatus(path, status, sink, FailureKind::DamagedContainer)) return false;
    // Only re-keyed entries get a read-back record; the rescan covers the structure of all the
    // others.
    if (rekeyer.verdict() == LockedFileRekeyer::Verdict::Rekeyed) expected.push_back(expectedOf(rekeyer, origin));
    count(rekeyer.verdict(), counted, rekeyed);
    return true;
  }

  // Maps a rekeyer status to a failure on the context and returns whether work may go on; the
  // caller picks which kind a damaged status becomes.
  bool reportStatus(const std::filesystem::path& path, LockedFileRekeyer::Status status, const FdSink& sink,
                    FailureKind damaged) {
    switch (status) {
      case LockedFileRekeyer::Status::Ok: return true;
      case LockedFileRekeyer::Status::Damaged: m_context.fail(path, damaged); return false;
      case LockedFileRekeyer::Status::InvalidPassword:
        m_context.fail(path, FailureKind::WrongPassword, "the password is not valid UTF-8");
        return false;
      case LockedFileRekeyer::Status::NoRandomBytes:
        m_context.fail(path, FailureKind::IoError, "no random bytes for the new header");
        return false;
      case LockedFileRekeyer::Status::SinkFailed:
        // Uses the sink's own failure when it recorded one, otherwise falls back to EIO.
        m_context.fail(sink.failure() ? sink.failure()->at(path).whileDoing("cannot write the re-keyed file")
                                      : Failure::fromErrno(EIO, path, "cannot write the re-keyed file"));
        return false;
    }
    // Reached only for a status value outside the listed cases, which then counts as a failure.
    return false;
  }

  const std::vector<platform::SecretString>& m_old;
  std::string_view m_new;
  OperationContext& m_context;
  RekeyTally& m_tally;
};

}  // namespace

// lstat, so a link is never followed. Folders and names without the locked suffix pass as true;
// anything else with that suffix must be a regular file.
bool rekeyItem(const std::filesystem::path& path, const std::vector<platform::SecretString>& oldPasswords,
               std::string_view newPassword, OperationContext& context, RekeyTally& tally) {
  struct stat st = {};
  if (::lstat(path.c_str(), &st) != 0) {
    context.failErrno(path, errno);
    return false;
  }
  if (S_ISDIR(st.st_mode) || !haslockedsuffix(path)) return true;
  if (!S_ISREG(st.st_mode)) {
    context.fail(path, FailureKind::NotRegularFile);
    return false;
  }
  sweepOnce(path.parent_path(), context);
  platform::UniqueFd fd = platform::openRegularForReading(path);
  // Re-stats through the descriptor, so st describes the file actually opened, which
  // replaceWithTwin later compares against.
  if (!fd || platform::currentStat(fd.get(), st) != 0) {
    context.failErrno(path, errno);
    return false;
  }
  Rekeying rekeying(oldPasswords, newPassword, context, tally);
  // The folder suffix chooses the container path; every other locked name is handled as a single
  // locked file.
  return hasfoldersuffix(path) ? rekeying.container(path, fd.get(), st) : rekeying.file(path, fd.get(), st);
}

bool rekeyPath(const std::filesystem::path& given, const std::vector<platform::SecretString>& oldPasswords,
               std::string_view newPassword, OperationContext& context, RekeyTally& tally) {
  // Trailing separators are stripped so that a link given as "link/" is looked at as the link
  // itself by lstat.
  const std::filesystem::path path = withoutTrailingSeparators(given);
  struct stat st = {};
  if (::lstat(path.c_str(), &st) != 0) {
    context.failErrno(path, errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (!S_ISREG(st.st_mode)) {
      context.fail(path, FailureKind::NotRegularFile);
      return false;
    }
    return rekeyItem(path, oldPasswords, newPassword, context, tally);
  }
  // A failed item does not stop the walk: every other file still gets its chance.
  bool all = true;
  // The walk stops only on cancellation; a failed item just clears all.
  const ItemOperation operation = [&](const std::filesystem::path& item, std::string_view) {
    if (!guardItem(item, context, [&] { return rekeyItem(item, oldPasswords, newPassword, context, tally); }))
      all = false;
    return !context.cancelled();
  };
  // True only when the walk itself succeeded and every item did.
  return walkfolder(path, newPassword, operation, context) && all;
}

// For a plain locked file the descriptor serves only as an existence and stat check; the password
// is tested through checkLockedFile by path.
bool opensUnder(const std::filesystem::path& item, std::string_view password) {
  platform::UniqueFd fd = platform::openRegularForReading(item);
  struct stat st = {};
  if (!fd || ::fstat(fd.get(), &st) != 0) return false;
  if (!hasfoldersuffix(item)) return checkLockedFile(item, password) == PasswordVerdict::Opens;
  const container::UnpackLimits unlimited{0, SIZE_MAX, SIZE_MAX};
  const auto scan = container::scanForUnpack(fd.get(), static_cast<std::uint64_t>(st.st_size), unlimited);
  // A valid container with no locked entry yields false for every password.
  return scan.status == container::Scan::Status::Valid && scan.firstLockedHeader &&
         checkHeader(password, *scan.firstLockedHeader);
}

// For a batch path /data/photos, a failed /data/photos/2020/a matches through the prefix
// "/data/photos/", but /data/photosX/b does not, because the separator is part of the prefix.
std::vector<std::filesystem::path> pathsHolding(const std::vector<std::filesystem::path>& failed,
                                                const std::vector<std::filesystem::path>& batch) {
  std::vector<std::filesystem::path> out;
  for (const auto& path : batch) {
    const std::string& given = path.native();
    const std::string root = hasfoldersuffix(path) ? folderPathFor(path).native() : given;
    const bool holds = std::any_of(failed.begin(), failed.end(), [&](const std::filesystem::path& item) {
      const std::string& text = item.native();
      return text == given || text == root || text.rfind(root + "/", 0) == 0;
    });
    if (holds) out.push_back(path);
  }
  return out;
}

RekeyJob::RekeyJob(std::vector<platform::SecretString> oldPasswords, platform::SecretString newPassword,
                   std::vector<std::filesystem::path> paths)
    : m_old(std::move(oldPasswords)), m_new(std::move(newPassword)), m_paths(std::move(paths)) {
  // Two workers per hardware thread, and at least two when hardware_concurrency reports 0.
  context().fileWorkers = 2 * std::max(1u, std::thread::hardware_concurrency());
  // Progress and the count of what is left are of the locked files, not of everything
  // in the folders searched.
  countOnly([](const std::filesystem::path& file) { return haslockedsuffix(file); });
}

RekeyJob::~RekeyJob() {
  // The worker is stopped and waited for before the members holding the passwords are destroyed.
  requestStop();
  wait();  // the worker may still be using the passwords
}

int RekeyJob::Run(int) {
  // Each path of the batch goes through rekeyPath, with counts collected in the context's
  // rekeyTally.
  return runItems(m_paths, [this](const std::filesystem::path& path) {
    return rekeyPath(path, m_old, m_new, context(), context().rekeyTally);
  });
}

}  // namespace mirolvanta
