// The Kaltrex framework stand-in: network life cycle, misuse codes and the output formula.
#include <kaltrex/IKaltrex.h>

#include <temp_dir.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace velmor;

// Each test gets a fresh object created with a backend directory, and a model file that really
// exists in its own temporary directory, since a load of a missing path fails.
class FrameworkTest : public ::testing::Test {
 protected:
  FrameworkTest() : kaltrex_(IKaltrex::Create("/opt/backends/")) {
    // The model file is written before any test body runs; its content only has to exist.
    testsupport::WriteFile(model_, "model");
  }

  // A loaded and compiled network with the given inputs and outputs.
  int32_t Ready(std::vector<std::string> inputs, std::vector<std::string> outputs) {
    // Only the names change; params_ keeps its one shape and is reused, so a second Ready in one
    // test overwrites the names of the first.
    params_.inputNames = std::move(inputs);
    params_.outputNames = std::move(outputs);
    int32_t id = -1;
    // EXPECT rather than ASSERT: on a failed load id stays -1, and the later calls on it then
    // report KALTREX_UNKNOWN_NETWORK instead of stopping the test here.
    EXPECT_EQ(kaltrex_->LoadNetwork(model_.c_str(), &id, FRONTEND_TFLITE, &params_, 2, 0),
              KALTREX_SUCCESS);
    EXPECT_EQ(kaltrex_->CompileNetwork(id, &flags_, &devices_), KALTREX_SUCCESS);
    return id;
  }

  testsupport::TempDir dir_;
  // dir_ is declared before model_, so it is built first; model_'s initializer needs it.
  std::string model_ = (dir_ / "model.tflite").string();
  IKaltrexPtr kaltrex_;
  ModelParams params_{0, {"input"}, {TensorShape{{1, 2, 2, 3, 0}, 4}}, {"out"}};
  CompileFlags flags_{false, false, false, false};
  // The accepted device list; the test at 294 shows that an empty list, both names in one string,
  // or an unknown name each give KALTREX_NOT_SUPPORTED.
  std::vector<std::string> devices_{"CpuAcc", "CpuRef"};
};

// GetInfo quotes the directory given to Create; a null directory still yields an object, with
// empty quotes.
TEST_F(FrameworkTest, InfoNamesTheBackendDirectory) {
  EXPECT_EQ(kaltrex_->GetInfo(), "Kaltrex framework stand-in 1.0, dynamic backends in \"/opt/backends/\"");
  const IKaltrexPtr noDir = IKaltrex::Create(nullptr);
  ASSERT_TRUE(noDir);
  EXPECT_EQ(noDir->GetInfo(), "Kaltrex framework stand-in 1.0, dynamic backends in \"\"");
}

// Two loads of the same model get different ids, and a load that fails leaves the id argument
// untouched at -1.
TEST_F(FrameworkTest, LoadWritesFreshIdsOnlyForExistingModels) {
  int32_t first = -1, second = -1, missing = -1;
  EXPECT_EQ(kaltrex_->LoadNetwork(model_.c_str(), &first, FRONTEND_KALTREX, &params_, 2, 0),
            KALTREX_SUCCESS);
  EXPECT_EQ(kaltrex_->LoadNetwork(model_.c_str(), &second, FRONTEND_TF, &params_, 2, 0),
            KALTREX_SUCCESS);
  EXPECT_GE(first, 0);
  EXPECT_NE(first, second);
  const std::string absent = (dir_ / "absent.tflite").string();
  EXPECT_EQ(kaltrex_->LoadNetwork(absent.c_str(), &missing, FRONTEND_TFLITE, &params_, 2, 0),
            KALTREX_FAILURE);
  EXPECT_EQ(missing, -1);
}

// Misuse returns a status and leaves the object usable: null arguments or frontend 5 are invalid,
// id -1 is unknown to every operation, and a network is unknown again once unloaded.
TEST_F(FrameworkTest, MisuseIsReportedNotFatal) {
  int32_t id = -1;
  EXPECT_EQ(kaltrex_->LoadNetwork(nullptr, &id, FRONTEND_TFLITE, &params_, 2, 0),
            KALTREX_INVALID_ARGUMENT);
  EXPECT_EQ(kaltrex_->LoadNetwork(model_.c_str(), nullptr, FRONTEND_TFLITE, &params_, 2, 0),
            KALTREX_INVALID_ARGUMENT);
  EXPECT_EQ(kaltrex_->LoadNetwork(model_.c_str(), &id, FRONTEND_TFLITE, nullptr, 2, 0),
            KALTREX_INVALID_ARGUMENT);
  EXPECT_EQ(kaltrex_->LoadNetwork(model_.c_str(), &id, static_cast<FrontendId>(5), &params_, 2, 0),
            KALTREX_INVALID_ARGUMENT);
  EXPECT_EQ(id, -1);

  std::vector<DataContainer> in, out;
  EXPECT_EQ(kaltrex_->SerializeNetwork("Kaltrex", -1), KALTREX_UNKNOWN_NETWORK);
  EXPECT_EQ(kaltrex_->CompileNetwork(-1, &flags_, &devices_), KALTREX_UNKNOWN_NETWORK);
  EXPECT_EQ(kaltrex_->RunInference(-1, in, out, 3), KALTREX_UNKNOWN_NETWORK);
  EXPECT_EQ(kaltrex_->UnloadNetwork(-1), KALTREX_UNKNOWN_NETWORK);

  ASSERT_EQ(kaltrex_->LoadNetwork(model_.c_str(), &id, FRONTEND_TFLITE, &params_, 2, 0),
            KALTREX_SUCCESS);
  EXPECT_EQ(kaltrex_->SerializeNetwork(nullptr, id), KALTREX_INVALID_ARGUMENT);
  EXPECT_EQ(kaltrex_->CompileNetwork(id, nullptr, &devices_), KALTREX_INVALID_ARGUMENT);
  EXPECT_EQ(kaltrex_->CompileNetwork(id, &flags_, nullptr), KALTREX_INVALID_ARGUMENT);
  for (const std::vector<std::string>& devices :
       {std::vector<std::string>{}, {"CpuAcc CpuRef"}, {"CpuAcc", "Gpu"}}) {
    EXPECT_EQ(kaltrex_->CompileNetwork(id, &flags_, &devices), KALTREX_NOT_SUPPORTED);
  }
  std::vector<DataContainer> one{std::vector<uint8_t>{1}};
  std::vector<DataContainer> result{std::vector<uint8_t>{0}};
  // A run before CompileNetwork fails and writes nothing, so the output keeps its 0.
  EXPECT_EQ(kaltrex_->RunInference(id, one, result, 3), KALTREX_FAILURE) << "not compiled";
  EXPECT_EQ(std::get<std::vector<uint8_t>>(result[0])[0], 0);

  EXPECT_EQ(kaltrex_->CompileNetwork(id, &flags_, &devices_), KALTREX_SUCCESS);
  std::vector<DataContainer> two{std::vector<uint8_t>{1}, std::vector<uint8_t>{2}};
  // params_ names one input and one output, so two inputs, or an empty output list, are refused.
  EXPECT_EQ(kaltrex_->RunInference(id, two, result, 3), KALTREX_INVALID_ARGUMENT);
  EXPECT_EQ(kaltrex_->RunInference(id, one, in, 3), KALTREX_INVALID_ARGUMENT);

  EXPECT_EQ(kaltrex_->Reserved3(), KALTREX_NOT_SUPPORTED);
  EXPECT_EQ(kaltrex_->Reserved6(), KALTREX_NOT_SUPPORTED);

  EXPECT_EQ(kaltrex_->UnloadNetwork(id), KALTREX_SUCCESS);
  EXPECT_EQ(kaltrex_->UnloadNetwork(id), KALTREX_UNKNOWN_NETWORK);
  EXPECT_EQ(kaltrex_->RunInference(id, one, result, 3), KALTREX_UNKNOWN_NETWORK);
}

// With inputs {1, 2, 200}, {0.5} and an empty one: output 0, element 0 is 1 + 0.5 = 1.5; the byte
// output at k = 1 gets 2.5, 200.5 and 1.5 with the fraction dropped, giving 2, 200 and 1; the
// empty input adds nothing.
TEST_F(FrameworkTest, OutputsSumInputElementsShiftedByTheOutputIndex) {
  const int32_t id = Ready({"bytes", "floats", "empty"}, {"f", "b", "i"});
  std::vector<DataContainer> inputs{std::vector<uint8_t>{1, 2, 200}, std::vector<float>{0.5f},
                                    std::vector<int32_t>{}};
  std::vector<DataContainer> outputs{std::vector<float>(4), std::vector<uint8_t>(3),
                                     std::vector<int32_t>(2)};
  ASSERT_EQ(kaltrex_->RunInference(id, inputs, outputs, 3), KALTREX_SUCCESS);
  // Output k, element j: bytes[(j + k) % 3] + floats[0].
  EXPECT_EQ(std::get<std::vector<float>>(outputs[0]), (std::vector<float>{1.5f, 2.5f, 200.5f, 1.5f}));
  EXPECT_EQ(std::get<std::vector<uint8_t>>(outputs[1]), (std::vector<uint8_t>{2, 200, 1}));
  EXPECT_EQ(std::get<std::vector<int32_t>>(outputs[2]), (std::vector<int32_t>{200, 1}));
}

TEST_F(FrameworkTest, IntegerOutputsWrapAndNoInputsGiveZeros) {
  const int32_t id = Ready({"a", "b"}, {"bytes"});
  std::vector<DataContainer> inputs{std::vector<uint8_t>{200}, std::vector<int32_t>{-300}};
  std::vector<DataContainer> outputs{std::vector<uint8_t>(2, 9)};
  ASSERT_EQ(kaltrex_->RunInference(id, inputs, outputs, 3), KALTREX_SUCCESS);
  // 200 + (-300) = -100, which wraps in a byte to 256 - 100 = 156 in every element.
  EXPECT_EQ(std::get<std::vector<uint8_t>>(outputs[0]), (std::vector<uint8_t>{156, 156}));  // -100

  const int32_t none = Ready({}, {"f"});
  std::vector<DataContainer> noInputs;
  std::vector<DataContainer> floats{std::vector<float>(3, 7.0f)};
  ASSERT_EQ(kaltrex_->RunInference(none, noInputs, floats, 3), KALTREX_SUCCESS);
  // With no inputs the sum is 0, written over the 7.0s already there.
  EXPECT_EQ(std::get<std::vector<float>>(floats[0]), std::vector<float>(3, 0.0f));
}

TEST(FrameworkHandleTest, DestroyAcceptsOnlyLiveObjects) {
  IKaltrex::Destroy(nullptr);
  IKaltrexPtr kaltrex = IKaltrex::Create("/etc/");
  // Released, so the smart pointer does not call Destroy a third time when the test ends.
  IKaltrex* raw = kaltrex.release();
  IKaltrex::Destroy(raw);
  IKaltrex::Destroy(raw);  // already gone: ignored
  int notAnObject = 0;
  // The test passes if Destroy ignores null, an object already destroyed and the address of a
  // plain int without crashing.
  IKaltrex::Destroy(reinterpret_cast<IKaltrex*>(&notAnObject));
}

}  // namespace
