// Descriptor command flow and demo-algorithm cases (22 to 27).
#pragma once

#include <cstdint>

int32_t test_rgb_remap(void* args);
int32_t test_xnnc_face_analyze(void* args);
int32_t test_xnnc_faceskin_seg(void* args);
int32_t test_xnnc_scene_detect(void* args);
int32_t test_xnnc_PortraitSegHP(void* args);
int32_t test_xnnc_PortraitSegLP(void* args);
