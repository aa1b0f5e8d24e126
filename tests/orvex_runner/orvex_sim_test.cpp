// The Orvex SDK stand-in: model files, load, compile, inference, runtime and descriptor tensors, loggers.
#include <orvex/orvex_sdk.h>

#include "temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using velmor::OrvexTensorInternal;

// Fixture with one SDK per test. Load parses model text from memory and stores the new network's
// id in id. Compile builds compile parameters for that id, with backend 0 by default.
class SimTest : public ::testing::Test {
 protected:
  int Load(const std::string& text) {
    velmor::ModelType kind = velmor::MODEL_TYPE_OIR;
    // kind is passed by reference. The path load below shows it is set from the model header, for
    // example to ONM. A result of 1 means success.
    return sdk->LoadNetwork(text.data(), text.size(), id, kind);
  }
  int Compile(std::vector<int32_t> backends = {0}) {
    velmor::CompilParamInternal param{};
    param.network_id = id;
    param.backend_ids = std::move(backends);
    param.enable = true;
    return sdk->NetworkCompile(param);
  }

  velmor::IOrvexInternalPtr sdk = velmor::IOrvexInternal::Create("", false);
  // -1 marks "no network yet". A failed load is shown to leave it unchanged.
  int32_t id = -1;
};

// Copies the dims into the fixed array and sets num_dims to their count. An empty vector gives a
// scalar with num_dims 0.
velmor::TensorShape Shape(std::vector<uint32_t> dims) {
  velmor::TensorShape shape{};
  for (size_t i = 0; i < dims.size(); ++i) shape.dims[i] = dims[i];
  shape.num_dims = static_cast<uint32_t>(dims.size());
  return shape;
}

// Wraps a caller-owned buffer, with an undefined layout, as an SDK tensor.
OrvexTensorInternal Tensor(std::vector<uint32_t> dims, velmor::DataType type, void* data) {
  return velmor::OrvexTensor(Shape(std::move(dims)), velmor::DATA_LAYOUT_UNDEFINED, type, data);
}

// The model text format. A header "orvex-model <kind>" comes first, then lines "input name type
// layout dims" and "output name type layout dims op". "copy" takes an optional input index, with 0
// when none is given. "fill N" writes the byte N. "scalar" means no dims, and '#' starts a
// comment.
const char kTwoOutputs[] =
    "# two outputs\n"
    "orvex-model onm\n"
    "input  in0  uint8 NHWC 1,2,2,1\n"
    "input  in1  fp32  NCHW 2\n"
    "output model/out:0 uint8 UNDEFINED 6 copy\n"
    "output second int16 NCHW 1,1 copy 1   # trailing comment\n"
    "output ones   int32 NHWC scalar fill 1\n";

// Loading from a file path and from a buffer must describe the same network, and each load gets
// its own id.
TEST_F(SimTest, PathAndBufferGiveTheSameNetwork) {
  ASSERT_TRUE(sdk);
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "m.txt", kTwoOutputs);
  int32_t from_path = -1;
  velmor::ModelType kind = velmor::MODEL_TYPE_OIR;
  ASSERT_EQ(sdk->LoadNetwork((dir / "m.txt").c_str(), from_path, kind), 1);
  EXPECT_EQ(kind, velmor::MODEL_TYPE_ONM);
  ASSERT_EQ(Load(kTwoOutputs), 1);
  EXPECT_NE(id, from_path);

  for (int32_t net : {from_path, id}) {
    const auto inputs = sdk->GetInputAttributeInfo(net);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].data_type, velmor::DATA_TYPE_UINT8);
    EXPECT_EQ(inputs[0].layout, velmor::DATA_LAYOUT_NHWC);
    EXPECT_EQ(inputs[0].shape.num_dims, 4u);
    EXPECT_EQ(inputs[0].shape.dims[1], 2u);
    EXPECT_EQ(inputs[1].data_type, velmor::DATA_TYPE_FP32);
    const auto outputs = sdk->GetOutputAttributeInfo(net);
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[1].data_type, velmor::DATA_TYPE_INT16);
    // The "scalar" output has 0 dims.
    EXPECT_EQ(outputs[2].shape.num_dims, 0u);
    EXPECT_EQ(sdk->GetNetworkOutputNames(net),
              (std::vector<std::string>{"model/out:0", "second", "ones"}));
  }
}

// One model text and the status LoadNetwork must return. The cases show 1 for success, 3 for text
// that does not parse and 5 for an empty buffer.
struct LoadCase {
  const char* name;
  std::string text;
  int status;
};

// Adds parameters to SimTest so the cases reuse its sdk and id.
class SimLoadTest : public SimTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SimLoadTest, Status) {
  const std::string& text = GetParam().text;
  velmor::ModelType kind = velmor::MODEL_TYPE_OIR;
  EXPECT_EQ(sdk->LoadNetwork(text.data(), text.size(), id, kind), GetParam().status);
}

// A valid head with one fp32 input. That makes "copy 0" valid and "copy 1" refer to an input that
// does not exist.
const std::string kHead = "orvex-model oir\ninput a fp32 NCHW 1,2\n";

// A model of `count` inputs of the name "i" and `name_bytes` more letters.
std::string ManyInputs(std::size_t count, std::size_t name_bytes = 0) {
  // All inputs share the name prefix "i", so repeated names are accepted. With count 2 it writes
  // two lines "input i uint8 NCHW 1".
  std::string text = "orvex-model oir\n";
  for (std::size_t i = 0; i < count; ++i) {
    text += "input i" + std::string(name_bytes, 'n') + " uint8 NCHW 1\n";
  }
  return text;
}

// The limits shown are 5 dims, a dim up to 4294967295, a fill value up to 255 and a fail status
// within int32 with an optional sign. At most 4096 inputs or outputs are allowed, and a name can
// be up to 4096 characters. Type and layout may be given as numeric codes, and only "inference"
// and "compile" are accepted as failure steps.
INSTANTIATE_TEST_SUITE_P(
    Models, SimLoadTest,
    ::testing::Values(
        LoadCase{"Minimal", "orvex-model oir\n", 1},
        LoadCase{"NumericCodes", kHead + "output o 7 2 3 copy 0\n", 1},
        LoadCase{"FiveDims", kHead + "output o fp32 NCHW 1,2,3,4,5 fill 255\n", 1},
        LoadCase{"Failures", kHead + "fail inference -3 after 2\nfail compile 0\n", 1},
        LoadCase{"OnlyComments", "# nothing\n\n", 3},
        LoadCase{"NoHeader", "input a fp32 NCHW 1\n", 3},
        LoadCase{"UnknownKind", "orvex-model tflite\n", 3},
        LoadCase{"UnknownType", "orvex-model oir\ninput a fp99 NCHW 1\n", 3},
        LoadCase{"EmptyDim", "orvex-model oir\ninput a fp32 NCHW 1,,2\n", 3},
        LoadCase{"SixDims", "orvex-model oir\ninput a fp32 NCHW 1,1,1,1,1,1\n", 3},
        LoadCase{"NegativeDim", "orvex-model oir\ninput a fp32 NCHW -1\n", 3},
        LoadCase{"MissingShape", "orvex-model oir\ninput a fp32 NCHW\n", 3},
        LoadCase{"CopyOfMissingInput", kHead + "output o fp32 NCHW 1 copy 1\n", 3},
        LoadCase{"FillAbove255", kHead + "output o fp32 NCHW 1 fill 256\n", 3},
        LoadCase{"UnknownOp", kHead + "output o fp32 NCHW 1 softmax\n", 3},
        LoadCase{"ExtraWord", kHead + "output o fp32 NCHW 1 copy 0 0\n", 3},
        LoadCase{"BadFailStatus", kHead + "fail inference x\n", 3},
        LoadCase{"FailStatusLimits",
                 kHead + "fail inference -2147483648\nfail compile +2147483647\n", 1},
        LoadCase{"FailStatusPastInt32", kHead + "fail compile 2147483648\n", 3},
        LoadCase{"FailStatusSignOnly", kHead + "fail compile -\n", 3},
        LoadCase{"LargestDim", "orvex-model oir\ninput a uint8 NCHW 4294967295\n", 1},
        LoadCase{"DimPast32Bits", "orvex-model oir\ninput a uint8 NCHW 4294967296\n", 3},
        LoadCase{"UnknownFailStep", kHead + "fail load 3\n", 3},
        LoadCase{"UnknownStatement", kHead + "layer conv\n", 3},
        LoadCase{"EmptyBuffer", "", 5},
        LoadCase{"MostInputs", ManyInputs(4096), 1},
        LoadCase{"TooManyInputs", ManyInputs(4097), 3},
        LoadCase{"TooManyOutputs", kHead + [] {
                   // 4097 outputs, one more than the 4096 that load.
                   std::string lines;
                   for (int i = 0; i < 4097; ++i) lines += "output o uint8 NCHW 1 fill 0\n";
                   return lines;
                 }(), 3},
        LoadCase{"LongestName", ManyInputs(1, 4095), 1},
        LoadCase{"NameTooLong", ManyInputs(1, 4096), 3}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// A buffer is held to the bound of a model file: one of the bound and one byte past it.
TEST_F(SimTest, BufferAtTheBoundAndPast) {
  // The bound is 64 MiB. The text is the header followed by spaces. One byte over the bound gives
  // 2 and leaves id at -1, and exactly the bound loads. The over-bound case is tried first, so id
  // can still be checked for -1.
  const std::size_t bound = std::size_t{64} << 20;
  std::string text(bound + 1, ' ');
  const std::string head = "orvex-model oir\n";
  text.replace(0, head.size(), head);
  velmor::ModelType kind = velmor::MODEL_TYPE_OIR;
  EXPECT_EQ(sdk->LoadNetwork(text.data(), bound + 1, id, kind), 2);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(sdk->LoadNetwork(text.data(), bound, id, kind), 1);
}

// A null path or null buffer gives 5. A missing file or a directory gives 2. An id that belongs to
// no network gives 4 from every call, and the queries return empty lists.
TEST_F(SimTest, MisuseGivesStatusesNotCrashes) {
  velmor::ModelType kind = velmor::MODEL_TYPE_OIR;
  EXPECT_EQ(sdk->LoadNetwork(static_cast<const char*>(nullptr), id, kind), 5);
  EXPECT_EQ(sdk->LoadNetwork(nullptr, 10, id, kind), 5);
  EXPECT_EQ(sdk->LoadNetwork("/nonexistent/model.txt", id, kind), 2);
  testsupport::TempDir dir;
  EXPECT_EQ(sdk->LoadNetwork(dir.path().c_str(), id, kind), 2);
  EXPECT_EQ(id, -1);

  id = 42;
  std::vector<OrvexTensorInternal> list;
  EXPECT_EQ(Compile(), 4);
  EXPECT_EQ(sdk->Inference(id, list, list), 4);
  EXPECT_EQ(sdk->GetInputOrvexTensor(id, list), 4);
  EXPECT_EQ(sdk->GetOutputOrvexTensor(id, list), 4);
  EXPECT_TRUE(sdk->GetInputAttributeInfo(id).empty());
  EXPECT_TRUE(sdk->GetOutputAttributeInfo(id).empty());
  EXPECT_TRUE(sdk->GetNetworkOutputNames(id).empty());
  EXPECT_EQ(sdk->DestroyNetwork(id), 4);
}

// Backend ids outside 0 to 3, the ids GetSupportBackendId reports, give 7, and an empty list
// compiles. Each Load replaces id with the new network. "fail compile 9" fails every call, while
// "after 2" lets two calls succeed first. A second destroy of the same id gives 4.
TEST_F(SimTest, CompileChecksBackendsAndInjectedFailure) {
  ASSERT_EQ(Load(kHead), 1);
  EXPECT_EQ(Compile({0, 4}), 7);
  EXPECT_EQ(Compile({-1}), 7);
  EXPECT_EQ(Compile({}), 1);
  EXPECT_EQ(Compile({3, 2, 1, 0}), 1);
  ASSERT_EQ(Load(kHead + "fail compile 9\n"), 1);
  EXPECT_EQ(Compile(), 9);
  EXPECT_EQ(Compile(), 9);
  ASSERT_EQ(Load(kHead + "fail compile 8 after 2\n"), 1);
  EXPECT_EQ(Compile(), 1);
  EXPECT_EQ(Compile(), 1);
  EXPECT_EQ(Compile(), 8);
  EXPECT_EQ(Compile(), 8);
  EXPECT_EQ(sdk->DestroyNetwork(id), 1);
  EXPECT_EQ(sdk->DestroyNetwork(id), 4);
}

// Inference before compiling gives 6.
TEST_F(SimTest, InferenceCopiesAndFills) {
  ASSERT_EQ(Load(kTwoOutputs), 1);
  std::vector<OrvexTensorInternal> none;
  EXPECT_EQ(sdk->Inference(id, none, none), 6);
  ASSERT_EQ(Compile(), 1);

  unsigned char in0[4] = {1, 2, 3, 4};
  float in1[2] = {1.5f, -2.0f};
  std::vector<OrvexTensorInternal> inputs = {Tensor({1, 2, 2, 1}, velmor::DATA_TYPE_UINT8, in0),
                                             Tensor({2}, velmor::DATA_TYPE_FP32, in1)};
  unsigned char out0[6];
  int16_t out1 = 0;
  int32_t out2 = 0;
  // The 0xee fill shows which output bytes the inference wrote.
  std::memset(out0, 0xee, sizeof out0);
  std::vector<OrvexTensorInternal> outputs = {Tensor({6}, velmor::DATA_TYPE_UINT8, out0),
                                              Tensor({1, 1}, velmor::DATA_TYPE_INT16, &out1),
                                              Tensor({}, velmor::DATA_TYPE_INT32, &out2)};
  ASSERT_EQ(sdk->Inference(id, inputs, outputs), 1);
  // The 4-byte input is copied into the 6-byte output, and the 2 remaining bytes are zeroed.
  const unsigned char padded[6] = {1, 2, 3, 4, 0, 0};
  EXPECT_EQ(std::memcmp(out0, padded, 6), 0);
  int16_t expected1 = 0;
  // The int16 output copies from input 1, so it takes the first 2 bytes of the float 1.5f.
  std::memcpy(&expected1, in1, 2);  // the first two bytes of input 1
  EXPECT_EQ(out1, expected1);
  // "fill 1" sets each of the 4 bytes of the int32 to 1.
  EXPECT_EQ(out2, 0x01010101);

  // The caller's shapes decide the sizes: a shorter output takes the first bytes.
  outputs[0] = Tensor({2}, velmor::DATA_TYPE_UINT8, out0);
  std::memset(out0, 0xee, sizeof out0);
  ASSERT_EQ(sdk->Inference(id, inputs, outputs), 1);
  const unsigned char truncated[6] = {1, 2, 0xee, 0xee, 0xee, 0xee};
  EXPECT_EQ(std::memcmp(out0, truncated, 6), 0);
}

// Passing fewer tensors than the model declares gives 5. A null data pointer with a non-zero size
// also gives 5, while a zero-size tensor with a null pointer is accepted.
TEST_F(SimTest, InferenceRejectsWrongTensors) {
  ASSERT_EQ(Load(kTwoOutputs), 1);
  ASSERT_EQ(Compile(), 1);
  unsigned char bytes[64] = {};
  std::vector<OrvexTensorInternal> inputs = {Tensor({4}, velmor::DATA_TYPE_UINT8, bytes),
                                             Tensor({2}, velmor::DATA_TYPE_FP32, bytes)};
  std::vector<OrvexTensorInternal> outputs = {Tensor({6}, velmor::DATA_TYPE_UINT8, bytes),
                                              Tensor({1}, velmor::DATA_TYPE_INT16, bytes),
                                              Tensor({1}, velmor::DATA_TYPE_INT32, bytes)};
  std::vector<OrvexTensorInternal> short_inputs(inputs.begin(), inputs.begin() + 1);
  EXPECT_EQ(sdk->Inference(id, short_inputs, outputs), 5);
  std::vector<OrvexTensorInternal> short_outputs(outputs.begin(), outputs.begin() + 2);
  EXPECT_EQ(sdk->Inference(id, inputs, short_outputs), 5);
  outputs[2].data = nullptr;
  EXPECT_EQ(sdk->Inference(id, inputs, outputs), 5);
  outputs[2] = Tensor({0}, velmor::DATA_TYPE_INT32, nullptr);  // no bytes, no pointer needed
  EXPECT_EQ(sdk->Inference(id, inputs, outputs), 1);
}

// "after 2" lets two inferences succeed, then every later one returns -7.
TEST_F(SimTest, InjectedInferenceFailureAfterCalls) {
  ASSERT_EQ(Load("orvex-model oir\nfail inference -7 after 2\n"), 1);
  ASSERT_EQ(Compile(), 1);
  std::vector<OrvexTensorInternal> none;
  EXPECT_EQ(sdk->Inference(id, none, none), 1);
  EXPECT_EQ(sdk->Inference(id, none, none), 1);
  EXPECT_EQ(sdk->Inference(id, none, none), -7);
  EXPECT_EQ(sdk->Inference(id, none, none), -7);
}

// Tensors from GetInput/GetOutputOrvexTensor use buffers the SDK allocates, aligned to 4096 bytes.
// The size for fp32 with 2 elements is 8 bytes. Inference reads the data written into these
// buffers. A second request returns the same buffers.
TEST_F(SimTest, RuntimeTensorsAreHeldBySdk) {
  ASSERT_EQ(Load(kTwoOutputs), 1);
  ASSERT_EQ(Compile(), 1);
  std::vector<OrvexTensorInternal> inputs, outputs;
  ASSERT_EQ(sdk->GetInputOrvexTensor(id, inputs), 1);
  ASSERT_EQ(sdk->GetOutputOrvexTensor(id, outputs), 1);
  ASSERT_EQ(inputs.size(), 2u);
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_EQ(outputs[1].GetDataType(), velmor::DATA_TYPE_INT16);
  EXPECT_EQ(inputs[0].GetShape().dims[2], 2u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(inputs[0].data) % 4096, 0u);
  EXPECT_EQ(inputs[0].GetMemInfo().kind, velmor::kMemKindSdk);
  EXPECT_EQ(inputs[1].GetMemInfo().size, 8u);

  unsigned char* in = inputs[0].MutableBuffer<unsigned char>();
  for (int i = 0; i < 4; ++i) in[i] = static_cast<unsigned char>(10 + i);
  ASSERT_EQ(sdk->Inference(id, inputs, outputs), 1);
  const unsigned char expected[6] = {10, 11, 12, 13, 0, 0};
  EXPECT_EQ(std::memcmp(outputs[0].data, expected, 6), 0);

  std::vector<OrvexTensorInternal> again;
  ASSERT_EQ(sdk->GetInputOrvexTensor(id, again), 1);
  EXPECT_EQ(again[0].data, inputs[0].data);
  EXPECT_EQ(sdk->GetInputOrvexTensor(id, again), 5);  // the list must be empty
  // MemFree on an SDK-held tensor does not release the buffer, so the read through again still
  // sees 10.
  inputs[0].MemFree();                                 // SDK-held: left alone
  EXPECT_EQ(static_cast<unsigned char*>(again[0].data)[0], 10);
}

// Injected failures return their status even when it is 0, and leave the list empty. No compile is
// needed before these calls.
TEST_F(SimTest, RuntimeTensorInjectedFailures) {
  ASSERT_EQ(Load(kHead + "fail input_tensors 0\nfail output_tensors 3\n"), 1);
  std::vector<OrvexTensorInternal> list;
  EXPECT_EQ(sdk->GetInputOrvexTensor(id, list), 0);
  EXPECT_EQ(sdk->GetOutputOrvexTensor(id, list), 3);
  EXPECT_TRUE(list.empty());
}

// A tensor built from an fd MemInfo maps the file, so data is not null. MemInfo must sit at byte
// offset 40 in the tensor.
TEST_F(SimTest, DescriptorTensorMapsTheFile) {
  ASSERT_EQ(Load("orvex-model oir\ninput a uint8 UNDEFINED 3\noutput o uint8 UNDEFINED 5 copy\n"),
            1);
  ASSERT_EQ(Compile(), 1);
  testsupport::TempDir dir;
  const std::string path = (dir / "output0.bin").string();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 5), 0);
  velmor::MemInfo info{};
  info.fd = fd;
  info.size = 5;
  info.kind = velmor::kMemKindFd;
  OrvexTensorInternal output(Shape({5}), velmor::DATA_LAYOUT_UNDEFINED, velmor::DATA_TYPE_UINT8,
                             info);
  ASSERT_NE(output.data, nullptr);
  EXPECT_EQ(reinterpret_cast<const char*>(&output.GetMemInfo()) -
                reinterpret_cast<const char*>(&output),
            40);

  unsigned char in[3] = {'a', 'b', 'c'};
  std::vector<OrvexTensorInternal> inputs = {Tensor({3}, velmor::DATA_TYPE_UINT8, in)};
  std::vector<OrvexTensorInternal> outputs = {output};
  // The 3 input bytes go into the 5-byte mapped output, and the last 2 bytes are zeroed. That is
  // why the file reads "abc" and two zero bytes.
  ASSERT_EQ(sdk->Inference(id, inputs, outputs), 1);
  // MemFree on an fd tensor sets data to null and closes the descriptor.
  outputs[0].MemFree();
  EXPECT_EQ(outputs[0].data, nullptr);
  // F_GETFD returning -1 means the descriptor is no longer open.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
  EXPECT_EQ(testsupport::ReadFile(path), std::string("abc\0\0", 5));
}

// Create accepts a flag alone or a backend path and a flag. A path that does not exist with false
// gives a null SDK, while "/" with true gives one.
TEST(SimCreateTest, DynamicBackendPath) {
  EXPECT_TRUE(velmor::IOrvexInternal::Create(true));
  EXPECT_TRUE(velmor::IOrvexInternal::Create("/", true));
  EXPECT_FALSE(velmor::IOrvexInternal::Create("/nonexistent/backends", false));
  auto sdk = velmor::IOrvexInternal::Create(false);
  EXPECT_EQ(sdk->GetOrvexSdkVersion(), "1.0.0-sim");
  EXPECT_EQ(sdk->GetSupportBackendId(), (std::vector<int32_t>{0, 1, 2, 3}));
}

// One test, since the loggers are process-wide: their state before and after set-up.
TEST(SimLoggingTest, DefaultsAndConfigure) {
  using velmor_ai::LogSeverity;
  // Each severity has one process-wide logger. By default, debug is off with no sinks, error is
  // on, and fatal is on with one sink that writes to stdout and adds a newline.
  auto& debug = velmor_ai::SimpleLogger<LogSeverity::Debug>::Get();
  auto& error = velmor_ai::SimpleLogger<LogSeverity::Error>::Get();
  auto& fatal = velmor_ai::SimpleLogger<LogSeverity::Fatal>::Get();
  auto& trace = velmor_ai::SimpleLogger<LogSeverity::Trace>::Get();
  EXPECT_FALSE(debug.enabled);
  EXPECT_TRUE(debug.sinks.empty());
  EXPECT_TRUE(error.enabled);
  EXPECT_TRUE(fatal.enabled);
  ASSERT_EQ(fatal.sinks.size(), 1u);

  ::testing::internal::CaptureStdout();
  fatal.sinks[0]->WriteRecord("Fatal: x");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Fatal: x\n");

  // After this call, debug is on with one sink, trace stays off with no sinks, and fatal keeps its
  // single sink.
  velmor_ai::ConfigureLogging(true, false, LogSeverity::Debug);
  EXPECT_TRUE(debug.enabled);
  EXPECT_EQ(debug.sinks.size(), 1u);
  EXPECT_EQ(fatal.sinks.size(), 1u);
  EXPECT_FALSE(trace.enabled);
  EXPECT_TRUE(trace.sinks.empty());

  // After this call, error is off, and fatal stays on but has no sinks left.
  velmor_ai::ConfigureLogging(false, true, LogSeverity::Fatal);
  EXPECT_FALSE(error.enabled);
  EXPECT_TRUE(fatal.enabled);
  EXPECT_TRUE(fatal.sinks.empty());
}

}  // namespace
