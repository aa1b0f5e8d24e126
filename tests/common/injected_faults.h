// Failure injection for the writer's tests: system calls that fail as some file systems make them fail.
#pragma once

namespace filewritertest {

// While on, every openat with O_TMPFILE in this process fails with EOPNOTSUPP,
// as on a file system without it.
void RefuseTmpfile(bool on);

// While on, files that openat opens for writing fail their close with EIO (once
// the descriptor is closed), as a deferred write error on NFS does.
void FailCloseOfWrittenFiles(bool on);

}  // namespace filewritertest
