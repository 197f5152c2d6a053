#include <ostream>
#include <sys/stat.h>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "lockedfile/LockedFileProbe.h"
#include "fileops/FileNames.h"

namespace mirolvanta::cli {

// "container": a regular file named *.dir.mirolvanta; "locked": a file named
// *.mirolvanta that passes the locked-file shape test; "plain": anything else that
// exists; "missing": nothing at that path.
int statusCommand(const std::vector<std::string>& paths, Console& console) {
  for (const auto& path : paths) {
    struct stat st = {};
    const char* state = "plain";
    if (::lstat(path.c_str(), &st) != 0) state = "missing";
    else if (S_ISREG(st.st_mode) && hasfoldersuffix(path)) state = "container";
    else if (S_ISREG(st.st_mode) && haslockedsuffix(path) && islockedfile(path)) state = "locked";
    console.out << state << "\t" << path << "\n";
  }
  return kExitOk;
}

}  // namespace mirolvanta::cli
