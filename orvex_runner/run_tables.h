// The model runner's start-up lookup tables: backends, model types, element sizes, data-file suffixes.
#pragma once

#include <orvex/tensor.h>

#include <cstdint>
#include <map>
#include <string>

extern const std::map<std::string, int32_t> BackendIdMap;
extern const std::map<std::string, velmor::ModelType> ModelTypeMap;
extern const std::map<velmor::DataType, uint32_t> DataTypeSizeMap;
extern const std::map<velmor::DataType, std::string> DataTypeSuffixMap;
