// Command-line options: defaults, normalisation, list handling, errors.
#include "runner_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// "1,1,...": `items` ones.
std::string LongList(std::size_t items) {
  // Builds a comma list of `items` ones for list-length tests. With items 3 it gives "1,1,1", and
  // with 0 or 1 it gives "1".
  std::string text = "1";
  for (std::size_t i = 1; i < items; ++i) text += ",1";
  return text;
}

// Mimics main's argv: it puts a program name in front, collects mutable char pointers into the
// strings and adds a null terminator. args is taken by value, so the strings outlive the call.
// argc counts the strings only, not the terminating null.
int Parse(std::vector<std::string> args, RunnerOptions& options) {
  args.insert(args.begin(), "orvex_runner");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  return ParseRunnerOptions(static_cast<int>(args.size()), argv.data(), options);
}

// The record a parse with no arguments must produce. The fields set here hold parser defaults, and
// every other field keeps its default-constructed value.
RunnerOptions Defaults() {
  RunnerOptions options;
  options.framework = "oir";
  options.model_type = 0;
  options.profiling = 0;
  options.run_loop = 1;
  options.warmup = 0;
  options.saveInOutBin = options.save_cache = options.version = options.load_from_buffer = false;
  return options;
}

// Compares every field separately. A field added to RunnerOptions goes unchecked until it is
// listed here.
void ExpectSame(const RunnerOptions& a, const RunnerOptions& e) {
  EXPECT_EQ(a.model_path, e.model_path);
  EXPECT_EQ(a.dynamic_backend, e.dynamic_backend);
  EXPECT_EQ(a.framework, e.framework);
  EXPECT_EQ(a.compute_device, e.compute_device);
  EXPECT_EQ(a.input_shape, e.input_shape);
  EXPECT_EQ(a.data_path, e.data_path);
  EXPECT_EQ(a.multidata_path, e.multidata_path);
  EXPECT_EQ(a.multidata_output_path, e.multidata_output_path);
  EXPECT_EQ(a.input_datatype, e.input_datatype);
  EXPECT_EQ(a.output_path, e.output_path);
  EXPECT_EQ(a.data_layerout, e.data_layerout);
  EXPECT_EQ(a.saveInOutBin, e.saveInOutBin);
  EXPECT_EQ(a.model_type, e.model_type);
  EXPECT_EQ(a.profiling, e.profiling);
  EXPECT_EQ(a.save_cache, e.save_cache);
  EXPECT_EQ(a.cache_path, e.cache_path);
  EXPECT_EQ(a.version, e.version);
  EXPECT_EQ(a.udo_lib_path, e.udo_lib_path);
  EXPECT_EQ(a.load_from_buffer, e.load_from_buffer);
  EXPECT_EQ(a.run_loop, e.run_loop);
  EXPECT_EQ(a.warmup, e.warmup);
  EXPECT_EQ(a.backend_config_path, e.backend_config_path);
  EXPECT_EQ(a.threads, e.threads);
  EXPECT_EQ(a.use_runtime_memory, e.use_runtime_memory);
  EXPECT_EQ(a.use_fd_create_inout_tensors, e.use_fd_create_inout_tensors);
  EXPECT_EQ(a.dp_optimize, e.dp_optimize);
  EXPECT_EQ(a.setBackendsMode, e.setBackendsMode);
}

// expect turns a copy of Defaults() into the record the arguments must produce.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(RunnerOptions&)> expect;  // applied to the defaults
};

class OptionTest : public ::testing::TestWithParam<OptionCase> {};

// A successful parse returns 0 and writes nothing to stderr.
TEST_P(OptionTest, FillsRecord) {
  RunnerOptions options;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(Parse(GetParam().args, options), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  RunnerOptions expected = Defaults();
  GetParam().expect(expected);
  ExpectSame(options, expected);
}

// The cases show these rules. framework and input_shape lose every whitespace character, including
// tabs and newlines. compute_device items are trimmed, and empty items are dropped, but an item of
// only spaces stays as it is. data_path items are kept untrimmed, with empty items kept. An empty
// list value adds nothing. Unknown options and free words are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionTest,
    ::testing::Values(
        OptionCase{"NoArguments", {}, [](RunnerOptions&) {}},
        OptionCase{"EveryText",
                   {"--model_path", "m.oir", "--dynamic_backend=/lib/be", "--output_path", "o.txt",
                    "--multidata_path", "md", "--multidata_output_path", "mo", "--cache_path", "c",
                    "--udo_lib_path", "u.so", "--backend_config_path", "b.json"},
                   [](RunnerOptions& o) {
                     // Options accept both "--name value" and "--name=value" forms.
                     o.model_path = "m.oir";
                     o.dynamic_backend = "/lib/be";
                     o.output_path = "o.txt";
                     o.multidata_path = "md";
                     o.multidata_output_path = "mo";
                     o.cache_path = "c";
                     o.udo_lib_path = "u.so";
                     o.backend_config_path = "b.json";
                   }},
        OptionCase{"EveryFlag",
                   {"--saveInOutBin", "--save_cache", "--version", "--load_from_buffer",
                    "--use_runtime_memory", "--use_fd_create_inout_tensors", "--dp_optimize"},
                   [](RunnerOptions& o) {
                     // Flags take no value and set their field to true.
                     o.saveInOutBin = o.save_cache = o.version = o.load_from_buffer = true;
                     o.use_runtime_memory = o.use_fd_create_inout_tensors = o.dp_optimize = true;
                   }},
        OptionCase{"EveryInteger",
                   {"--model_type", "7", "--profiling", "3", "--run_loop", "-2", "--warmup",
                    "0x10", "--threads", "4", "--setBackendsMode", "-1"},
                   [](RunnerOptions& o) {
                     // Integers may be negative, and a "0x" prefix reads as hexadecimal, so "0x10"
                     // gives a warmup of 16.
                     o.model_type = 7;
                     o.profiling = 3;
                     o.run_loop = -2;
                     o.warmup = 16;
                     o.threads = 4;
                     o.setBackendsMode = -1;
                   }},
        OptionCase{"FrameworkSpacesRemoved", {"--framework", " o i\tr "},
                   [](RunnerOptions& o) { o.framework = "oir"; }},
        OptionCase{"InputShapeSpacesRemoved", {"--input_shape", "1, 3, 224,\n224; 2"},
                   [](RunnerOptions& o) { o.input_shape = "1,3,224,224;2"; }},
        OptionCase{"DevicesTrimmedEmptyDropped", {"--compute_device", " CPU ,NPU,,"},
                   [](RunnerOptions& o) { o.compute_device = {"CPU", "NPU"}; }},
        OptionCase{"BlankDeviceKept", {"--compute_device", "CPU, ,NPU"},
                   [](RunnerOptions& o) { o.compute_device = {"CPU", " ", "NPU"}; }},
        OptionCase{"LeadingCommaDropped", {"--compute_device", ",\tGPU\n"},
                   [](RunnerOptions& o) { o.compute_device = {"GPU"}; }},
        OptionCase{"RepeatedListsCollect",
                   {"--compute_device", "CPU", "--compute_device", "NPU", "--data_layerout", "1",
                    "--data_layerout", "2,0"},
                   [](RunnerOptions& o) {
                     // Repeated list options append and do not replace, so "1" then "2,0" gives
                     // {1, 2, 0}.
                     o.compute_device = {"CPU", "NPU"};
                     o.data_layerout = {1, 2, 0};
                   }},
        OptionCase{"DataPathsKept", {"--data_path", " a.bin,b .bin"},
                   [](RunnerOptions& o) { o.data_path = {" a.bin", "b .bin"}; }},
        OptionCase{"DataPathEmptyItem", {"--data_path", ",a"},
                   [](RunnerOptions& o) { o.data_path = {"", "a"}; }},
        OptionCase{"UnsignedLists", {"--data_layerout", "0,1", "--input_datatype", "6,7"},
                   [](RunnerOptions& o) {
                     // input_datatype takes an unsigned list just as data_layerout does.
                     o.data_layerout = {0, 1};
                     o.input_datatype = {6, 7};
                   }},
        OptionCase{"EmptyListArguments", {"--data_layerout=", "--compute_device", ""},
                   [](RunnerOptions&) {}},
        OptionCase{"UnknownOptionsAndFreeArguments",
                   {"--bogus", "-x", "free", "--model_path", "m", "word", "--other=1"},
                   [](RunnerOptions& o) { o.model_path = "m"; }},
        // Only texts that the option parser matches have a length limit.
        OptionCase{"LongTextValuesAndLists",
                   {"--output_path", std::string(40000, 'p'), "--data_path",
                    std::string(40000, 'd') + ",e", "--data_layerout", LongList(3000), "--",
                    "-" + std::string(40000, 'x')},
                   [](RunnerOptions& o) {
                     // Values of 40000 characters and lists of 3000 items are accepted. The "--"
                     // ends the options, so the long dash word after it is a free argument and is
                     // never checked.
                     o.output_path = std::string(40000, 'p');
                     o.data_path = {std::string(40000, 'd'), "e"};
                     o.data_layerout.assign(3000, 1);
                   }},
        // Long arguments that the parser skips are dropped before it sees them.
        OptionCase{"LongUnknownOptionsAndFreeArguments",
                   {"--" + std::string(5000, 'z'), "--model_path", "m.txt",
                    "--" + std::string(40000, 'q') + "=1", "-" + std::string(40000, 'x'),
                    std::string(40000, 'w'), "--run_loop", "3"},
                   [](RunnerOptions& o) {
                     // Unknown options and free words of any length are skipped without error, and
                     // the known options around them still apply.
                     o.model_path = "m.txt";
                     o.run_loop = 3;
                   }},
        OptionCase{"LongValueBeginningWithADash", {"--output_path", "-" + std::string(40000, 'p')},
                   [](RunnerOptions& o) { o.output_path = "-" + std::string(40000, 'p'); }},
        OptionCase{"NumbersUpToTheLimit",
                   {"--run_loop", std::string(4095, '0') + "7", "--input_datatype",
                    "2," + std::string(4095, '0') + "3", "--warmup=" + std::string(4086, '0') + "5"},
                   [](RunnerOptions& o) {
                     // Each number here is exactly 4096 characters long: 4095 zeros and a digit,
                     // or 4086 zeros and a digit after the 9 characters of "--warmup=". In the
                     // list, the limit applies to each item, so "2," before the long item does not
                     // count against it.
                     o.run_loop = 7;
                     o.input_datatype = {2, 3};
                     o.warmup = 5;
                   }}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// An argument list that must make the parse fail.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
};

class OptionErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Seeds two fields to check that a failed parse leaves the record unchanged. The expected result
// is 1, with a one-line message, a blank line and then the help text on stderr.
TEST_P(OptionErrorTest, ReportsWithHelpAndLeavesRecord) {
  RunnerOptions options;
  options.model_path = "untouched";
  options.run_loop = 99;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Parse(GetParam().args, options), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The first "\n\n" must also be the first newline, and it must not be at position 0. That proves
  // the error text is one non-empty line.
  const std::string::size_type blank = err.find("\n\n");
  ASSERT_NE(blank, std::string::npos) << err;
  EXPECT_GT(blank, 0u);
  EXPECT_EQ(err.find('\n'), blank) << "a one-line error text comes first: " << err;
  EXPECT_NE(err.find("Usage:", blank), std::string::npos);
  // The help text must list the InternalGroup options as well as the usage.
  EXPECT_NE(err.find("InternalGroup options:"), std::string::npos);
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(options.model_path, "untouched");
  EXPECT_EQ(options.run_loop, 99);
}

// The cases cover a non-number, a missing value, a bad or empty list item, a negative unsigned
// value and 2147483648 for an int option. An error wins over --help. Text past the length limit in
// a matched option, a short-option group, a number or a list item also fails, even after a long
// skipped option.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionErrorTest,
    ::testing::Values(ErrorCase{"IntegerNotANumber", {"--run_loop", "abc"}},
                      ErrorCase{"MissingValue", {"--model_path"}},
                      ErrorCase{"BadListItem", {"--data_layerout", "0,x"}},
                      ErrorCase{"NegativeUnsigned", {"--input_datatype", "-1"}},
                      ErrorCase{"EmptyUnsignedItem", {"--input_datatype", "1,,2"}},
                      ErrorCase{"IntegerOutOfRange", {"--threads", "2147483648"}},
                      ErrorCase{"ErrorBeatsHelp", {"--help", "--warmup", "x"}},
                      ErrorCase{"LongOption", {"--output_path=" + std::string(30000, 'p')}},
                      ErrorCase{"LongShortOptionGroup", {"-x" + std::string(30000, 'h')}},
                      ErrorCase{"LongNumber", {"--run_loop", std::string(30000, '1')}},
                      ErrorCase{"LongListItem", {"--data_layerout", "1," + std::string(4097, '0')}},
                      ErrorCase{"LongNumberAfterALongUnknownOption",
                                {"--" + std::string(5000, 'z'), "--warmup",
                                 std::string(5000, '2')}},
                      // A "--" taken as a value does not end the options.
                      ErrorCase{"LongOptionAfterADashDashValue",
                                {"--output_path", "--", "--model_path=" + std::string(120000, 'm')}}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The matcher recurses once per character: longer texts are refused first.
TEST(OptionTooLongTest, NamesTheLengthAndTheLimit) {
  // "--output_path=" is 14 characters, so with 4084 'p' the argument is 4098 characters, past the
  // 4096 limit. The message quotes only a leading part of the argument, followed by "...".
  RunnerOptions options;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Parse({"--model_path", "m", "--output_path=" + std::string(4084, 'p')}, options), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.substr(0, err.find('\n')),
            "Argument '--output_path=pppppppppppppppppp...' is too long to parse: 4098 characters, "
            "at most 4096");
}

}  // namespace
