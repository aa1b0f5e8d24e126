// The one place where the memory layer's system-log lines leave the program.
#pragma once

#include <syslog.h>

// Writes one message at `priority` (LOG_ERR, LOG_DEBUG) with facility user.
void vexcli_syslog(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "[tag][function:line] text" and an empty line.
#define VEXCLI_SYSLOG(priority, tag, format, ...)                                        \
  vexcli_syslog(priority, "[%s][%s:%d] " format "\n\n", tag, __func__, __LINE__, \
                ##__VA_ARGS__)
