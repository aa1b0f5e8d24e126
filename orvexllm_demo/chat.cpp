// The chat demo's run: the configuration record, the engine and the two conversation loops.
#include "chat.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>

#include "console.h"

bool is_interacting = false;

namespace chat_demo {
namespace {

struct EngineDeleter {
  void operator()(velmor_llm::OrvexLLM* engine) const { velmor_llm::OrvexLLM::Destroy(engine); }
};
using EnginePtr = std::unique_ptr<velmor_llm::OrvexLLM, EngineDeleter>;

}  // namespace

// "frendly" is the prompt's own spelling.
const char kSystemPrompt[] =
    "This is a conversation between User and LLM, a frendly chatbot.\n"
    "You can ask any question, the chatbot will give answer immediately and with precision.\n"
    "User: Hello LLM.\n"
    "LLM: Hello. How may I help you today?\n";

void FillConfig(velmor_llm::CONTEXT_CONFIG& config, const std::string& system_prompt,
                const std::string& speaker_tag) {
  config.context_length = 2048;
  config.max_tokens = 2048;
  config.threads = 4;
  config.batch_threads = 4;
  config.batch_size = 512;
  config.top_k = 40;
  config.top_p = 0.85f;
  config.temperature = 0.7f;
  config.repeat_window = 512;
  config.repeat_penalty = 1.0f;
  config.keep_history = true;
  std::fill(std::begin(config.padding0), std::end(config.padding0), 0);
  config.system_prompt = system_prompt;
  config.speaker_tag = speaker_tag;
  config.add_speaker_tag = true;
  std::fill(std::begin(config.padding1), std::end(config.padding1), 0);
  config.reserved = 0;
}

bool ReadTurn(std::string& turn, std::string& line, const std::string& input_prefix,
              std::size_t max_bytes) {
  bool first = true;
  bool got_text = true;
  bool more = false;
  // The prefixes go in front once the turn is read: one insert, not one per line.
  std::size_t prefixes = 0;
  do {
    ++prefixes;
    const std::size_t used = turn.size() + prefixes * input_prefix.size();
    if (used > max_bytes) throw TurnTooLong();
    try {
      // One byte more: a trailing slash or backslash that readline removes.
      more = console::readline(line, false, max_bytes - used + 1);
    } catch (const console::line_too_long&) {
      throw TurnTooLong();
    }
    // The demo reads in plain mode, where the end of input leaves std::cin failed.
    if (first && std::cin.fail()) got_text = false;
    first = false;
    if (line.size() > max_bytes - used) throw TurnTooLong();
    // Into an empty turn the line's bytes move rather than being copied.
    if (turn.empty()) {
      turn.swap(line);
    } else {
      turn += line;
    }
  } while (more);
  std::string front;
  front.reserve(prefixes * input_prefix.size());
  for (std::size_t i = 0; i < prefixes; ++i) front += input_prefix;
  turn.insert(0, front);
  return got_text;
}

namespace {

// The engine's operations give 0 for success.
bool Failed(int result, const char* operation, const std::string& model_path) {
  if (result == 0) return false;
  std::fprintf(stderr, "orvexllm_demo: %s failed for model %s: result %d\n", operation,
               model_path.c_str(), result);
  return true;
}

int Converse(const std::string& model_path) {
  const std::string system_prompt = kSystemPrompt;
  const std::string speaker_tag = "User:";
  const std::string input_prefix = "User: ";
  velmor_llm::CONTEXT_CONFIG config;
  FillConfig(config, system_prompt, speaker_tag);

  EnginePtr engine(velmor_llm::OrvexLLM::Create());
  if (!engine) {
    std::fprintf(stderr, "Cannot create the LLM engine\n");
    return 1;
  }
  if (Failed(engine->SetConfig(config), "SetConfig", model_path)) return 1;
  if (Failed(engine->LoadModel(model_path), "LoadModel", model_path)) return 1;

  std::printf("\nLLM: Hello. How may I help you today?\nUser: ");
  std::fflush(stdout);
  std::string turn;
  std::string line;
  bool got_text = ReadTurn(turn, line, input_prefix);

  if (!is_interacting) {
    if (Failed(engine->SendInput(turn), "SendInput", model_path)) return 1;
    const std::string answer = engine->GetAnswer();
    std::printf("Answer is:\n %s\n", answer.c_str());
    return 0;
  }

  // Standard input that has ended ends the conversation.
  while (got_text) {
    if (Failed(engine->SendInput(turn), "SendInput", model_path)) return 1;
    while (engine->HasNextPiece()) {
      const std::string piece = engine->GetNextPiece();
      std::printf("%s", piece.c_str());
      std::fflush(stdout);
    }
    std::printf("\nUser: ");
    std::fflush(stdout);
    turn.clear();
    got_text = ReadTurn(turn, line, input_prefix);
  }
  return 0;
}

}  // namespace

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::printf("Please give a model for %s\n", argc > 0 ? argv[0] : "");
    return 1;
  }
  if (argc > 2) is_interacting = true;
  // The engine is released on the way out of Converse, before the line is printed.
  try {
    return Converse(argv[1]);
  } catch (const TurnTooLong&) {
    std::fprintf(stderr, "orvexllm_demo: a turn of more than %zu bytes\n", kMaxTurnBytes);
  } catch (const console::read_error& error) {
    std::fprintf(stderr, "orvexllm_demo: read error on standard input: %s\n",
                 error.code().message().c_str());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "orvexllm_demo: out of memory\n");
  }
  return 1;
}

}  // namespace chat_demo
