#pragma once
// File systems that rename less than a local disk: FUSE mounts answer renameat2 with
// flags with EINVAL, and some rename nothing at all. Linked into a test program, this
// stands in for the C library's renameat2 and renameat (the program's own definitions
// come first for the wiping library too) and passes every call through unless told
// otherwise.

namespace mirolvanta::test {

enum class RenameSupport { Full, NoReplaceUnsupported, NoRename };

// Until the guard goes, renames behave as on such a file system.
class RenameSupportAs {
 public:
  explicit RenameSupportAs(RenameSupport support);
  ~RenameSupportAs();
  RenameSupportAs(const RenameSupportAs&) = delete;
  RenameSupportAs& operator=(const RenameSupportAs&) = delete;
};

}  // namespace mirolvanta::test
