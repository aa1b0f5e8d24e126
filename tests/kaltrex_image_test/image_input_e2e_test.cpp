// End-to-end image input of kaltrex_image_test: hostile files refused, images read from pipes.
#include "fifo_writer.h"
#include "image_files.h"
#include "image_fixtures.h"
#include "sanitizers.h"

#include <process.h>
#include <temp_dir.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kit {
// googletest prints a failing parameter through this overload, so a hostile file shows up by its
// name and not by its raw bytes.
void PrintTo(const HostileFile& file, std::ostream* out) { *out << file.name; }
}  // namespace kit

namespace {

using testsupport::ProcessResult;

class ImageInputTest : public ::testing::Test {
 protected:
  // Every test of this fixture gets its own temporary directory, holding the model file that Run
  // names with -p.
  ImageInputTest() { testsupport::WriteFile(dir_ / "model.tflite", "model\n"); }

  // input is fed to the child as its standard input, and the image path is resolved against dir_.
  // The 60-second timeout turns a decode that loops for ever into timed_out instead of a hung
  // test.
  ProcessResult Run(const std::string& image, const std::string& input = std::string(),
                    std::size_t maxResidentBytes = 0) {
    testsupport::ProcessOptions options;
    options.working_dir = dir_.str();
    options.input = input;
    options.max_resident_bytes = maxResidentBytes;
    options.timeout_seconds = 60;
    return testsupport::RunProcess(
        {KALTREX_IMAGE_TEST_EXE, "-p", "model.tflite", "-d", image, "-t", "1", "-s", "1,3,3,3"},
        options);
  }

  // A refusal is an ordinary exit with status 1, no signal and exactly one stderr line. That line
  // quotes the image path as it was given on the command line.
  static void ExpectRefused(const ProcessResult& r, const std::string& image) {
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Error! cannot prepare the input tensor from image \"" + image +
                         "\": the file cannot be opened or decoded\n");
  }

  // at points at the newline before "Input_data:[", so the substring starts one past it and stops
  // before the next newline. If no newline follows, find returns npos and substr takes the rest of
  // the output.
  static std::string InputLine(const ProcessResult& r) {
    const auto at = r.out.find("\nInput_data:[");
    if (at == std::string::npos) return "";
    return r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
  }

  testsupport::TempDir dir_;
};

class HostileImageTest : public ImageInputTest,
                         public ::testing::WithParamInterface<kit::HostileFile> {};

TEST_P(HostileImageTest, IsRefusedWithOneLineAndStatusOne) {
  testsupport::WriteFile(dir_ / GetParam().name, GetParam().bytes);
  ExpectRefused(Run(GetParam().name), GetParam().name);
}

// Parameter names come from the file names because googletest accepts no dots in test names.
INSTANTIATE_TEST_SUITE_P(Files, HostileImageTest, ::testing::ValuesIn(kit::HostileImageFiles()),
                         [](const ::testing::TestParamInfo<kit::HostileFile>& info) {
                           return kit::TestNameOf(info.param.name);
                         });

// Inputs that cannot be read whole, or are longer than stb_image takes (an int
// counts the bytes), refused before anything is decoded.
struct UnreadableImage {
  const char* name;
  const char* path;
};

class UnreadableImageTest : public ImageInputTest,
                            public ::testing::WithParamInterface<UnreadableImage> {
 protected:
  // truncate grows each 8-byte file with a hole, so the files occupy little disk space yet report
  // huge sizes. 2^31 is one past the largest int, and 2^32 + 8 wraps to 8 when held in 32 bits.
  UnreadableImageTest() {
    // Sparse: PNG signatures followed by 2^31 bytes and by more than 2^32.
    for (const auto& file : {std::make_pair("long.png", off_t{1} << 31),
                             std::make_pair("past32.png", (off_t{1} << 32) + 8)}) {
      const std::string path = (dir_ / file.first).string();
      testsupport::WriteFile(path, "\x89PNG\r\n\x1a\n");
      EXPECT_EQ(truncate(path.c_str(), file.second), 0);
    }
  }
};

// Refused before much is read: far below what 64 MiB of a stream take (70 MB
// natively, 260 MB under AddressSanitizer, which starts at 37 MB).
TEST_P(UnreadableImageTest, IsRefusedBeforeMuchIsRead) {
  // The shift by 20 turns the count into MiB: the child may hold 96 MiB under AddressSanitizer and
  // 48 MiB otherwise.
  const ProcessResult r = Run(GetParam().path, "", std::size_t{UNDER_ASAN ? 96 : 48} << 20);
  EXPECT_FALSE(r.memory_exceeded);
  ExpectRefused(r, GetParam().path);
}

// /dev/zero never ends and "." is a directory. Reading /proc/self/mem from its start fails,
// because address zero is not mapped in the child.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableImageTest,
    ::testing::Values(UnreadableImage{"EndlessStream", "/dev/zero"},
                      UnreadableImage{"LongerThanAnIntCounts", "long.png"},
                      UnreadableImage{"Past32Bits", "past32.png"},
                      UnreadableImage{"Directory", "."},
                      UnreadableImage{"ReadError", "/proc/self/mem"}),
    [](const ::testing::TestParamInfo<UnreadableImage>& info) { return info.param.name; });

// stb_image would take up to 2 GiB of it; a stream is refused once it passes 64 MiB.
TEST_F(ImageInputTest, RefusesAnEndlessStreamBehindAnImageSignature) {
  // With SIGPIPE ignored, the writer's writes after the child closes its end fail with an error
  // instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const kit::FifoWriter writer(fifo, "\x89PNG\r\n\x1a\n", true);
  testsupport::ProcessOptions options;
  options.working_dir = dir_.str();
  // Above what the 64 MiB read takes (70 MB natively, 90 MB under qemu, 260 MB
  // under AddressSanitizer), below what twice that would.
  options.max_resident_bytes = std::size_t{UNDER_ASAN ? 384 : 120} << 20;
  const ProcessResult r = testsupport::RunProcess(
      {KALTREX_IMAGE_TEST_EXE, "-p", "model.tflite", "-d", "fifo", "-t", "1", "-s", "1,3,3,3"},
      options);
  EXPECT_FALSE(r.memory_exceeded);
  ExpectRefused(r, "fifo");
}

struct PipedImage {
  const char* name;
  std::string bytes;
};

// Each row is a zero filter byte followed by width*3 RGB bytes of the pattern. For 5 x 4 that is 4
// rows of 16 bytes, 64 in all.
std::string StoredPng(uint32_t width, uint32_t height) {
  const kit::Pixels pattern = kit::Pattern(width, height, 3);
  std::string rows;
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back('\0');
    // The row offset y*width*3 is computed in uint32_t; for 160 x 160 it stays below 77000.
    rows.append(reinterpret_cast<const char*>(pattern.data.data()) + y * width * 3, width * 3);
  }
  return kit::PngFile(width, height, 8, 2, rows);
}

std::vector<PipedImage> PipedImages() {
  // The large one is read from a pipe in more than one piece.
  std::vector<PipedImage> images = {{"image.png", StoredPng(5, 4)},
                                    {"large.png", StoredPng(160, 160)}};
  for (const kit::ImageFile& file : kit::ValidImageFiles()) {
    // Only these two valid files are piped, and each is given a fixed name that keeps its format's
    // extension.
    if (file.name == "colour_progressive.jpg" || file.name == "bmp_24bit.bmp") {
      images.push_back({file.name == "bmp_24bit.bmp" ? "image.bmp" : "image.jpg", file.bytes});
    }
  }
  return images;
}

TEST_F(ImageInputTest, StandardInputAndFifoGiveTheTensorOfTheRegularFile) {
  signal(SIGPIPE, SIG_IGN);
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The regular file's Input_data line is the reference. The same bytes read through /dev/stdin
  // and through the fifo must give exactly that line.
  for (const PipedImage& image : PipedImages()) {
    SCOPED_TRACE(image.name);
    testsupport::WriteFile(dir_ / image.name, image.bytes);
    const ProcessResult file = Run(image.name);
    ASSERT_EQ(file.exit_code, 0) << file.err;
    const std::string expected = InputLine(file);
    ASSERT_NE(expected, "");

    const ProcessResult stdinPipe = Run("/dev/stdin", image.bytes);
    EXPECT_EQ(stdinPipe.exit_code, 0) << stdinPipe.err;
    EXPECT_EQ(InputLine(stdinPipe), expected);

    ProcessResult fromFifo;
    {
      const kit::FifoWriter writer(fifo, image.bytes);
      fromFifo = Run("fifo");
    }
    EXPECT_EQ(fromFifo.exit_code, 0) << fromFifo.err;
    EXPECT_EQ(InputLine(fromFifo), expected);
  }
}

}  // namespace
