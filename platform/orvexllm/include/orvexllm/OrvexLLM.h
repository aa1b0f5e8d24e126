// The orvexllm SDK interface: the LLM engine and its configuration record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace velmor_llm {

// Handed to the SDK as it lies in memory: the layout below is fixed. What each
// field means is the SDK's business; the names say how the engine uses them.
struct CONTEXT_CONFIG {
  std::int32_t context_length = 0;
  std::int32_t max_tokens = 0;
  std::int32_t threads = 0;
  std::int32_t batch_threads = 0;
  std::int32_t batch_size = 0;
  std::int32_t top_k = 0;
  float top_p = 0.0f;
  float temperature = 0.0f;
  std::int32_t repeat_window = 0;
  float repeat_penalty = 0.0f;
  bool keep_history = false;
  std::uint8_t padding0[7] = {};
  std::string system_prompt;
  std::string speaker_tag;
  bool add_speaker_tag = false;
  std::uint8_t padding1[7] = {};
  std::uint64_t reserved = 0;
};

static_assert(sizeof(std::string) == 32, "the record holds 32-byte standard strings");
static_assert(std::is_standard_layout<CONTEXT_CONFIG>::value, "the record is a plain layout");
static_assert(sizeof(CONTEXT_CONFIG) == 128, "CONTEXT_CONFIG is 128 bytes");
static_assert(offsetof(CONTEXT_CONFIG, context_length) == 0);
static_assert(offsetof(CONTEXT_CONFIG, max_tokens) == 4);
static_assert(offsetof(CONTEXT_CONFIG, threads) == 8);
static_assert(offsetof(CONTEXT_CONFIG, batch_threads) == 12);
static_assert(offsetof(CONTEXT_CONFIG, batch_size) == 16);
static_assert(offsetof(CONTEXT_CONFIG, top_k) == 20);
static_assert(offsetof(CONTEXT_CONFIG, top_p) == 24);
static_assert(offsetof(CONTEXT_CONFIG, temperature) == 28);
static_assert(offsetof(CONTEXT_CONFIG, repeat_window) == 32);
static_assert(offsetof(CONTEXT_CONFIG, repeat_penalty) == 36);
static_assert(offsetof(CONTEXT_CONFIG, keep_history) == 40);
static_assert(offsetof(CONTEXT_CONFIG, padding0) == 41);
static_assert(offsetof(CONTEXT_CONFIG, system_prompt) == 48);
static_assert(offsetof(CONTEXT_CONFIG, speaker_tag) == 80);
static_assert(offsetof(CONTEXT_CONFIG, add_speaker_tag) == 112);
static_assert(offsetof(CONTEXT_CONFIG, padding1) == 113);
static_assert(offsetof(CONTEXT_CONFIG, reserved) == 120);

// The engine. Virtual slots are in the SDK's order; the Reserved operations
// hold the slots that callers here never use. Engines come from Create and
// go back through Destroy, never through delete.
class OrvexLLM {
 public:
  static OrvexLLM* Create();
  static void Destroy(OrvexLLM* engine);

  virtual int LoadModel(const std::string& model_path) = 0;     // slot 1
  // The engine keeps a reference: the record must outlive every later call.
  virtual int SetConfig(const CONTEXT_CONFIG& config) = 0;      // slot 2
  virtual int Reserved3() = 0;
  virtual int Reserved4() = 0;
  virtual int Reserved5() = 0;
  virtual int Reserved6() = 0;
  virtual int Reserved7() = 0;
  virtual int SendInput(const std::string& text) = 0;           // slot 8
  virtual std::string GetAnswer() = 0;                          // slot 9
  virtual int Reserved10() = 0;
  virtual int Reserved11() = 0;
  virtual int Reserved12() = 0;
  virtual std::string GetNextPiece() = 0;                       // slot 13
  virtual bool HasNextPiece() = 0;                              // slot 14

  OrvexLLM(const OrvexLLM&) = delete;
  OrvexLLM& operator=(const OrvexLLM&) = delete;

 protected:
  OrvexLLM() = default;
  ~OrvexLLM() = default;
};

}  // namespace velmor_llm
