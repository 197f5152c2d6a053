#include "fileops/DurableBatch.h"

#include <cerrno>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/OverlappedCalls.h"
#include "platform/FsCalls.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {
namespace {

thread_local DurableBatch* t_current = nullptr;

std::atomic<bool> g_byFileSystem{[] {
  const char* value = std::getenv("MIROLVANTA_FLUSH_BY_FILE_SYSTEM");
  return value != nullptr && std::string_view(value) == "1";
}()};

std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

}  // namespace

void setFlushByFileSystem(bool byFileSystem) { g_byFileSystem = byFileSystem; }
bool flushByFileSystem() { return g_byFileSystem.load(); }

DurableBatch* DurableBatch::current() { return t_current; }

DurableBatch::Scope::Scope(DurableBatch* batch) : m_previous(t_current) { t_current = batch; }
DurableBatch::Scope::~Scope() { t_current = m_previous; }

void DurableBatch::add(Output output) {
  std::vector<Output> full;
  {
    std::lock_guard lock(m_mutex);
    m_waiting.push_back(std::move(output));
    if (m_waiting.size() < kMaxOutputs) return;
    full.swap(m_waiting);
  }
  commitOutputs(full);
}

bool DurableBatch::commit() {
  std::vector<Output> outputs;
  {
    std::lock_guard lock(m_mutex);
    outputs.swap(m_waiting);
  }
  commitOutputs(outputs);
  return !m_failed.load();
}

void DurableBatch::abandon() {
  std::lock_guard lock(m_mutex);
  m_waiting.clear();
}

void DurableBatch::failOutput(Output& output, int error, const std::string& doing) {
  if (error == EEXIST)
    m_context.fail(output.item, FailureKind::NameExists, output.target.filename().string() + " already exists");
  else m_context.failErrno(output.item, error, doing);
  m_failed = true;
}

// Flushes the outputs `members` from several threads at once (OverlappedCalls.h): the
// file system gathers flushes that wait together into few trips to the disk. An output
// that cannot be flushed fails alone.
void DurableBatch::flushEach(std::vector<Output>& outputs, const std::vector<std::size_t>& members,
                             std::vector<char>& placed) {
  overlapCalls(members.size(), [&](std::size_t k) noexcept {
    const std::size_t i = members[k];
    // An exception is this output's failure: it never leaves the thread.
    try {
      if (platform::syncToDevice(outputs[i].file.fd())) return;
      const int error = errno;
      placed[i] = 0;
      failOutput(outputs[i], error, outputs[i].writeFailure);
    } catch (...) {
      placed[i] = 0;
      m_failed = true;
      m_context.failCurrentException(outputs[i].item);
    }
  });
}

// Reads back every output that has a check, from several threads at once; an output
// that does not read back fails alone (readBack[i] = 0) and is removed with the batch,
// its input kept.
void DurableBatch::readBackEach(std::vector<Output>& outputs, std::vector<char>& readBack) {
  overlapCalls(outputs.size(), [&](std::size_t i) noexcept {
    if (!outputs[i].readBack) return;
    try {
      outputs[i].file.reopenForReadBack();
      if (Status read = runReadBack(outputs[i].readBack, outputs[i].file.fd()); !read) {
        readBack[i] = 0;
        m_failed = true;
        m_context.fail(read.failure());
      }
    } catch (...) {
      readBack[i] = 0;
      m_failed = true;
      m_context.failCurrentException(outputs[i].item);
    }
  });
}

// Removes the inputs of the outputs placed, once their folders are flushed; removals
// overlap as flushes do (each waits on the device where freed blocks are discarded).
void DurableBatch::removeInputs(std::vector<Output>& outputs, const std::vector<char>& placed,
                                const std::map<std::filesystem::path, int>& folderErrors) {
  overlapCalls(outputs.size(), [&](std::size_t i) noexcept {
    if (!placed[i]) return;
    try {
      if (const int error = folderErrors.at(folderOf(outputs[i].target)); error != 0) {
        failOutput(outputs[i], error, outputs[i].writeFailure);
        return;
      }
      if (outputs[i].input.empty()) return;
      if (outputs[i].inputCheck) {
        const Status removed =
            removeInputIfUnchanged(outputs[i].input, *outputs[i].inputCheck, outputs[i].removeFailure);
        if (!removed) {
          m_failed = true;
          m_context.fail(removed.failure().at(outputs[i].item));
        }
      } else if (platform::unlinkName(outputs[i].input) != 0) {
        failOutput(outputs[i], errno, outputs[i].removeFailure);
      }
    } catch (...) {
      m_failed = true;
      m_context.failCurrentException(outputs[i].item);
    }
  });
}

void DurableBatch::commitOutputs(std::vector<Output>& outputs) {
  if (outputs.empty()) return;
  std::vector<char> placed(outputs.size(), 1);
  // The outputs are read back while they are flushed (ReadBack.h: the flush changes no
  // byte of what is read, and its wait on the disk hides the reading).
  std::vector<char> readBack(outputs.size(), 1);
  std::future<void> reading;
  const bool afterFlush = readBackAfterFlush(outputs.front().file.fd());
  if (!afterFlush) {
    try {
      reading = std::async(std::launch::async, [&] { readBackEach(outputs, readBack); });
    } catch (const std::system_error&) {
      readBackEach(outputs, readBack);  // no thread to be had: before the flushes
    }
  }
  // By file system: one syncfs for each where it is chosen; where it fails, or is not
  // chosen, the outputs are flushed each on its own.
  std::map<dev_t, std::vector<std::size_t>> byDevice;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    struct stat st = {};
    byDevice[::fstat(outputs[i].file.fd(), &st) == 0 ? st.st_dev : 0].push_back(i);
  }
  for (const auto& [device, members] : byDevice) {
    if (flushByFileSystem() && device != 0 && members.size() > 1 &&
        platform::syncFileSystem(outputs[members.front()].file.fd()) == 0)
      continue;
    flushEach(outputs, members, placed);
  }
  if (reading.valid()) reading.get();
  if (afterFlush) readBackEach(outputs, readBack);
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (!readBack[i]) placed[i] = 0;
  std::set<std::filesystem::path> folders;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!placed[i]) continue;
    const Status moved = outputs[i].file.moveIntoPlace(outputs[i].target);
    if (moved) {
      folders.insert(folderOf(outputs[i].target));
      continue;
    }
    failOutput(outputs[i], moved.failure().error, outputs[i].writeFailure);
    placed[i] = 0;
  }
  // Until its folder is flushed a new name may not survive a power cut: the input stays
  // where that fails (the complete output stands; a later run finishes the job).
  std::map<std::filesystem::path, int> folderErrors;
  for (const auto& folder : folders) folderErrors[folder] = syncFolder(folder) ? 0 : (errno != 0 ? errno : EIO);
  removeInputs(outputs, placed, folderErrors);
  outputs.clear();
}

}  // namespace mirolvanta
