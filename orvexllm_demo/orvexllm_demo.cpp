// Entry point of the LLM chat demo.
#include "chat.h"

int main(int argc, char** argv) { return chat_demo::Run(argc, argv); }
