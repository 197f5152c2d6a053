#include "platform/WriteBehind.h"

#include <fcntl.h>

namespace mirolvanta::platform {

void WriteBehind::wrote(std::size_t bytes) {
  m_written += bytes;
  if (m_written - m_started < kStep) return;
  // From the first byte not yet started to the end of the file: a writer that buffers
  // (the locked-file writer) may be a little behind or ahead of the count.
  (void)::sync_file_range(m_fd, static_cast<off64_t>(m_started), 0, SYNC_FILE_RANGE_WRITE);
  m_started = m_written;
}

}  // namespace mirolvanta::platform
