// The wiping library. Built with hidden visibility: dwipefile is its only export.

#include "dwipe/dwipe.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDefaultPasses = 3;
constexpr int kMaxPasses = 35;
constexpr std::size_t kChunk = 1 << 20;
constexpr int kMaxDepth = 4096;  // folder nesting; deeper trees are refused, not overflowed

struct Options {
  int passes = kDefaultPasses;
  bool force = false;
  int renames = 0;
  std::vector<std::string> paths;
};

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// xoshiro256**: fast, and seeded from the kernel. The random passes need bytes no one
// can predict from the file, not a cryptographic stream.
class Random {
 public:
  Random() {
    std::uint64_t seed[4] = {};
    if (::getrandom(seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed))
      seed[0] = static_cast<std::uint64_t>(::getpid()) ^ reinterpret_cast<std::uintptr_t>(this);
    for (int i = 0; i < 4; ++i) m_s[i] = seed[i] | (i == 0 ? 1 : 0);
  }
  std::uint64_t next() {
    const std::uint64_t result = rotl(m_s[1] * 5, 7) * 9;
    const std::uint64_t t = m_s[1] << 17;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = rotl(m_s[3], 45);
    return result;
  }
  void fill(unsigned char* out, std::size_t size) {
    for (std::size_t i = 0; i < size; i += 8) {
      const std::uint64_t value = next();
      std::memcpy(out + i, &value, std::min<std::size_t>(8, size - i));
    }
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t m_s[4];
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) return false;
    const std::string arg = argv[i];
    if (arg == "-f") {
      options.force = true;
    } else if (arg == "-n") {
      if (i + 1 >= argc || argv[i + 1] == nullptr) return false;
      char* end = nullptr;
      const long count = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || count < 0 || count > 100) return false;
      options.renames = static_cast<int>(count);
    } else if (arg.size() >= 2 && arg[0] == '-' && std::isdigit(static_cast<unsigned char>(arg[1]))) {
      char* end = nullptr;
      const long passes = std::strtol(arg.c_str() + 1, &end, 10);
      if (*end != '\0' || passes < 1 || passes > kMaxPasses) return false;
      options.passes = static_cast<int>(passes);
    } else if (!arg.empty() && arg[0] != '-') {
      options.paths.push_back(arg);
    } else {
      return false;
    }
  }
  return !options.paths.empty();
}

// Fills `buffer` with the pattern of pass `pass` of `passes`; false for a random pass.
bool fixedPattern(int pass, int passes, std::vector<unsigned char>& buffer) {
  static const unsigned char patterns[][3] = {{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x55, 0x55, 0x55},
                                              {0xAA, 0xAA, 0xAA}, {0x92, 0x49, 0x24}, {0x49, 0x24, 0x92},
                                              {0x24, 0x92, 0x49}};
  if (pass == passes - 1 || pass % 3 == 2) return false;
  const int fixedIndex = pass - pass / 3;  // the how-manieth fixed pass this is
  const unsigned char* pattern = patterns[fixedIndex % 7];
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = pattern[i % 3];
  return true;
}

bool overwrite(int fd, off_t size, int pass, int passes, Random& random, std::vector<unsigned char>& buffer) {
  const bool fixed = fixedPattern(pass, passes, buffer);
  for (off_t done = 0; done < size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(buffer.size()), size - done));
    if (!fixed) random.fill(buffer.data(), n);
    std::size_t written = 0;
    while (written < n) {
      const ssize_t put = ::pwrite(fd, buffer.data() + written, n - written, done + static_cast<off_t>(written));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      written += static_cast<std::size_t>(put);
    }
    done += static_cast<off_t>(n);
  }
  return ::fsync(fd) == 0;
}

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

// Whether a failed rename-without-replacing means the file system does not offer it
// (FUSE mounts and some network file systems), rather than that the rename failed.
bool noReplaceUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Where RENAME_NOREPLACE is not offered: the new name is reserved by an exclusive
// creation (atomic on every file system that creates files), and the file is renamed
// over that empty file of ours; if the rename fails, the reservation goes again.
bool renameOverReserved(const std::string& from, const std::string& to) {
  Fd reserved(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!reserved.valid()) return false;  // EEXIST: try another name
  if (::renameat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) == 0) return true;
  const int error = errno;
  ::unlink(to.c_str());
  errno = error == EEXIST ? EIO : error;  // a failed rename is no taken name: stop trying
  return false;
}

// Renames `path` to a random name of the same length in the same folder; the new path
// on success, "" on failure.
std::string renameRandomly(const std::string& path, Random& random) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const auto slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  bool plainRename = false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string renamed = path;
    for (std::size_t i = nameStart; i < renamed.size(); ++i)
      renamed[i] = alphabet[random.next() % (sizeof alphabet - 1)];
    if (plainRename ? renameOverReserved(path, renamed)
                    : ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, renamed.c_str(), RENAME_NOREPLACE) == 0)
      return renamed;
    if (!plainRename && noReplaceUnsupported(errno)) {
      plainRename = true;
      --attempt;
      continue;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

// What became of one file.
enum class Wiped { No, Yes, NameKept };

Wiped wipeFile(const std::string& path, const Options& options, Random& random, std::vector<unsigned char>& buffer) {
  struct stat st = {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Wiped::No;
  if (options.force && (st.st_mode & S_IWUSR) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  Fd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Wiped::No;
  for (int pass = 0; pass < options.passes - 1; ++pass)
    if (!overwrite(fd.get(), st.st_size, pass, options.passes, random, buffer)) return Wiped::No;
  // A name that cannot be replaced (a file system that renames nothing) stays as it is:
  // the content is what matters, and it is overwritten all the same.
  std::string current = path;
  bool nameKept = false;
  for (int i = 0; i < options.renames && !nameKept; ++i) {
    const std::string renamed = renameRandomly(current, random);
    nameKept = renamed.empty();
    if (nameKept) break;
    current = renamed;
    syncFolder(folderOf(current));
  }
  if (!overwrite(fd.get(), st.st_size, options.passes - 1, options.passes, random, buffer)) return Wiped::No;
  if (options.renames > 0) {
    if (::unlink(current.c_str()) != 0) return Wiped::No;
    syncFolder(folderOf(current));
  }
  return nameKept ? Wiped::NameKept : Wiped::Yes;
}

Wiped worseOf(Wiped a, Wiped b) {
  if (a == Wiped::No || b == Wiped::No) return Wiped::No;
  return a == Wiped::NameKept || b == Wiped::NameKept ? Wiped::NameKept : Wiped::Yes;
}

// Wipes every regular file below `folder`; links and special files are left alone.
Wiped wipeFolder(const std::string& folder, const Options& options, Random& random, std::vector<unsigned char>& buffer,
                 int depth) {
  if (depth > kMaxDepth) return Wiped::No;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return Wiped::No;
  std::vector<std::pair<std::string, bool>> entries;  // listed in full before anything changes
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st = {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) entries.emplace_back(name, true);
    else if (S_ISREG(st.st_mode)) entries.emplace_back(name, false);
  }
  ::closedir(dir);
  Wiped all = Wiped::Yes;
  for (const auto& [name, isFolder] : entries) {
    const std::string path = folder + "/" + name;
    all = worseOf(isFolder ? wipeFolder(path, options, random, buffer, depth + 1)
                           : wipeFile(path, options, random, buffer),
                  all);
  }
  return all;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int dwipefile(int argc, char** argv) {
  Options options;
  if (argc < 2 || argv == nullptr || !parse(argc, argv, options)) return 2;
  Random random;
  std::vector<unsigned char> buffer(kChunk);
  Wiped all = Wiped::Yes;
  for (const auto& path : options.paths) {
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) {
      all = Wiped::No;
    } else if (S_ISDIR(st.st_mode)) {
      all = worseOf(wipeFolder(path, options, random, buffer, 0), all);
    } else {
      all = worseOf(wipeFile(path, options, random, buffer), all);  // refuses links and special files
    }
  }
  switch (all) {
    case Wiped::Yes: return 0;
    case Wiped::NameKept: return 3;
    case Wiped::No: break;
  }
  return 1;
}
