// Entry point of the LLM chat demo.
#include <common/standard_output.h>

#include "chat.h"

int main(int argc, char** argv) {
  return common::FinishStandardOutput("orvexllm_demo", chat_demo::Run(argc, argv));
}
