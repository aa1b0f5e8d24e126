// The chat demo's run: the configuration record, the engine and the two conversation loops.
#pragma once

#include <orvexllm/OrvexLLM.h>

#include <cstddef>
#include <stdexcept>
#include <string>

// True selects the streaming conversation.
extern bool is_interacting;

namespace chat_demo {

extern const char kSystemPrompt[];

// The longest turn text the demo sends, its "User: " prefixes included.
constexpr std::size_t kMaxTurnBytes = std::size_t{64} << 20;

// Thrown by ReadTurn for a turn text that would pass its bound.
class TurnTooLong : public std::length_error {
 public:
  TurnTooLong() : std::length_error("turn too long") {}
};

void FillConfig(velmor_llm::CONTEXT_CONFIG& config, const std::string& system_prompt,
                const std::string& speaker_tag);

// Reads one user turn through console::readline, putting the input prefix in
// front of the whole turn text after each line. Returns false when the
// turn's first read met the end of standard input. Throws TurnTooLong once
// the turn text would pass max_bytes, and console::read_error.
bool ReadTurn(std::string& turn, std::string& line, const std::string& input_prefix,
              std::size_t max_bytes = kMaxTurnBytes);

// The whole program; returns its exit status.
int Run(int argc, char** argv);

}  // namespace chat_demo
