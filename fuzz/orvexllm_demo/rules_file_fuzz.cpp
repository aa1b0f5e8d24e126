// Fuzz target: the orvexllm stand-in's rules file and its reply to a turn, checked against a plain matcher.
//
// An input is a rules file, a NUL byte and the turn, which may hold more NUL bytes;
// an input without one is a rules file and an empty turn.
#include <orvexllm/OrvexLLM.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"

namespace {

using fuzzsupport::Check;
using velmor_llm::OrvexLLM;

// The plain matcher tries every rule at every place of the turn: small inputs only.
constexpr size_t kMaxInput = 4096;

constexpr size_t kNone = std::string_view::npos;

struct Destroyer {
  void operator()(OrvexLLM* engine) const { OrvexLLM::Destroy(engine); }
};

struct Rule {
  std::string key;
  std::string reply;
};

bool Unescape(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// The rules as the README reads them; false for a malformed file.
bool ReadRules(std::string_view file, std::vector<Rule>& rules) {
  constexpr std::string_view kArrow = " => ";
  while (!file.empty()) {
    const size_t end = file.find('\n');
    std::string_view line = file.substr(0, end);
    file.remove_prefix(end == kNone ? file.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t first = line.find_first_not_of(" \t");
    if (first == kNone || line[first] == '#') continue;
    const size_t arrow = line.find(kArrow);
    Rule rule;
    if (arrow == kNone || !Unescape(line.substr(0, arrow), rule.key) || rule.key.empty() ||
        !Unescape(line.substr(arrow + kArrow.size()), rule.reply)) {
      return false;
    }
    rules.push_back(std::move(rule));
  }
  return true;
}

// The first rule in file order that is the catch-all or whose key the turn contains.
size_t FirstMatch(const std::vector<Rule>& rules, std::string_view turn) {
  for (size_t r = 0; r < rules.size(); ++r) {
    if (rules[r].key == "*" || turn.find(rules[r].key) != kNone) return r;
  }
  return kNone;
}

// What the placeholders of a reply stand for besides the turn; all empty before SetConfig.
struct Record {
  std::string prompt;
  std::string speaker;
  std::string config;
};

std::string Expand(std::string_view reply, std::string_view turn, const Record& record) {
  const std::pair<std::string_view, std::string_view> kPlaceholders[] = {
      {"{turn}", turn},
      {"{prompt}", record.prompt},
      {"{speaker}", record.speaker},
      {"{config}", record.config}};
  std::string out;
  size_t at = 0;
  while (at < reply.size()) {
    bool replaced = false;
    for (const auto& [name, value] : kPlaceholders) {
      if (reply.substr(at, name.size()) == name) {
        out += value;
        at += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += reply[at++];
  }
  return out;
}

std::string ExpectedReply(const std::vector<Rule>& rules, std::string_view turn,
                          const Record& record) {
  const size_t rule = FirstMatch(rules, turn);
  return rule == kNone ? std::string(turn) : Expand(rules[rule].reply, turn, record);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The pieces are the reply cut after each run of blanks.
void CheckPieces(OrvexLLM& engine, const std::string& reply) {
  size_t at = 0;
  while (engine.HasNextPiece()) {
    const std::string piece = engine.GetNextPiece();
    Check(!piece.empty() && reply.compare(at, piece.size(), piece) == 0);
    size_t end = 0;
    while (end < piece.size() && !IsBlank(piece[end])) ++end;
    while (end < piece.size() && IsBlank(piece[end])) ++end;
    Check(end == piece.size());
    at += piece.size();
    Check(at == reply.size() || (IsBlank(piece.back()) && !IsBlank(reply[at])));
  }
  Check(at == reply.size() && engine.GetNextPiece().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view file = input.substr(0, split);
  const std::string turn(split == kNone ? std::string_view() : input.substr(split + 1));

  static fuzzsupport::MemoryFile rules_file;
  static fuzzsupport::MemoryFile numbered_file;
  std::vector<Rule> rules;
  const bool well_formed = ReadRules(file, rules);
  if (!well_formed) rules.clear();

  const std::unique_ptr<OrvexLLM, Destroyer> engine(OrvexLLM::Create());
  Check(engine != nullptr);
  Check(engine->LoadModel(rules_file.Hold(reinterpret_cast<const uint8_t*>(file.data()),
                                          file.size())) == (well_formed ? 0 : -3));

  Check(engine->SendInput(turn) == 0);
  Check(engine->GetAnswer() == ExpectedReply(rules, turn, Record{}));

  velmor_llm::CONTEXT_CONFIG config;
  config.context_length = 1;
  config.max_tokens = 2;
  config.threads = 3;
  config.batch_threads = 4;
  config.batch_size = 5;
  config.top_k = 6;
  config.top_p = 0.5f;
  config.temperature = 0.25f;
  config.repeat_window = 7;
  config.repeat_penalty = 1.5f;
  config.keep_history = true;
  config.system_prompt = "Be {turn} brief.\n";
  config.speaker_tag = "Q:";
  config.reserved = 8;
  const Record record{config.system_prompt, config.speaker_tag,
                      "context_length=1 max_tokens=2 threads=3 batch_threads=4 batch_size=5 "
                      "top_k=6 top_p=0.5 temperature=0.25 repeat_window=7 repeat_penalty=1.5 "
                      "keep_history=1 add_speaker_tag=0 reserved=8"};
  Check(engine->SetConfig(config) == 0);
  Check(engine->SendInput(turn) == 0);
  const std::string reply = engine->GetAnswer();
  Check(reply == ExpectedReply(rules, turn, record));
  CheckPieces(*engine, reply);

  // The same keys with replies that name their rule: the automaton picks the plain matcher's rule
  // even where replies repeat.
  if (rules.empty()) return 0;
  std::string numbered;
  for (size_t r = 0; r < rules.size(); ++r) {
    numbered += Escape(rules[r].key) + " => #" + std::to_string(r) + "\n";
  }
  Check(engine->LoadModel(numbered_file.Hold(reinterpret_cast<const uint8_t*>(numbered.data()),
                                             numbered.size())) == 0);
  Check(engine->SendInput(turn) == 0);
  const size_t rule = FirstMatch(rules, turn);
  Check(engine->GetAnswer() == (rule == kNone ? turn : "#" + std::to_string(rule)));
  return 0;
}
