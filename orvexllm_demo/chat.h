// The chat demo's run: the configuration record, the engine and the two conversation loops.
#pragma once

#include <orvexllm/OrvexLLM.h>

#include <string>

// True selects the streaming conversation.
extern bool is_interacting;

namespace chat_demo {

extern const char kSystemPrompt[];

void FillConfig(velmor_llm::CONTEXT_CONFIG& config, const std::string& system_prompt,
                const std::string& speaker_tag);

// Reads one user turn through console::readline, putting the input prefix in
// front of the whole turn text after each line. Returns false when the
// turn's first read met the end of standard input.
bool ReadTurn(std::string& turn, std::string& line, const std::string& input_prefix);

// The whole program; returns its exit status.
int Run(int argc, char** argv);

}  // namespace chat_demo
