// Input data: raw data files, the unseeded random fill and the raw input dumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tensor_setup.h"

// Reads up to byte_count bytes of the file into buffer; a shorter file fills
// only its length. False, after a line naming the path, when it cannot be
// opened or read (a directory, an I/O error).
bool ReadInputFile(void* buffer, const std::string& path, uint32_t byte_count);

// Fills a buffer from the C library's rand() sequence: int32 and int64 values
// of 10 to 90, fp32 values of 10.0 to 90.0, for any other type the first
// element_count bytes with 0 to 99.
void FillRandom(velmor::DataType data_type, uint32_t element_count, void* buffer);

// Fills every input buffer from the data files (one per input) or with random
// values, dumping random 8-bit inputs with save_in_out_bin, then builds the
// input tensors. Returns 0, or the run's exit status.
int FillInputs(const std::vector<std::string>& data_paths, bool save_in_out_bin,
               RunTensors& tensors);
