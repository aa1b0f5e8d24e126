// Load and command mix cases (32, 34).
#pragma once

#include <cstdint>

int32_t test_fa_cmd_fss_load_user_powerhint(void* args);
int32_t test_fa_cmd_fss_load(void* args);
