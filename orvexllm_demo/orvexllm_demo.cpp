// Entry point of the LLM chat demo.
#include <common/file_writer.h>
#include <common/standard_output.h>

#include "chat.h"

int main(int argc, char** argv) {
  common::ReserveStandardDescriptors();
  return common::FinishStandardOutput("orvexllm_demo", chat_demo::Run(argc, argv));
}
