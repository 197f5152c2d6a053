// mirolvanta-cli entry point: wires the process's console and Ctrl+C to the commands.

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include "platform/ProcessHardening.h"
#include "cli/Cli.h"

namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int) { g_interrupted.store(true); }

}  // namespace

int main(int argc, char** argv) {
  // The password lives in this process's memory: no core dump may carry it to disk.
  mirolvanta::platform::disableCoreDumps();

  // Ctrl+C, termination and a closed terminal (SIGHUP) stop the work cleanly between
  // buffers: the item in hand fails, its temporary output is removed, and nothing of the
  // user's is lost. A run started under nohup inherits SIGHUP ignored and keeps going.
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction hangUp {};
  if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);

  mirolvanta::cli::Console console = mirolvanta::cli::systemConsole();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = mirolvanta::cli::run(args, console, &g_interrupted);
  return g_interrupted.load() && code != 0 ? 130 : code;
}
