// Failure injection: openat(2) refusing O_TMPFILE as a file system without it does.
#pragma once

namespace filewritertest {

// While on, every openat with O_TMPFILE in this process fails with EOPNOTSUPP.
void RefuseTmpfile(bool on);

}  // namespace filewritertest
