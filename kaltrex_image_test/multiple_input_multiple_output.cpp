// The image test: option table, run sequence, conversions, tensor preparation, labels reader.
#include "multiple_input_multiple_output.h"

#include <common/option_lists.h>
#include <common/standard_output.h>
#include <common/timing.h>
#include <common/whole_file.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace velmor {

// Keys are the text of the -f option; Run looks the option up here and takes FRONTEND_TFLITE for
// any name that is not a key.
const std::map<std::string, FrontendId> m_Frontendids = {
    {"tf", FRONTEND_TF},           {"tflite", FRONTEND_TFLITE}, {"caffe", FRONTEND_CAFFE},
    {"onnx", FRONTEND_ONNX},       {"kaltrex", FRONTEND_KALTREX},
};

namespace {

// Output and planar element counts at or above 2^32 are refused by getoutputDataContainers and
// nhwc2nchw.
constexpr uint64_t kElementLimit = uint64_t{1} << 32;

// An error that ends the run with a message of its own.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every option goes into the group "Group", the one GetProgramOptions prints with parser.help({"",
// "Group"}). getOptionsValue reads them back by their short names. Only "help" has no default, so
// result.count("help") tells whether it was given. The list options take comma-separated items, as
// their defaults show, and are read back with common::ListItems.
void AddOptions(cxxopts::Options& options) {
  using common::ListValue;
  using common::Number;
  using cxxopts::value;
  options.add_options("Group")
      ("h,help", "Display help messages", value<bool>(), "")
      ("p,model-path", "Path to the model file",
       value<std::string>()->default_value("mobilenet_v1_1.0_224_quant.tflite"), "")
      ("d,image-dir", "Path to the test Image file", value<std::string>()->default_value(""), "")
      ("l,model-output-labels", "Path to model output labels file.",
       value<std::string>()->default_value(""), "")
      ("b,dynamic-backend-dir", "Path to the dynamic backend",
       value<std::string>()->default_value("/etc/"), "")
      ("f,parser-frontend",
       "Frontend parser type, supported list: tflite, tf, onnx, caffe, kaltrex",
       value<std::string>()->default_value("tflite"), "")
      ("c,compute",
       "Which device to run layers on by default. Possible choices: CpuAcc, CpuRef, Nna, "
       "xtensa, and separated by space.",
       ListValue<std::string>()->default_value("CpuAcc,CpuRef"), "")
      ("s,input-shape", "Input nodes shape info",
       ListValue<std::string>()->default_value("1,224,224,3"), "")
      ("a,data-layout", "Data layout. 0:NHWC, 1:NCHW", Number<int>()->default_value("0"), "")
      ("u,outputs-size", "Outputs size", ListValue<std::string>()->default_value("1001"), "")
      ("o,output-name",
       "Identifier of the output tensors in the network separated by comma.",
       ListValue<std::string>()->default_value("MobilenetV1/Predictions/Reshape_1"), "")
      ("i,input-name", "Identifier of the input tensors in the network separated by comma.",
       ListValue<std::string>()->default_value("input"), "")
      ("t,input-data-type", "1:float32; 2:Q8A", Number<int>()->default_value("2"), "")
      ("z,scale", "Scale param", value<float>()->default_value("1.0"), "")
      ("m,means", "Means", ListValue<std::string>()->default_value("0.0,0.0,0.0"), "")
      ("x,stddevs", "Stddevs", ListValue<std::string>()->default_value("1.0,1.0,1.0"), "")
      ("n,loop-count-number", "Inference loop count", Number<int>()->default_value("1"), "")
      ("j,layerDebug", "Layer debug set", value<bool>()->default_value("false"), "")
      ("k,autoSchedule", "auto shchedule set", value<bool>()->default_value("false"), "")
      ("q,autoDevice", "auto device set", value<bool>()->default_value("false"), "");
}

// A run of no inference pass would print results that nothing computed. An
// option error like the parser's own, so it too wins over the help.
void CheckLoopCount(int loopCount) {
  // Zero and negative counts are refused; 1 is the smallest count accepted.
  if (loopCount < 1) {
    throw common::OptionError("Option 'loop-count-number' takes a count of at least 1, not " +
                              std::to_string(loopCount));
  }
}

// printf's %g, which is what a stream's default formatting of a double gives.
void AppendNumber(std::string& out, double value, char separator) {
  // The %g text of any double is at most a sign, six digits, a point and an exponent (e.g.
  // "-1.23457e+308" is 13 characters), so the count n fits the buffer.
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%g", value);
  out.append(buffer, static_cast<std::size_t>(n));
  out.push_back(separator);
}

// Every item is followed by ", ", the last included: {"1", "224"} under "inputShape:" prints
// "inputShape:1, 224, ".
void PrintList(const char* label, const std::vector<std::string>& items) {
  std::string line = label;
  for (const std::string& item : items) line.append(item).append(", ");
  std::cout << line << std::endl;
}

// InferenceTestImage throws a bare std::exception for a file it cannot open or decode, and its
// what() gives no reason, so the exact type test substitutes one. length_error and
// invalid_argument keep their own messages.
std::string ImageFailure(const std::exception& e) {
  if (typeid(e) == typeid(std::exception)) return "the file cannot be opened or decoded";
  return e.what();
}

// The return after the switch covers a status outside the five named values; FrameworkError then
// still shows its number.
const char* StatusName(KaltrexStatus status) {
  switch (status) {
    case KALTREX_SUCCESS: return "KALTREX_SUCCESS";
    case KALTREX_FAILURE: return "KALTREX_FAILURE";
    case KALTREX_INVALID_ARGUMENT: return "KALTREX_INVALID_ARGUMENT";
    case KALTREX_UNKNOWN_NETWORK: return "KALTREX_UNKNOWN_NETWORK";
    case KALTREX_NOT_SUPPORTED: return "KALTREX_NOT_SUPPORTED";
  }
  return "unknown status";
}

// Built and returned, not thrown, so callers throw it themselves. The result reads like
// "LoadNetwork failed: KALTREX_FAILURE (n)", with n the status as an int.
RunError FrameworkError(const char* operation, KaltrexStatus status) {
  return RunError(std::string(operation) + " failed: " + StatusName(status) + " (" +
                  std::to_string(static_cast<int32_t>(status)) + ")");
}

// What the framework's operations are handed for one network, by pointer or
// by reference: the framework may hold on to any of it until the unload.
struct NetworkData {
  // Stays -1 until LoadNetwork writes the network's id through &net.id.
  int32_t id = -1;
  ModelParams params;
  std::string serializeName;
  std::vector<std::string> devices;
  // Passed by pointer to CompileNetwork.
  CompileFlags flags{false, false, false, false};
  // The containers RunInference reads and fills, kept here so that they live as long as the
  // network does.
  std::vector<DataContainer> inputs;
  std::vector<DataContainer> outputs;
};

// A network and what it was handed. Once its load has succeeded it is unloaded
// by Unload in a complete run's release order, or by the destructor when the run
// ends early; either way before any of its data is released, as members go only
// after the destructor's body.
class LoadedNetwork {
 public:
  // The data is moved in, so only the copy held here is the one whose addresses the framework
  // receives; callers work through data() from then on.
  LoadedNetwork(IKaltrex& kaltrex, NetworkData data) : kaltrex_(kaltrex), data_(std::move(data)) {}
  ~LoadedNetwork() { Unload(); }
  LoadedNetwork(const LoadedNetwork&) = delete;
  LoadedNetwork& operator=(const LoadedNetwork&) = delete;

  NetworkData& data() { return data_; }
  // Called only once LoadNetwork has succeeded. Until then neither Unload nor the destructor calls
  // UnloadNetwork.
  void Loaded() { loaded_ = true; }
  // The unload's status; success when no network is loaded.
  KaltrexStatus Unload() {
    if (!loaded_) return KALTREX_SUCCESS;
    // Cleared before the call, so a second Unload does nothing even when the first one failed:
    // check's Unload followed by the destructor's unloads only once.
    loaded_ = false;
    return kaltrex_.UnloadNetwork(data_.id);
  }

 private:
  IKaltrex& kaltrex_;
  NetworkData data_;
  bool loaded_ = false;
};

// Index i pairs outputsSize with outputNames. std::stoi takes leading digits ("12abc" gives 12)
// and throws invalid_argument or out_of_range otherwise; both become a RunError. A size of 0 is
// accepted and gives an empty container. Any int fits below 2^31, so no larger limit is needed.
uint32_t OutputSize(const std::vector<std::string>& sizes, std::size_t i,
                    const std::string& name) {
  if (i >= sizes.size()) throw RunError("no output size for output \"" + name + "\"");
  int size = 0;
  try {
    size = std::stoi(sizes[i]);
  } catch (const std::exception& e) {
    throw RunError("invalid output size \"" + sizes[i] + "\" for output \"" + name + "\" (" +
                   e.what() + ")");
  }
  if (size < 0) {
    throw RunError("negative output size \"" + sizes[i] + "\" for output \"" + name + "\"");
  }
  return static_cast<uint32_t>(size);
}

// The steps run in a fixed order: create the framework object, read the labels, check the shape,
// then load, serialize and compile the network, set the normalisation, prepare the tensor, build
// the inputs and outputs, run the passes, print the results and release everything. Any failure
// throws to RunImageTest.
int Run(const ProgramOptions& options) {
  IKaltrexPtr kaltrex = IKaltrex::Create(options.dynamicBackendDir.c_str());
  if (!kaltrex) throw RunError("the Kaltrex framework object could not be created");
  std::cout << kaltrex->GetInfo() << std::endl;

  const std::vector<std::vector<std::string>> labels = LoadModelOutputLabels(options.labelsPath);

  const auto frontend = m_Frontendids.find(options.parserFrontend);
  // An unrecognised frontend name silently becomes tflite rather than an error.
  const FrontendId frontendId = frontend == m_Frontendids.end() ? FRONTEND_TFLITE : frontend->second;

  std::cout << "inputShape.size:" << options.inputShape.size() << std::endl;
  PrintList("inputShape:", options.inputShape);
  // GetInputShape never fails; text that is not a number becomes 0. Only the count is checked
  // here, and only the first four values are used.
  const std::vector<uint32_t> s = GetInputShape(options.inputShape);
  if (s.size() < 4) {
    throw RunError("the input shape needs four values, " + std::to_string(s.size()) +
                   " given");
  }

  std::cout << "inputNodeName.size:" << options.inputNames.size() << std::endl;
  PrintList("inputNodeNames:", options.inputNames);
  std::cout << "outputNodeName.size:" << options.outputNames.size() << std::endl;
  PrintList("outputNodeName:", options.outputNames);

  NetworkData data;
  // One TensorShape, with s[0] to s[3] and a trailing 0 and a count of 4, stands for the input
  // names given.
  data.params = ModelParams{0,
                            options.inputNames,
                            {TensorShape{{s[0], s[1], s[2], s[3], 0}, 4}},
                            options.outputNames};
  // Declared after kaltrex, so on any exit it is destroyed, and unloads, while the framework
  // object it refers to still exists.
  LoadedNetwork network(*kaltrex, std::move(data));
  // A reference into the copy held by network, the one whose fields are handed to the framework.
  NetworkData& net = network.data();
  std::vector<uint8_t> byteTensor;
  std::vector<float> floatTensor;
  // A framework operation that does not succeed ends the run, after releasing
  // the tensor and the network as a complete run does, before anything else.
  const auto check = [&](const char* operation, KaltrexStatus status) {
    if (status == KALTREX_SUCCESS) return;
    // Swapping with an empty vector frees the storage, which clear() would keep.
    std::vector<uint8_t>().swap(byteTensor);
    std::vector<float>().swap(floatTensor);
    network.Unload();
    throw FrameworkError(operation, status);
  };

  // Written inside each timed lambda and checked after the timing ends.
  KaltrexStatus status = KALTREX_SUCCESS;
  double seconds = common::TimeSeconds([&] {
    status = kaltrex->LoadNetwork(options.modelPath.c_str(), &net.id, frontendId, &net.params, 2,
                                  0);
  });
  check("LoadNetwork", status);
  // Reached only when the load succeeded, so a failed load leaves nothing to unload.
  network.Loaded();
  std::cout << "load network cost time : " << seconds << std::endl;

  seconds = common::TimeSeconds([&] {
    // Held in net so that the c_str pointer stays valid as long as the framework may keep it.
    net.serializeName = "Kaltrex";
    status = kaltrex->SerializeNetwork(net.serializeName.c_str(), net.id);
  });
  check("SerializeNetwork", status);
  std::cout << "serializer network cost time : " << seconds << std::endl;

  // Copied into net for the same reason: CompileNetwork receives it by pointer.
  net.devices = options.compute;
  seconds = common::TimeSeconds(
      [&] { status = kaltrex->CompileNetwork(net.id, &net.flags, &net.devices); });
  check("CompileNetwork", status);
  std::cout << "compile network cost time : " << seconds << std::endl;

  NormalizationParameters normalization;
  normalization.scale = options.scale;
  const std::vector<float> means = ConvertStringToFloat(options.means);
  const std::vector<float> stddevs = ConvertStringToFloat(options.stddevs);
  std::cout << "means size: " << means.size() << std::endl;
  std::cout << "stddevs size: " << stddevs.size() << std::endl;
  if (means.empty()) throw RunError("the means list is empty");
  if (stddevs.empty()) throw RunError("the stddevs list is empty");
  // A list of exactly three gives one value per channel; any other length uses its first value for
  // all three. "0.5" gives {0.5, 0.5, 0.5}, and "1,2" gives {1, 1, 1}.
  for (std::size_t c = 0; c < 3; ++c) {
    normalization.mean[c] = means.size() == 3 ? means[c] : means[0];
    normalization.stddev[c] = stddevs.size() == 3 ? stddevs[c] : stddevs[0];
  }

  PrintList("output_shapes:", options.outputsSize);

  // The image is resized to side x side from the third shape value, 224 with the default
  // "1,224,224,3". If side is 0, PrepareFloatTensor keeps the image's own width and height.
  const uint32_t side = s[2];
  // Any input-data-type other than DATA_TYPE_UINT8 takes the float path.
  const bool bytePath = options.inputDataType == DATA_TYPE_UINT8;
  try {
    if (bytePath) {
      // planar is false, so the tensor stays interleaved as Resize produced it.
      byteTensor = PrepareImageTensor<uint8_t>(options.imagePath, side, side, normalization, false);
    } else {
      floatTensor = PrepareImageTensor<float>(options.imagePath, side, side, normalization, false);
    }
  } catch (const std::exception& e) {
    // Any std::exception from decoding or resampling is reported with the image path.
    throw RunError("cannot prepare the input tensor from image \"" + options.imagePath +
                   "\": " + ImageFailure(e));
  }

  std::string line = "Input_data:[";
  if (bytePath) {
    // Each byte is written as the character of that code and is followed by a space. Two
    // characters per value plus the closing ']' is the exact length.
    line.reserve(line.size() + 2 * byteTensor.size() + 1);
    for (const uint8_t value : byteTensor) {
      line.push_back(static_cast<char>(value));
      line.push_back(' ');
    }
  } else {
    // Ten characters per float is only an estimate; the string grows past it for longer numbers.
    line.reserve(line.size() + 10 * floatTensor.size() + 1);
    for (const float value : floatTensor) AppendNumber(line, value, ' ');
  }
  line.push_back(']');
  std::cout << line << std::endl;
  std::cout << (bytePath ? "uint8_t_Inference_Start!" : "Float32_Inference_Start!") << std::endl;

  net.inputs.reserve(options.inputNames.size());
  // Every input name receives the same prepared tensor.
  for (std::size_t i = 0; i < options.inputNames.size(); ++i) {
    if (bytePath) {
      net.inputs.emplace_back(byteTensor);
    } else {
      net.inputs.emplace_back(floatTensor);
    }
  }
  net.outputs.reserve(options.outputNames.size());
  for (std::size_t i = 0; i < options.outputNames.size(); ++i) {
    // A missing or bad size throws here. The network destructor then unloads the loaded network.
    const uint32_t n = OutputSize(options.outputsSize, i, options.outputNames[i]);
    if (bytePath) {
      net.outputs.emplace_back(std::vector<uint8_t>(n, 0));
    } else {
      net.outputs.emplace_back(std::vector<float>(n, 0.0f));
    }
  }

  // CheckLoopCount guarantees at least one pass. Each pass overwrites the outputs, so only the
  // last pass is printed.
  for (int32_t i = 0; i < options.loopCount; ++i) {
    seconds = common::TimeSeconds(
        [&] { status = kaltrex->RunInference(net.id, net.inputs, net.outputs, 3); });
    check("RunInference", status);
    std::cout << "Inference network cost time : " << seconds << std::endl;
  }

  std::cout << (bytePath ? "uint8_t_Inference_successfully! " : "Float32_Inference_successfully! ")
            << std::endl;
  line = bytePath ? "uint8_t_Inference_Result: " : "Float32_Inference_Result: ";
  for (const DataContainer& output : net.outputs) {
    // The byte path prints only the first value of each non-empty output, as a character. The
    // float path prints every value, each followed by a comma.
    if (bytePath) {
      const auto& values = std::get<std::vector<uint8_t>>(output);
      if (values.empty()) continue;
      line.push_back(static_cast<char>(values[0]));
      line.push_back(' ');
    } else {
      for (const float value : std::get<std::vector<float>>(output)) AppendNumber(line, value, ',');
    }
  }
  std::cout << line << std::endl;

  // The network goes before what it was handed, the rest in reverse order of making.
  std::vector<uint8_t>().swap(byteTensor);
  std::vector<float>().swap(floatTensor);
  // The explicit unload lets its status be checked. The destructor then finds loaded_ false and
  // does nothing.
  status = network.Unload();
  if (status != KALTREX_SUCCESS) throw FrameworkError("UnloadNetwork", status);
  return 0;
}

}  // namespace

// Returns 1 after printing an option error and the help to standard error. With --help it prints
// the help and hands over to common::ExitAfterStandardOutput with status 0. Otherwise it fills
// options and returns 0.
int GetProgramOptions(int argc, char* argv[], ProgramOptions& options) {
  // Falls back to kProgramName when argv[0] is absent or null.
  cxxopts::Options parser(argc > 0 && argv[0] ? argv[0] : kProgramName, "Options");
  // The parser itself does not reject unknown options.
  parser.allow_unrecognised_options();
  AddOptions(parser);
  std::cout << "parse_command_line ..." << std::endl;
  bool help = false;
  try {
    // The library's matcher recurses once per character: a stack of its own
    // holds whatever stack limit the program was started with.
    common::ParseOnOwnStack([&] {
      const std::vector<const char*> args = common::CheckOptionArguments(parser, argc, argv);
      const cxxopts::ParseResult result = parser.parse(static_cast<int>(args.size()), args.data());
      CheckLoopCount(result["n"].as<int>());
      // Read only after CheckLoopCount, so a bad loop count is reported even when help is asked
      // for.
      help = result.count("help") != 0;
      // options is left untouched when help is asked for.
      if (!help) options = getOptionsValue(result);
    });
  } catch (const common::OptionError& e) {
    std::cerr << e.what() << '\n' << '\n' << parser.help({"", "Group"}) << std::endl;
    return 1;
  }
  if (help) {
    std::cout << parser.help({"", "Group"}) << std::endl;
    common::ExitAfterStandardOutput(kProgramName, 0);
  }
  return 0;
}

// Each value is read by its short option name, with no range check here. The loop count was
// already checked in GetProgramOptions.
ProgramOptions getOptionsValue(const cxxopts::ParseResult& result) {
  using common::ListItems;
  ProgramOptions options;
  options.modelPath = result["p"].as<std::string>();
  options.imagePath = result["d"].as<std::string>();
  options.labelsPath = result["l"].as<std::string>();
  options.dynamicBackendDir = result["b"].as<std::string>();
  options.parserFrontend = result["f"].as<std::string>();
  options.compute = ListItems<std::string>(result, "c");
  options.inputShape = ListItems<std::string>(result, "s");
  options.dataLayout = result["a"].as<int>();
  options.outputsSize = ListItems<std::string>(result, "u");
  options.inputNames = ListItems<std::string>(result, "i");
  options.outputNames = ListItems<std::string>(result, "o");
  options.inputDataType = result["t"].as<int>();
  options.scale = result["z"].as<float>();
  options.means = ListItems<std::string>(result, "m");
  options.stddevs = ListItems<std::string>(result, "x");
  options.loopCount = result["n"].as<int>();
  options.layerDebug = result["j"].as<bool>();
  options.autoSchedule = result["k"].as<bool>();
  options.autoDevice = result["q"].as<bool>();
  return options;
}

// std::strtol reads the leading number and ignores the rest: "224x" gives 224 and "abc" gives 0. A
// negative value wraps through unsigned long, so "-1" gives 4294967295.
std::vector<uint32_t> GetInputShape(const std::vector<std::string>& texts) {
  std::vector<uint32_t> shape;
  shape.reserve(texts.size());
  for (const std::string& text : texts) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    shape.push_back(static_cast<uint32_t>(static_cast<unsigned long>(value)));
  }
  return shape;
}

// std::strtod reads the leading number: "1.5e" gives 1.5 and "abc" gives 0.
std::vector<float> ConvertStringToFloat(const std::vector<std::string>& texts) {
  std::vector<float> values;
  values.reserve(texts.size());
  for (const std::string& text : texts) {
    values.push_back(static_cast<float>(std::strtod(text.c_str(), nullptr)));
  }
  return values;
}

// std::stoul throws invalid_argument for text that is not a number. Sizes of 2^32 or more are
// refused before anything is allocated. DATA_TYPE_UINT8 gives zeroed byte vectors, and every other
// type gives zeroed float vectors.
std::vector<DataContainer> getoutputDataContainers(const DataType& type,
                                                   const std::vector<std::string>& sizes) {
  std::vector<DataContainer> containers;
  containers.reserve(sizes.size());
  for (const std::string& text : sizes) {
    const unsigned long size = std::stoul(text);
    if (size >= kElementLimit) {
      throw std::out_of_range("getoutputDataContainers: output size " + text + " out of range");
    }
    if (type == DATA_TYPE_UINT8) {
      containers.emplace_back(std::vector<uint8_t>(size, 0));
    } else {
      containers.emplace_back(std::vector<float>(size, 0.0f));
    }
  }
  return containers;
}

namespace {

// The image lives only in the inner scope, so its pixels are freed before the planar copy is made.
// A W or H of 0 is replaced by the image's own dimension, which the constructor guarantees is
// positive, so Resize never sees a zero.
std::vector<float> PrepareFloatTensor(const std::string& imagePath, uint32_t W, uint32_t H,
                                      const NormalizationParameters& params, bool planar) {
  std::vector<float> data;
  {
    const InferenceTestImage image(imagePath.c_str());
    if (W == 0) W = image.GetWidth();
    if (H == 0) H = image.GetHeight();
    data = image.Resize(W, H, params.mean, params.stddev, params.scale);
  }
  // Turns the interleaved values into three separate planes.
  if (planar) return nhwc2nchw(data, W, H);
  return data;
}

}  // namespace

// The floats are always computed. For bytes, each normalised value then goes through ToByte; with
// the default normalisation a channel of 200 gives 200.0 and then 200.
template <typename T>
std::vector<T> PrepareImageTensor(const std::string& imagePath, uint32_t W, uint32_t H,
                                  const NormalizationParameters& params, bool planar) {
  // Only the two explicit instantiations that follow exist for other files to link against.
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, uint8_t>,
                "image tensors are floats or bytes");
  std::vector<float> data = PrepareFloatTensor(imagePath, W, H, params, planar);
  if constexpr (std::is_same_v<T, float>) {
    return data;
  } else {
    std::vector<uint8_t> bytes(data.size());
    std::transform(data.begin(), data.end(), bytes.begin(), ToByte);
    return bytes;
  }
}

template std::vector<float> PrepareImageTensor<float>(const std::string&, uint32_t, uint32_t,
                                                      const NormalizationParameters&, bool);
template std::vector<uint8_t> PrepareImageTensor<uint8_t>(const std::string&, uint32_t, uint32_t,
                                                          const NormalizationParameters&, bool);

// NaN and values not above 0 give 0. Values at or past 2^32 give 0xFF, which keeps the float to
// uint32 conversion in range. The rest are truncated to whole numbers first, so 200.7 becomes 200.
uint8_t ToByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return 0xFF;
  return static_cast<uint8_t>(static_cast<uint32_t>(value));
}

// For W = 2 and H = 1, the input r0 g0 b0 r1 g1 b1 becomes r0 r1 g0 g1 b0 b1. Values past 3 x W x
// H are ignored, and both checks run before anything is allocated.
std::vector<float> nhwc2nchw(const std::vector<float>& in, uint32_t W, uint32_t H) {
  const uint64_t n = uint64_t{W} * H;
  if (3 * n >= kElementLimit) throw std::length_error("[nhwc2nchw] size out of range");
  if (in.size() < 3 * n) {
    throw std::invalid_argument("[nhwc2nchw] input holds fewer than 3 x W x H values");
  }
  std::vector<float> out(static_cast<std::size_t>(3 * n), 0.0f);
  float* red = out.data();
  float* green = red + n;
  float* blue = green + n;
  for (std::size_t i = 0; i < n; ++i) {
    red[i] = in[3 * i];
    green[i] = in[3 * i + 1];
    blue[i] = in[3 * i + 2];
  }
  return out;
}

// Any std::exception from option parsing or from Run, RunError included, ends the run with 1.
// Standard output is flushed first so that its lines come before the error.
int RunImageTest(int argc, char* argv[]) {
  std::cout << "Get program options..." << std::endl;
  try {
    ProgramOptions options;
    if (GetProgramOptions(argc, argv, options) != 0) return 1;
    return Run(options);
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "Error! " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace velmor

namespace {

// Far above any real labels file: a thousand classes take some tens of KiB.
constexpr uint64_t kLabelsFileLimit = uint64_t{64} << 20;
// What the lines and names of a file may take in memory, counted at more than
// they take: a line for its name list and the allocation behind it, a name for
// its text object and allocation plus its length. A thousand classes of three
// ten-letter names cost 280 KiB.
constexpr uint64_t kLabelsCostLimit = uint64_t{64} << 20;
// Parse charges every line, including lines that yield no names, because it counts all lines
// before reading any.
constexpr uint64_t kLineCost = 64;
constexpr uint64_t kNameCost = 64;

// Calls take(token) for each token of text between occurrences of delimiter,
// as SplitBy cuts it.
template <typename Take>
void ForEachToken(std::string_view text, std::string_view delimiter, bool includeEmptyToken,
                  Take&& take) {
  // With no delimiter the whole text is one token, or no token at all when the text is empty and
  // empty tokens are not wanted.
  if (delimiter.empty()) {
    if (!text.empty() || includeEmptyToken) take(text);
    return;
  }
  std::string_view::size_type start = 0;
  // "a::b" split on ":" gives "a" and "b", with an empty token between them only when
  // includeEmptyToken is set. "a:" gives "a" and then a trailing empty token only when
  // includeEmptyToken is set.
  for (auto at = text.find(delimiter); at != std::string_view::npos;
       at = text.find(delimiter, start)) {
    if (at > start || includeEmptyToken) take(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  if (start < text.size()) {
    take(text.substr(start));
  } else if (includeEmptyToken) {
    take(std::string_view());
  }
}

// Returns empty when every character is one of chars: "  cat " with " " gives "cat", and "   "
// gives "".
std::string_view StripView(std::string_view text, std::string_view chars) {
  const auto first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(chars);
  return text.substr(first, last - first + 1);
}

// The lines of a file in memory, cut and trimmed in place: only the names kept
// are copied. False once their cost passes kLabelsCostLimit, before it is spent.
class LabelsParser {
 public:
  explicit LabelsParser(std::string_view text) : text_(text) {}

  bool Parse(std::vector<std::vector<std::string>>& labels) {
    // Counts the newlines, plus one for an unterminated last line, so "a\nb" is 2 lines. The cost
    // is checked before the reserve, so the reservation itself is bounded.
    uint64_t lines = static_cast<uint64_t>(std::count(text_.begin(), text_.end(), '\n'));
    if (!text_.empty() && text_.back() != '\n') ++lines;
    cost_ = lines * kLineCost;
    if (cost_ > kLabelsCostLimit) return false;
    labels.reserve(static_cast<std::size_t>(lines));
    std::string_view rest = text_;
    while (!rest.empty()) {
      const auto feed = rest.find('\n');
      const std::string_view line = rest.substr(0, feed);
      rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
      // A false result stops the parse. LoadModelOutputLabels then discards the partly filled
      // labels.
      if (!AddLine(line, labels)) return false;
    }
    return true;
  }

 private:
  // The names come from the part after the last ':': "0:cat, kitty" gives {"cat", "kitty"}, and a
  // line without ':' uses the whole line. A line that is empty or holds only colons adds nothing.
  // Only spaces are trimmed, so a '\r' before the newline stays in the last name.
  bool AddLine(std::string_view line, std::vector<std::vector<std::string>>& labels) {
    std::string_view last;
    bool any = false;
    ForEachToken(line, ":", false, [&](std::string_view part) {
      last = part;
      any = true;
    });
    if (!any) return true;
    std::size_t count = 0;
    uint64_t cost = 0;
    // A first pass counts and costs the names before anything is allocated. The second pass copies
    // them. Empty pieces are skipped ("a,,b" gives {a, b}), but a piece of only spaces is kept as
    // "".
    ForEachToken(last, ",", false, [&](std::string_view name) {
      ++count;
      cost += kNameCost + StripView(name, " ").size();
    });
    cost_ += cost;
    if (cost_ > kLabelsCostLimit) return false;
    std::vector<std::string> names;
    names.reserve(count);
    ForEachToken(last, ",", false,
                 [&](std::string_view name) { names.emplace_back(StripView(name, " ")); });
    labels.push_back(std::move(names));
    return true;
  }

  std::string_view text_;
  uint64_t cost_ = 0;
};

}  // namespace

// An empty path, a file that cannot be read, a file over the size limit and a file over the cost
// limit each print a message and give an empty result. Run goes on in every case.
std::vector<std::vector<std::string>> LoadModelOutputLabels(
    const std::string& modelOutputLabelsPath) {
  std::vector<std::vector<std::string>> labels;
  if (modelOutputLabelsPath.empty()) {
    std::cout << "Error! LoadModelOutputLabels modelOutputLabelsPath is empty!" << std::flush;
    return labels;
  }
  // A regular file past the limit is refused by its size, a stream once it passes it.
  const common::WholeFileRead read =
      common::ReadWholeFile(modelOutputLabelsPath.c_str(), {kLabelsFileLimit, kLabelsFileLimit});
  if (!read || !LabelsParser(read.file.view()).Parse(labels)) {
    std::cout << "Error! LoadModelOutputLabels can not open file: " << modelOutputLabelsPath
              << std::endl;
    return {};
  }
  return labels;
}

// ForEachToken does the cutting; each token is copied into its own string.
std::vector<std::string> SplitBy(const std::string& text, const std::string& delimiter,
                                 bool includeEmptyToken) {
  std::vector<std::string> tokens;
  ForEachToken(text, delimiter, includeEmptyToken,
               [&](std::string_view token) { tokens.emplace_back(token); });
  return tokens;
}

// The trimmed view is copied into a new string.
std::string Strip(const std::string& text, const std::string& chars) {
  return std::string(StripView(text, chars));
}
