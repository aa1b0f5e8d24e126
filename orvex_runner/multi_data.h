// Multi-data mode: one inference per data directory, outputs written as raw files.
#pragma once

#include <orvex/orvex_sdk.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tensor_setup.h"

// The fields of text between delimiters, each cut to its first blank-separated
// word; a delimiter at the end adds no field.
std::vector<std::string> SplitAtChar(const std::string& text, char delimiter);

// Appends the groups of data files (names containing suffix) of the directory
// and of every directory below it, each directory's group after those below it
// and each group in the byte order of its files' names.
// False, after a Fatal line naming it, when one of these directories cannot be
// opened; the groups appended so far stay.
bool CollectDataFiles(const std::string& directory, std::vector<std::vector<std::string>>& groups,
                      const std::string& suffix);

// output_dir + "/" + stem of the data file + "_" + output name with "/" and
// ":" turned into "_" + "_" + group + ".bin".
std::string MultiOutputFileName(const std::string& output_dir, const std::string& data_file_name,
                                const std::string& output_name, uint32_t group);

// The first two outputs (by index) whose multi-data files would have one name,
// or none.
std::optional<std::pair<std::size_t, std::size_t>> FirstSharedOutputFile(
    const std::vector<std::string>& output_names);

// The data-file suffix of the last input's type, "na" when it has none.
std::string MultiDataSuffix(const RunTensors& tensors);

// Runs one inference per data directory below data_root and writes its
// outputs into output_dir. Returns 0, or 1 after a directory that cannot be
// opened or two outputs of one file name (before any inference), a file-count
// mismatch, a data file that cannot be read, a failed inference or an output
// file that cannot be written.
int RunMultiData(velmor::IOrvexInternal& sdk, int32_t network_id, const std::string& data_root,
                 const std::string& output_dir, RunTensors& tensors);
