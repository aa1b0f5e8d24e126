// Fuzz target: the input-shape option text, split by SplitByAny and parsed by ParseInputShapes.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tensor_setup.h"

namespace {

using fuzzsupport::Check;

// Far beyond any real option text; keeps every input quick.
constexpr size_t kMaxInput = 1 << 20;

// The pieces are exactly the maximal runs of the text's characters that are
// neither a delimiter nor a line feed, in order.
void CheckPieces(const std::string& text, const std::set<char>& delimiters,
                 const std::vector<std::string>& pieces) {
  const auto is_break = [&](char c) { return c == '\n' || delimiters.count(c) != 0; };
  std::string::size_type at = 0;
  for (const std::string& piece : pieces) {
    while (at < text.size() && is_break(text[at])) ++at;
    Check(!piece.empty() && text.compare(at, piece.size(), piece) == 0);
    at += piece.size();
    Check(at == text.size() || is_break(text[at]));
  }
  while (at < text.size() && is_break(text[at])) ++at;
  Check(at == text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::vector<std::string> groups = SplitByAny(text, {';'});
  CheckPieces(text, {';'}, groups);
  CheckPieces(text, {',', ';'}, SplitByAny(text, {',', ';'}));
  CheckPieces(text, {}, SplitByAny(text, {}));

  const velmor::TensorShape first{{7, 0, 0, 0, 0}, 1};
  std::vector<velmor::TensorShape> shapes = {first};
  std::string printed;
  {
    fuzzsupport::CapturedStdout captured;
    ParseInputShapes(text, shapes);
    printed = captured.Text();
  }
  // One shape or one rejection line per group, after the shapes already there.
  std::size_t rejected = 0;
  for (char c : printed) rejected += c == '\n';
  Check(shapes.size() - 1 + rejected == groups.size());
  Check(shapes[0].num_dims == 1 && shapes[0].dims[0] == 7);
  for (const velmor::TensorShape& shape : shapes) {
    Check(shape.num_dims <= 5);
    for (uint32_t d = shape.num_dims; d < 5; ++d) Check(shape.dims[d] == 0);
  }
  return 0;
}
