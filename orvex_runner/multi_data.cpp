// Data-directory scan, multi-data output names and the per-directory inference pass.
#include "multi_data.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "input_data.h"
#include "log_records.h"
#include "output_files.h"
#include "run_tables.h"

// For example, "img 1.u8.bin" split at '.' gives "img", "u8" and "bin"; "x..y" gives "x", "" and
// "y"; ".x" gives "" and "x".
std::vector<std::string> SplitAtChar(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  // The loop stops once start reaches the end, so a trailing delimiter adds no empty field, and an
  // empty text gives no fields at all.
  while (start < text.size()) {
    std::string::size_type end = text.find(delimiter, start);
    if (end == std::string::npos) end = text.size();
    std::string::size_type word = start;
    while (word < end && std::isspace(static_cast<unsigned char>(text[word]))) ++word;
    std::string::size_type word_end = word;
    while (word_end < end && !std::isspace(static_cast<unsigned char>(text[word_end]))) ++word_end;
    pieces.push_back(text.substr(word, word_end - word));
    // Adding one steps past the delimiter.
    start = end + 1;
  }
  return pieces;
}

namespace {

// Lets the unique_ptr close the directory on every return, including the early return after a
// failed recursive call.
struct CloseDir {
  void operator()(DIR* d) const { ::closedir(d); }
};

enum class EntryKind { kFile, kDirectory, kOther };

EntryKind KindOf(const dirent& entry, const std::string& path) {
  switch (entry.d_type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_UNKNOWN: {
      // Some file systems do not report types in listings: ask the entry itself.
      struct stat status {};
      // lstat does not follow links, so a symbolic link counts as kOther and is skipped, just like
      // a link reported in the listing itself.
      if (::lstat(path.c_str(), &status) != 0) return EntryKind::kOther;
      if (S_ISREG(status.st_mode)) return EntryKind::kFile;
      if (S_ISDIR(status.st_mode)) return EntryKind::kDirectory;
      return EntryKind::kOther;
    }
    default:
      return EntryKind::kOther;
  }
}

}  // namespace

bool CollectDataFiles(const std::string& directory, std::vector<std::vector<std::string>>& groups,
                      const std::string& suffix) {
  std::unique_ptr<DIR, CloseDir> dir(::opendir(directory.c_str()));
  if (!dir) {
    // errno is saved at once, because the logging that follows could change it.
    const int error = errno;
    LogFatal() << "Cannot open folder of multidata_path: " << directory << " ("
               << std::strerror(error) << ")";
    return false;
  }
  std::vector<std::string> group;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = directory + "/" + name;
    switch (KindOf(*entry, path)) {
      case EntryKind::kFile:
        // The suffix may appear anywhere in the name, not only at its end: with "u8", both "a.u8"
        // and "u8_b.bin" are taken.
        if (name.find(suffix) != std::string::npos) group.push_back(path);
        break;
      case EntryKind::kDirectory:
        // Subdirectories are scanned as they are met, so their groups are pushed before this one.
        // A failure below ends the whole scan.
        if (!CollectDataFiles(path, groups, suffix)) return false;
        break;
      case EntryKind::kOther:
        break;
    }
  }
  // The listing's order is the file system's (hash or creation order): the
  // inputs are fed in the byte order of the names instead.
  std::sort(group.begin(), group.end());
  // Every successful call pushes a group, even an empty one, so the last group is always that of
  // `directory` itself. RunMultiData's pop_back relies on this.
  groups.push_back(std::move(group));
  return true;
}

std::string MultiOutputFileName(const std::string& output_dir, const std::string& data_file_name,
                                const std::string& output_name, uint32_t group) {
  const std::vector<std::string> name_pieces = SplitAtChar(data_file_name, '.');
  // The stem is the first word of the first dot-field: "in_0.u8.bin" gives "in_0".
  const std::string stem = name_pieces.empty() ? std::string() : name_pieces.front();
  std::string slashes;
  // For "conv/out:0", splitting at '/' gives "conv_out:0_". Splitting that at ':' gives
  // "conv_out_0__".
  for (const std::string& piece : SplitAtChar(output_name, '/')) slashes += piece + "_";
  std::string joined;
  for (const std::string& piece : SplitAtChar(slashes, ':')) joined += piece + "_";
  // Only one of the two trailing underscores is removed; the other separates the name from the
  // group number. For example, "in_0" with group 3 gives "in_0_conv_out_0_3.bin".
  if (!joined.empty()) joined.pop_back();
  return output_dir + "/" + stem + "_" + joined + std::to_string(group) + ".bin";
}

std::string MultiDataSuffix(const RunTensors& tensors) {
  if (tensors.input_info.empty()) return "na";
  // Only the last input's type picks the suffix used to find every input's files.
  const auto suffix = DataTypeSuffixMap.find(tensors.input_info.back().data_type);
  return suffix == DataTypeSuffixMap.end() ? "na" : suffix->second;
}

std::optional<std::pair<std::size_t, std::size_t>> FirstSharedOutputFile(
    const std::vector<std::string>& output_names) {
  std::map<std::string, std::size_t> first_of;
  for (std::size_t o = 0; o < output_names.size(); ++o) {
    // Only the output's own part of the name varies within a group.
    const auto found = first_of.emplace(MultiOutputFileName("", "", output_names[o], 0), o);
    // emplace keeps the first index under the key, so the pair is the earlier output first, then
    // the current one.
    if (!found.second) return std::make_pair(found.first->second, o);
  }
  return std::nullopt;
}

namespace {

// The last piece of the group's last path: the data file that names its outputs.
std::string DataFileName(const std::vector<std::string>& group) {
  const std::vector<std::string> path_pieces =
      group.empty() ? std::vector<std::string>() : SplitAtChar(group.back(), '/');
  return path_pieces.empty() ? std::string() : path_pieces.back();
}

}  // namespace

int RunMultiData(velmor::IOrvexInternal& sdk, int32_t network_id, const std::string& data_root,
                 const std::string& output_dir, RunTensors& tensors) {
  const std::string suffix = MultiDataSuffix(tensors);
  std::cout << "multi data inference start..." << std::endl;
  std::vector<std::vector<std::string>> groups;
  if (!CollectDataFiles(data_root, groups, suffix)) return 1;
  // This is safe after success, because the root's group is always present and always last.
  groups.pop_back();  // the files lying in data_root itself are not used
  // The groups are ordered by their sorted path lists, so k, which is put in the file names, does
  // not depend on the order the directories are listed in. Empty groups sort first.
  std::sort(groups.begin(), groups.end());
  if (!groups.empty()) {
    // Two outputs of one file name would leave only the second; refused before any is written.
    std::vector<std::string> names = sdk.GetNetworkOutputNames(network_id);
    // Only names that get a tensor are written, so only they are checked.
    names.resize(std::min(names.size(), tensors.outputs.size()));
    if (const auto shared = FirstSharedOutputFile(names)) {
      LogFatal() << "outputs " << names[shared->first] << " and " << names[shared->second]
                 << " would both be saved as "
                 << MultiOutputFileName(output_dir, DataFileName(groups.front()),
                                        names[shared->first], 0);
      return 1;
    }
  }

  std::vector<InputTensorInfo>& inputs = tensors.input_info;
  for (uint32_t k = 0; k < groups.size(); ++k) {
    const std::vector<std::string>& group = groups[k];
    // A directory with no matching files gives an empty group, which also stops the run here
    // whenever the model has inputs.
    if (group.size() != inputs.size()) {
      LogFatal() << "number of input files (" << group.size() << ") and input nodes ("
                 << inputs.size() << ") are not matched";
      return 1;
    }
    tensors.inputs.clear();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (!ReadInputFile(inputs[i].buffer.data(), group[i], inputs[i].byte_size)) return 1;
    }
    BuildInputTensors(tensors);
    const int status = sdk.Inference(network_id, tensors.inputs, tensors.outputs);
    tensors.inputs.clear();
    if (status != velmor::kOrvexSuccess) {
      LogFatal() << ErrorCodeMessage("Inference", status);
      return 1;
    }

    // The names are fetched again after each inference.
    const std::vector<std::string> names = sdk.GetNetworkOutputNames(network_id);
    const std::string data_file_name = DataFileName(group);
    const std::size_t written = std::min(names.size(), tensors.outputs.size());
    for (std::size_t o = 0; o < written; ++o) {
      // k keeps apart the files of different directories whose data files share a stem.
      const std::string path = MultiOutputFileName(output_dir, data_file_name, names[o], k);
      std::cout << "save multi output:" << path << std::endl;
      const velmor::OrvexTensorInternal& output = tensors.outputs[o];
      const auto code = static_cast<uint32_t>(output.GetDataType());
      // A code past the table has no element size; that output alone is skipped, and the rest are
      // still written.
      if (code >= sizeof ElementSizeTable) {
        std::cout << "Output " << o << " has the unknown data type " << code
                  << " and is not written." << std::endl;
        continue;
      }
      // The count is widened to size_t before the multiply, so the byte total is computed in
      // size_t.
      const std::size_t bytes = std::size_t{ReadableElementCount(output, ElementSizeTable[code])} *
                                ElementSizeTable[code];
      if (!WriteBinaryFile(path, output.data, bytes)) {
        std::cout << "Write error on file of multidata_output_path: " << path << "." << std::endl;
        return 1;
      }
    }
    // Names beyond the last output tensor are reported once per group, joined with ", ".
    if (names.size() > written) {
      std::string left;
      for (std::size_t o = written; o < names.size(); ++o) {
        left += (left.empty() ? "" : ", ") + names[o];
      }
      std::cout << "No output tensor for the output names: " << left << std::endl;
    }
  }
  return 0;
}
