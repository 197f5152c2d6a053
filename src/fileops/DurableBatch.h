#pragma once
// Many small outputs made durable together. An fsync per output is a trip to the disk
// each; here the outputs of a batch wait, complete, under their temporary names, then
// one syncfs puts all their data on the device, each moves into place without replacing,
// the folders that received them are flushed, and only then are their inputs removed.
// For every output the order is that of TempOutput::commit: its data durable and read
// back (ReadBack.h), then its name, then its folder, then its input gone. A crash at any
// point leaves each item's input or its complete output.
//
// The data goes to the device by an fsync of each output, issued from several threads at
// once (the file system gathers flushes that wait together into few trips to the disk),
// or by one syncfs of the file system. syncfs is the fewer calls, but it also waits for
// every other program's unwritten data on that file system (a download, a build), so
// the fsyncs are the default.
//
// Outputs are added from any thread. commit() is called by the owner of the batch once
// its items have been handed over (and by an adder when the batch is full); a failure is
// the failure of the one item it concerns, recorded with its reason: a syncfs that fails
// is followed by an fsync of each output, so that only the outputs that cannot be
// flushed fail. Outputs still waiting when the batch is destroyed are removed, their
// inputs kept.

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fileops/InputRemoval.h"
#include "fileops/OperationContext.h"
#include "fileops/TempOutput.h"

namespace mirolvanta {

// Batches are flushed with one syncfs instead of an fsync per output: for tests of that
// path, and set from the environment (MIROLVANTA_FLUSH_BY_FILE_SYSTEM=1) at start.
void setFlushByFileSystem(bool byFileSystem);
[[nodiscard]] bool flushByFileSystem();

class DurableBatch {
 public:
  struct Output {
    TempOutput file;               // complete, with its permission bits and times set
    std::filesystem::path target;  // where it goes; never replaced
    std::filesystem::path input;   // removed once the output is durable; empty: none
    std::filesystem::path item;    // the path a failure is reported under
    std::string writeFailure;      // what a failure to write says: "cannot write the locked file"
    std::string removeFailure;     // and a failure to remove the input
    ReadBack readBack;             // run beside the flush, before the move; empty: none
    std::optional<InputCheck> inputCheck;  // the input is removed only when still as read
  };
  // Outputs waiting at most (each holds an open descriptor).
  static constexpr std::size_t kMaxOutputs = 64;

  explicit DurableBatch(OperationContext& context) : m_context(context) {}
  DurableBatch(const DurableBatch&) = delete;
  DurableBatch& operator=(const DurableBatch&) = delete;

  // Takes an output; commits the batch when it is full.
  void add(Output output);
  // Commits every output waiting. False when any output of this batch has failed since
  // it was made (each failure recorded in the context).
  [[nodiscard]] bool commit();
  [[nodiscard]] bool failed() const { return m_failed.load(); }
  // Removes the outputs waiting; their inputs stay.
  void abandon();

  // The batch the calling thread's file operations hand their outputs to; null when
  // each output is to be committed at once.
  [[nodiscard]] static DurableBatch* current();
  // Makes `batch` the calling thread's current one while it lives.
  class Scope {
   public:
    explicit Scope(DurableBatch* batch);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    DurableBatch* m_previous;
  };

 private:
  void commitOutputs(std::vector<Output>& outputs);
  void flushEach(std::vector<Output>& outputs, const std::vector<std::size_t>& members, std::vector<char>& placed);
  void readBackEach(std::vector<Output>& outputs, std::vector<char>& readBack);
  void removeInputs(std::vector<Output>& outputs, const std::vector<char>& placed,
                    const std::map<std::filesystem::path, int>& folderErrors);
  void failOutput(Output& output, int error, const std::string& doing);

  OperationContext& m_context;
  std::mutex m_mutex;
  std::vector<Output> m_waiting;
  std::atomic<bool> m_failed{false};
};

}  // namespace mirolvanta
