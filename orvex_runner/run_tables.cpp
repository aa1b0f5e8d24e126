// The model runner's start-up lookup tables.
#include "run_tables.h"

// Command-line backend names mapped to SDK backend ids. The match is case-sensitive, so "cpu" is
// rejected.
const std::map<std::string, int32_t> BackendIdMap = {
    {"CPU", 0}, {"NPU", 1}, {"GPU", 2}, {"VDSP", 3}};

// The two accepted --framework values.
const std::map<std::string, velmor::ModelType> ModelTypeMap = {
    {"oir", velmor::MODEL_TYPE_OIR}, {"onm", velmor::MODEL_TYPE_ONM}};

// Bytes per element for input buffers. SetUpInputs falls back to 1 for a type missing here.
const std::map<velmor::DataType, uint32_t> DataTypeSizeMap = {
    {velmor::DATA_TYPE_FP16, 2},  {velmor::DATA_TYPE_FP32, 4},  {velmor::DATA_TYPE_UINT8, 1},
    {velmor::DATA_TYPE_INT8, 1},  {velmor::DATA_TYPE_INT16, 2}, {velmor::DATA_TYPE_INT32, 4},
    {velmor::DATA_TYPE_INT64, 8}};

// The data-file suffix for each element type. INT8 and UINT8 share ".u8".
const std::map<velmor::DataType, std::string> DataTypeSuffixMap = {
    {velmor::DATA_TYPE_FP16, ".f16"},    {velmor::DATA_TYPE_FP32, ".f32"},
    {velmor::DATA_TYPE_UINT8, ".u8"},    {velmor::DATA_TYPE_INT8, ".u8"},
    {velmor::DATA_TYPE_INT16, ".int16"}, {velmor::DATA_TYPE_INT32, ".int32"},
    {velmor::DATA_TYPE_INT64, ".int64"}};
