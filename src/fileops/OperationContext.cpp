/*
 * Records each item's failures and notes under the context's mutex, so worker threads can report
 * at the same time, and turns the exception in flight into a failure kind and message.
 */
#include "fileops/OperationContext.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

namespace mirolvanta {

void OperationContext::fail(Failure failure) {
  // An empty message gets the kind's standard wording before the lock is taken.
  if (failure.message.empty()) failure.message = describeFailure(failure.kind);
  std::lock_guard lock(m_mutex);
  m_failures.push_back(std::move(failure));
}

void OperationContext::note(const std::filesystem::path& path, std::string words) {
  std::lock_guard lock(m_mutex);
  m_notes.push_back({path, std::move(words)});
}

void OperationContext::fail(const std::filesystem::path& path, FailureKind kind, std::string message) {
  // Failures recorded this way carry errno 0.
  fail(Failure{path, kind, std::move(message), 0});
}

bool OperationContext::record(Status status) {
  if (status) return true;
  fail(status.takeFailure());
  return false;
}

void OperationContext::failErrno(const std::filesystem::path& path, int error, const std::string& doing) {
  fail(Failure::fromErrno(error, path, doing));
}

}  // namespace mirolvanta

namespace mirolvanta {
namespace {

// The kind and the words of the exception in hand.
std::pair<FailureKind, std::string> describeCurrentException() {
  try {
    // Rethrowing the exception in hand lets the catch clauses sort it; this works only when called
    // inside a catch block.
    throw;
  } catch (const std::bad_alloc&) {
    return {FailureKind::OutOfMemory, describeFailure(FailureKind::OutOfMemory)};
  } catch (const std::filesystem::filesystem_error& error) {
    std::string message = "file-system error";
    if (!error.path1().empty()) message += " at " + error.path1().string();
    return {FailureKind::FileSystemError, message + ": " + error.code().message()};
  } catch (const std::system_error& error) {
    return {FailureKind::SystemError, "system error: " + error.code().message()};
  } catch (const std::exception& error) {
    return {FailureKind::SystemError, std::string("unexpected error: ") + error.what()};
  } catch (...) {
    return {FailureKind::SystemError, "unexpected error"};
  }
}

}  // namespace

void OperationContext::failCurrentException(const std::filesystem::path& path) noexcept {
  try {
    auto [kind, message] = describeCurrentException();
    fail(path, kind, std::move(message));
  } catch (...) {
    // Out of memory while recording: the caller still counts the item as failed.
  }
}

}  // namespace mirolvanta
