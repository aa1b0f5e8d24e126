// System-log sink; the test build sends the lines to standard error instead.
#include "syslog_sink.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

void vexcli_syslog(int priority, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
#ifdef VEXCLI_SYSLOG_TO_STDERR
  // CI has no syslog daemon: one write per message, so threads' lines do not mix.
  char line[1024];
  const int head = snprintf(line, sizeof line, "syslog<%d>: ", priority);
  const int body = vsnprintf(line + head, sizeof line - head, format, ap);
  size_t len = static_cast<size_t>(head) + (body > 0 ? static_cast<size_t>(body) : 0);
  if (len > sizeof line - 1) len = sizeof line - 1;
  fflush(stderr);
  ssize_t ignored = write(STDERR_FILENO, line, len);
  (void)ignored;
#else
  vsyslog(LOG_USER | priority, format, ap);
#endif
  va_end(ap);
}
