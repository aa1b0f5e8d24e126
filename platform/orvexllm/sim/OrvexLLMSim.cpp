// Stand-in orvexllm engine: reply rules read from a text model file, replies handed out whole or word by word.
#include <orvexllm/OrvexLLM.h>

#include <common/whole_file.h>
#ifdef ORVEXLLM_SIM_DOUBLE
#include <fcntl.h>
#include <stdio_ext.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmor_llm {
namespace {

enum Status : int {
  kOk = 0,
  kInvalidArgument = -1,
  kUnreadableModel = -2,
  kMalformedModel = -3,
  kUnsupported = -4,
  kInjectedFailure = -5,
  kReplyTooLong = -6,
};

// The test double (built with ORVEXLLM_SIM_DOUBLE) fails the operation that
// ORVEXLLM_SIM_FAIL names; the stand-in itself never does.
bool Injected(const char* operation) {
#ifdef ORVEXLLM_SIM_DOUBLE
  const char* name = std::getenv("ORVEXLLM_SIM_FAIL");
  return name != nullptr && std::strcmp(name, operation) == 0;
#else
  (void)operation;
  return false;
#endif
}

// The test double also tells, on standard error, when a caller asks for a piece
// while the previous one still waits in its standard output buffer.
void CheckPieceFlushed(std::size_t handed_out) {
#ifdef ORVEXLLM_SIM_DOUBLE
  if (handed_out > 0 && __fpending(stdout) != 0) {
    std::fprintf(stderr, "orvexllmai double: piece not flushed before the next call\n");
  }
#else
  (void)handed_out;
#endif
}

// The test double tells, on standard error, of a standard descriptor left
// closed when a model is loaded: the model file would take its number.
void CheckStandardDescriptors() {
#ifdef ORVEXLLM_SIM_DOUBLE
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      std::fprintf(stderr, "orvexllmai double: descriptor %d closed at the load\n", fd);
    }
  }
#endif
}

// Far above any real rules file; an endless stream stops here.
constexpr std::uint64_t kMaxModelBytes = std::uint64_t{64} << 20;

// Far above the keys of any real rules file; it bounds the rules and the
// matching automaton, which has at most one state per key byte.
constexpr std::size_t kMaxKeyBytes = std::size_t{64} << 10;

// No reply grows past this (a reply may repeat the turn).
constexpr std::size_t kMaxReplyBytes = std::size_t{64} << 20;

struct Rule {
  std::string key;  // "*" matches every turn
  std::string reply;
};

bool Unescape(std::string_view text, std::string& result) {
  result.clear();
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      result += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'n': result += '\n'; break;
      case 't': result += '\t'; break;
      case '\\': result += '\\'; break;
      default: return false;
    }
  }
  return true;
}

int ParseRules(std::string_view text, std::vector<Rule>& rules) {
  constexpr std::string_view kArrow = " => ";
  std::size_t key_bytes = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    const std::size_t arrow = line.find(kArrow);
    if (arrow == std::string_view::npos) return kMalformedModel;
    Rule rule;
    if (!Unescape(line.substr(0, arrow), rule.key) ||
        !Unescape(line.substr(arrow + kArrow.size()), rule.reply) || rule.key.empty()) {
      return kMalformedModel;
    }
    key_bytes += rule.key.size();
    if (key_bytes > kMaxKeyBytes) return kUnreadableModel;
    rules.push_back(std::move(rule));
  }
  return kOk;
}

// The first rule, in file order, whose key a turn contains: an Aho-Corasick
// automaton over every key, so that a reply takes one pass over the turn
// whatever the number of rules.
class KeyMatcher {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  explicit KeyMatcher(const std::vector<Rule>& rules) {
    std::unordered_map<std::uint64_t, std::uint32_t> edges;
    states_.emplace_back();
    for (std::uint32_t rule = 0; rule < rules.size(); ++rule) {
      if (rules[rule].key == "*") {
        catch_all_ = std::min(catch_all_, rule);
        continue;
      }
      std::uint32_t state = 0;
      for (const char c : rules[rule].key) {
        const auto byte = static_cast<unsigned char>(c);
        const auto next = static_cast<std::uint32_t>(states_.size());
        const auto added = edges.try_emplace(EdgeKey(state, byte), next);
        if (added.second) states_.push_back(State{state, 0, kNone, byte});
        state = added.first->second;
      }
      states_[state].rule = std::min(states_[state].rule, rule);
    }
    Link(edges);
    Compact(edges);
  }

  // The rule's index, or kNone.
  std::uint32_t FirstMatch(std::string_view turn) const {
    std::uint32_t best = catch_all_;
    std::uint32_t state = 0;
    for (const char c : turn) {
      const auto byte = static_cast<unsigned char>(c);
      for (;;) {
        const std::uint32_t next = Next(state, byte);
        if (next != kNone) {
          state = next;
          break;
        }
        if (state == 0) break;
        state = states_[state].fail;
      }
      best = std::min(best, states_[state].rule);
    }
    return best;
  }

 private:
  struct State {
    std::uint32_t parent = 0;
    std::uint32_t fail = 0;
    std::uint32_t rule = kNone;  // the first rule whose key ends here or at a state `fail` leads to
    unsigned char byte = 0;      // on the edge from the parent
  };

  static std::uint64_t EdgeKey(std::uint32_t state, unsigned char byte) {
    return std::uint64_t{state} << 8 | byte;
  }

  // Failure links, set in order of depth: a state's failure lies less deep.
  void Link(const std::unordered_map<std::uint64_t, std::uint32_t>& edges) {
    std::vector<std::uint32_t> depth(states_.size(), 0);
    for (std::uint32_t s = 1; s < states_.size(); ++s) depth[s] = depth[states_[s].parent] + 1;
    std::vector<std::uint32_t> order(states_.size());
    for (std::uint32_t s = 0; s < order.size(); ++s) order[s] = s;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return depth[a] < depth[b]; });
    for (const std::uint32_t s : order) {
      State& state = states_[s];
      if (s == 0 || state.parent == 0) continue;
      for (std::uint32_t f = states_[state.parent].fail;; f = states_[f].fail) {
        const auto edge = edges.find(EdgeKey(f, state.byte));
        if (edge != edges.end()) {
          state.fail = edge->second;
          break;
        }
        if (f == 0) break;
      }
      state.rule = std::min(state.rule, states_[state.fail].rule);
    }
  }

  // Each state's edges side by side, sorted by byte: the order of their keys.
  void Compact(const std::unordered_map<std::uint64_t, std::uint32_t>& edges) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted(edges.begin(), edges.end());
    std::sort(sorted.begin(), sorted.end());
    first_edge_.assign(states_.size() + 1, 0);
    edge_bytes_.resize(sorted.size());
    edge_targets_.resize(sorted.size());
    for (std::size_t e = 0; e < sorted.size(); ++e) {
      ++first_edge_[(sorted[e].first >> 8) + 1];
      edge_bytes_[e] = static_cast<unsigned char>(sorted[e].first & 0xFF);
      edge_targets_[e] = sorted[e].second;
    }
    for (std::size_t s = 0; s < states_.size(); ++s) first_edge_[s + 1] += first_edge_[s];
    // Most steps that fail end at the root: its edges by byte.
    root_next_.fill(kNone);
    for (std::uint32_t e = first_edge_[0]; e < first_edge_[1]; ++e) {
      root_next_[edge_bytes_[e]] = edge_targets_[e];
    }
  }

  std::uint32_t Next(std::uint32_t state, unsigned char byte) const {
    if (state == 0) return root_next_[byte];
    const auto begin = edge_bytes_.begin() + first_edge_[state];
    const auto end = edge_bytes_.begin() + first_edge_[state + 1];
    const auto found = std::lower_bound(begin, end, byte);
    if (found == end || *found != byte) return kNone;
    return edge_targets_[static_cast<std::size_t>(found - edge_bytes_.begin())];
  }

  std::vector<State> states_;
  std::vector<std::uint32_t> first_edge_;  // per state, and one past the last
  std::vector<unsigned char> edge_bytes_;
  std::vector<std::uint32_t> edge_targets_;
  std::array<std::uint32_t, 256> root_next_{};
  std::uint32_t catch_all_ = kNone;
};

std::string DescribeConfig(const CONTEXT_CONFIG& c) {
  char text[512];
  std::snprintf(text, sizeof text,
                "context_length=%d max_tokens=%d threads=%d batch_threads=%d batch_size=%d "
                "top_k=%d top_p=%g temperature=%g repeat_window=%d repeat_penalty=%g "
                "keep_history=%d add_speaker_tag=%d reserved=%llu",
                c.context_length, c.max_tokens, c.threads, c.batch_threads, c.batch_size,
                c.top_k, static_cast<double>(c.top_p), static_cast<double>(c.temperature),
                c.repeat_window, static_cast<double>(c.repeat_penalty), c.keep_history ? 1 : 0,
                c.add_speaker_tag ? 1 : 0, static_cast<unsigned long long>(c.reserved));
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class SimEngine final : public OrvexLLM {
 public:
  int LoadModel(const std::string& model_path) override {
    CheckStandardDescriptors();
    rules_.clear();
    matcher_.reset();
    if (model_path.empty()) return kInvalidArgument;
    const common::WholeFileRead read =
        common::ReadWholeFile(model_path.c_str(), common::FileLimits{kMaxModelBytes, kMaxModelBytes});
    if (!read) return kUnreadableModel;
    std::vector<Rule> rules;
    const int status = ParseRules(read.file.view(), rules);
    if (status != kOk) return status;
    matcher_ = std::make_unique<KeyMatcher>(rules);
    rules_ = std::move(rules);
    return kOk;
  }

  int SetConfig(const CONTEXT_CONFIG& config) override {
    if (Injected("SetConfig")) return kInjectedFailure;
    config_ = &config;
    return kOk;
  }

  int Reserved3() override { return kUnsupported; }
  int Reserved4() override { return kUnsupported; }
  int Reserved5() override { return kUnsupported; }
  int Reserved6() override { return kUnsupported; }
  int Reserved7() override { return kUnsupported; }

  int SendInput(const std::string& text) override {
    if (Injected("SendInput")) return kInjectedFailure;
    next_ = 0;
    if (!Reply(text, reply_)) {
      reply_.clear();
      return kReplyTooLong;
    }
    return kOk;
  }

  std::string GetAnswer() override { return reply_; }

  int Reserved10() override { return kUnsupported; }
  int Reserved11() override { return kUnsupported; }
  int Reserved12() override { return kUnsupported; }

  // A piece is a run of non-blanks with the blanks that follow it.
  std::string GetNextPiece() override {
    CheckPieceFlushed(next_);
    const std::size_t start = next_;
    while (next_ < reply_.size() && !IsBlank(reply_[next_])) ++next_;
    while (next_ < reply_.size() && IsBlank(reply_[next_])) ++next_;
    return reply_.substr(start, next_ - start);
  }

  bool HasNextPiece() override {
    CheckPieceFlushed(next_);
    return next_ < reply_.size();
  }

 private:
  // False when the reply would pass kMaxReplyBytes.
  bool Reply(const std::string& turn, std::string& reply) const {
    const std::uint32_t rule = matcher_ ? matcher_->FirstMatch(turn) : KeyMatcher::kNone;
    if (rule == KeyMatcher::kNone) {
      if (turn.size() > kMaxReplyBytes) return false;
      reply = turn;
      return true;
    }
    return Expand(rules_[rule].reply, turn, reply);
  }

  bool Expand(std::string_view reply, const std::string& turn, std::string& result) const {
    result.clear();
    const auto append = [&](std::string_view piece) {
      if (piece.size() > kMaxReplyBytes - result.size()) return false;
      result += piece;
      return true;
    };
    std::string config;
    std::size_t pos = 0;
    while (pos < reply.size()) {
      const std::size_t close = reply.find('}', pos);
      if (close == std::string_view::npos) break;
      // A placeholder holds no brace: only the last '{' before a '}' can open one.
      const std::size_t last = reply.substr(pos, close - pos).rfind('{');
      if (last == std::string_view::npos) {
        if (!append(reply.substr(pos, close + 1 - pos))) return false;
        pos = close + 1;
        continue;
      }
      const std::size_t open = pos + last;
      if (!append(reply.substr(pos, open - pos)) ||
          !append(Placeholder(reply.substr(open, close - open + 1), turn, config))) {
        return false;
      }
      pos = close + 1;
    }
    return append(reply.substr(pos));
  }

  // What a placeholder in braces stands for; other braces are kept as they are.
  std::string_view Placeholder(std::string_view braces, const std::string& turn,
                               std::string& config) const {
    const std::string_view name = braces.substr(1, braces.size() - 2);
    if (name == "turn") return turn;
    if (name != "prompt" && name != "speaker" && name != "config") return braces;
    if (config_ == nullptr) return {};
    if (name == "prompt") return config_->system_prompt;
    if (name == "speaker") return config_->speaker_tag;
    config = DescribeConfig(*config_);
    return config;
  }

  std::unique_ptr<KeyMatcher> matcher_;
  std::vector<Rule> rules_;
  const CONTEXT_CONFIG* config_ = nullptr;
  std::string reply_;
  std::size_t next_ = 0;
};

// Every live engine, so that engines a caller never destroys stay reachable.
class Registry {
 public:
  OrvexLLM* Add() {
    std::lock_guard<std::mutex> lock(mutex_);
    engines_.push_back(std::make_unique<SimEngine>());
    return engines_.back().get();
  }

  void Remove(OrvexLLM* engine) {
    std::unique_ptr<SimEngine> doomed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = std::find_if(engines_.begin(), engines_.end(),
                                   [&](const std::unique_ptr<SimEngine>& e) { return e.get() == engine; });
      if (it == engines_.end()) return;
      doomed = std::move(*it);
      engines_.erase(it);
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<SimEngine>> engines_;
};

Registry& Engines() {
  static Registry registry;
  return registry;
}

}  // namespace

OrvexLLM* OrvexLLM::Create() {
  if (Injected("Create")) return nullptr;
  return Engines().Add();
}

void OrvexLLM::Destroy(OrvexLLM* engine) {
  if (engine != nullptr) Engines().Remove(engine);
}

}  // namespace velmor_llm
