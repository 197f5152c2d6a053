#pragma once
// What a tree left by an interrupted run (a failure, a kill, a power cut) must hold:
// every original item as itself, as its complete locked file, or inside a complete
// container (never none of these); nothing else, but for named temporary outputs where
// they may stand; and, where the rules say so, no plaintext anywhere else. Each check
// adds the problems it found, as lines for a message.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace mirolvanta::test {

using Problems = std::vector<std::string>;

class StateChecker {
 public:
  // `original` holds the items as they were before anything was locked; `scratch` is a
  // folder the checker may use. Named temporary files count as strays unless allowed
  // (after a power cut they may stand; after a run that reported its failure, never).
  StateChecker(std::filesystem::path original, std::filesystem::path scratch, bool temporariesAllowed);

  // A lock or unlock state: each item of the folder `source` is whole in `folder`
  // (plain, locked under `password`, or packed); besides the items nothing stands there.
  void checkWhole(const std::filesystem::path& source, const std::filesystem::path& folder, const std::string& password,
                  Problems& problems);
  // A re-key state: each item stands in `root` locked (or packed) whole under one of
  // `passwords`; besides them only named temporaries stand.
  void checkLocked(const std::filesystem::path& root, const std::vector<std::string>& passwords, Problems& problems);
  // No file under `root` other than an original item at its own name holds a piece of
  // an original file's bytes (those that do not compress, so that a piece would show).
  void checkNoPlaintext(const std::filesystem::path& root, Problems& problems) const;

  // Whether `container` unpacks under `password` to exactly `source`; results are kept
  // by content, since most states share their containers.
  [[nodiscard]] bool containerHolds(const std::filesystem::path& container, const std::filesystem::path& source,
                                    const std::string& password);
  [[nodiscard]] bool lockedHolds(const std::filesystem::path& locked, const std::filesystem::path& source,
                                 const std::string& password);

 private:
  void checkFolder(const std::filesystem::path& source, const std::filesystem::path& folder, bool inWholeContainer,
                   const std::string& password, Problems& problems);

  std::filesystem::path m_original;
  std::filesystem::path m_scratch;
  bool m_temporariesAllowed;
  std::map<std::string, bool> m_known;  // password, source and digest of the item -> whether it holds
  std::vector<Bytes> m_pieces;          // pieces of the original files that do not compress
};

}  // namespace mirolvanta::test
