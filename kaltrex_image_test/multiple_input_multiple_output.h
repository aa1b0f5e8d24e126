// The image test's options, run sequence, conversions, tensor preparation and labels reader.
#pragma once

#include "inference_test_image.h"

#include <kaltrex/IKaltrex.h>
#include <velmor/types.h>

#include <cxxopts.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmor {

// The program's name in its messages about standard output.
inline constexpr char kProgramName[] = "kaltrex_image_test";

// Every setting of a run, one field per option but help.
struct ProgramOptions {
  std::string modelPath;
  std::string imagePath;
  std::string labelsPath;
  std::string dynamicBackendDir;
  std::string parserFrontend;
  std::vector<std::string> compute;
  std::vector<std::string> inputShape;
  std::vector<std::string> outputsSize;
  std::vector<std::string> inputNames;
  std::vector<std::string> outputNames;
  float scale = 0.0f;
  std::vector<std::string> means;
  std::vector<std::string> stddevs;
  int32_t loopCount = 0;
  int32_t inputDataType = 0;
  int32_t dataLayout = 0;
  bool layerDebug = false;
  bool autoSchedule = false;
  bool autoDevice = false;
};

// Frontend keywords of the parser-frontend option.
extern const std::map<std::string, FrontendId> m_Frontendids;

// Parses the command line into options, on a thread of its own stack: 0 on
// success, 1 after an option error (reported on standard error), a loop count
// below 1 among them. Ends the process after --help: status 0, or 1 when the
// help could not be written.
int GetProgramOptions(int argc, char* argv[], ProgramOptions& options);
ProgramOptions getOptionsValue(const cxxopts::ParseResult& result);

// Each text as a base-10 integer (strtol rules), keeping the low 32 bits.
std::vector<uint32_t> GetInputShape(const std::vector<std::string>& texts);
// Each text as a double (strtod rules, 0 when unreadable), rounded to float.
std::vector<float> ConvertStringToFloat(const std::vector<std::string>& texts);
// One zero-filled container per size text: bytes for type 2, floats otherwise.
std::vector<DataContainer> getoutputDataContainers(const DataType& type,
                                                   const std::vector<std::string>& sizes);

// The image at path resampled to W x H (0: the image's own size) and normalised,
// interleaved, or planar when asked; made for float and uint8_t.
template <typename T>
std::vector<T> PrepareImageTensor(const std::string& imagePath, uint32_t W, uint32_t H,
                                  const NormalizationParameters& params, bool planar);
// A float truncated to an unsigned 32-bit integer (0 for negatives and NaN,
// saturated above), of which the low 8 bits are kept.
uint8_t ToByte(float value);
// Interleaved to planar: out[c * W * H + i] = in[3 * i + c].
std::vector<float> nhwc2nchw(const std::vector<float>& in, uint32_t W, uint32_t H);

// The whole run: its exit status. Errors that end it early, a framework
// operation that does not succeed among them, go to standard error.
int RunImageTest(int argc, char* argv[]);

}  // namespace velmor

// The name lists of a labels file, one per line with names after the last ':'.
// A file that cannot be read, one longer than 64 MiB and one whose lines and
// names would take more than 64 MiB are reported like one that cannot be opened.
std::vector<std::vector<std::string>> LoadModelOutputLabels(
    const std::string& modelOutputLabelsPath);
// The tokens of text between occurrences of delimiter.
std::vector<std::string> SplitBy(const std::string& text, const std::string& delimiter,
                                 bool includeEmptyToken);
// text without the characters of chars at both ends.
std::string Strip(const std::string& text, const std::string& chars);
