// Stand-in orvexllm engine: reply rules read from a text model file, replies handed out whole or word by word.
#include <orvexllm/OrvexLLM.h>

#include <common/whole_file.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

// Far above any real rules file; an endless stream stops here.
constexpr std::uint64_t kMaxModelBytes = std::uint64_t{64} << 20;

struct Rule {
  std::string key;  // "*" matches every turn
  std::string reply;
};

bool Unescape(const std::string& text, std::string& result) {
  result.clear();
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
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t arrow = line.find(kArrow);
    if (arrow == std::string::npos) return kMalformedModel;
    Rule rule;
    if (!Unescape(line.substr(0, arrow), rule.key) ||
        !Unescape(line.substr(arrow + kArrow.size()), rule.reply) || rule.key.empty()) {
      return kMalformedModel;
    }
    rules.push_back(std::move(rule));
  }
  return kOk;
}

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
    rules_.clear();
    if (model_path.empty()) return kInvalidArgument;
    const common::WholeFileRead read =
        common::ReadWholeFile(model_path.c_str(), common::FileLimits{kMaxModelBytes, kMaxModelBytes});
    if (!read) return kUnreadableModel;
    std::vector<Rule> rules;
    const int status = ParseRules(read.file.view(), rules);
    if (status == kOk) rules_ = std::move(rules);
    return status;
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
    reply_ = Reply(text);
    next_ = 0;
    return kOk;
  }

  std::string GetAnswer() override { return reply_; }

  int Reserved10() override { return kUnsupported; }
  int Reserved11() override { return kUnsupported; }
  int Reserved12() override { return kUnsupported; }

  // A piece is a run of non-blanks with the blanks that follow it.
  std::string GetNextPiece() override {
    const std::size_t start = next_;
    while (next_ < reply_.size() && !IsBlank(reply_[next_])) ++next_;
    while (next_ < reply_.size() && IsBlank(reply_[next_])) ++next_;
    return reply_.substr(start, next_ - start);
  }

  bool HasNextPiece() override { return next_ < reply_.size(); }

 private:
  std::string Reply(const std::string& turn) const {
    const auto rule = std::find_if(rules_.begin(), rules_.end(), [&](const Rule& r) {
      return r.key == "*" || turn.find(r.key) != std::string::npos;
    });
    if (rule == rules_.end()) return turn;
    return Expand(rule->reply, turn);
  }

  std::string Expand(const std::string& reply, const std::string& turn) const {
    std::string result;
    std::size_t pos = 0;
    while (pos < reply.size()) {
      const std::size_t open = reply.find('{', pos);
      if (open == std::string::npos) break;
      const std::size_t close = reply.find('}', open);
      if (close == std::string::npos) break;
      result.append(reply, pos, open - pos);
      const std::string name = reply.substr(open + 1, close - open - 1);
      if (name == "turn") {
        result += turn;
      } else if (name == "prompt") {
        if (config_ != nullptr) result += config_->system_prompt;
      } else if (name == "speaker") {
        if (config_ != nullptr) result += config_->speaker_tag;
      } else if (name == "config") {
        if (config_ != nullptr) result += DescribeConfig(*config_);
      } else {
        result.append(reply, open, close - open + 1);
      }
      pos = close + 1;
    }
    result.append(reply, pos, std::string::npos);
    return result;
  }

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
