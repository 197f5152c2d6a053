#pragma once
// Two runs of the program (the window program and the command line, two command lines)
// must not work on one tree at once: two locks of one folder would each fail half way
// and leave it half locked. Every item a job works on is held with advisory locks
// (flock) while it is in hand: the item itself and every folder above it. A run that
// changes an item holds it exclusively and its folders shared, so a run on a folder and
// a run on anything inside it exclude each other while runs on separate items do not.
// A run that only reads (verify) holds everything shared.
//
// A run meeting an item another run holds does not wait for it: the item fails with
// "in use by another run" before anything of it is touched. A folder or file that cannot
// be opened to be held (no permission to read it) is passed over: the operation itself
// then meets the same limit and says so.

#include <filesystem>
#include <vector>

#include "platform/Failure.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {

class ItemHold {
 public:
  enum class Use { Change, Read };

  ItemHold() = default;
  explicit ItemHold(std::vector<platform::UniqueFd> held) : m_held(std::move(held)) {}

 private:
  std::vector<platform::UniqueFd> m_held;  // closing a descriptor drops its lock
};

// Holds `item` (and the folders above it) for `use`; the failure InUse when another run
// holds any of them in a way that excludes this use.
[[nodiscard]] Result<ItemHold> holdItem(const std::filesystem::path& item, ItemHold::Use use);

}  // namespace mirolvanta
