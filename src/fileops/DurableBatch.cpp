#include "fileops/DurableBatch.h"

#include <cerrno>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FsCalls.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {
namespace {

thread_local DurableBatch* t_current = nullptr;

std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

}  // namespace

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
  if (error == EEXIST) m_context.fail(output.item, FailureKind::NameExists, output.target.filename().string() + " already exists");
  else m_context.failErrno(output.item, error, doing);
  m_failed = true;
}

void DurableBatch::commitOutputs(std::vector<Output>& outputs) {
  if (outputs.empty()) return;
  std::vector<bool> placed(outputs.size(), true);
  // One syncfs per file system the outputs are on; where it fails, each output of that
  // file system is flushed alone and only those that cannot be flushed fail.
  std::map<dev_t, std::vector<std::size_t>> byDevice;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    struct stat st{};
    byDevice[::fstat(outputs[i].file.fd(), &st) == 0 ? st.st_dev : 0].push_back(i);
  }
  for (const auto& [device, members] : byDevice) {
    // A lone output is flushed alone: a syncfs would also wait for every other program's
    // writes to that file system.
    if (device != 0 && members.size() > 1 && platform::syncFileSystem(outputs[members.front()].file.fd()) == 0)
      continue;
    for (const std::size_t i : members) {
      if (platform::syncToDevice(outputs[i].file.fd())) continue;
      failOutput(outputs[i], errno, outputs[i].writeFailure);
      placed[i] = false;
    }
  }
  std::set<std::filesystem::path> folders;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!placed[i]) continue;
    if (outputs[i].file.moveIntoPlace(outputs[i].target)) {
      folders.insert(folderOf(outputs[i].target));
      continue;
    }
    failOutput(outputs[i], errno, outputs[i].writeFailure);
    placed[i] = false;
  }
  // Until its folder is flushed a new name may not survive a power cut: the input stays
  // where that fails (the complete output stands; a later run finishes the job).
  std::map<std::filesystem::path, int> folderErrors;
  for (const auto& folder : folders) folderErrors[folder] = syncFolder(folder) ? 0 : (errno != 0 ? errno : EIO);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!placed[i]) continue;
    if (const int error = folderErrors[folderOf(outputs[i].target)]; error != 0) {
      failOutput(outputs[i], error, outputs[i].writeFailure);
      continue;
    }
    if (!outputs[i].input.empty() && platform::unlinkName(outputs[i].input) != 0)
      failOutput(outputs[i], errno, outputs[i].removeFailure);
  }
  outputs.clear();
}

}  // namespace mirolvanta
