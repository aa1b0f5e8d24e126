// Status codes of the Orvex SDK stand-in.
#pragma once

namespace orvex_sim {

enum Status : int {
  kSuccess = 1,
  kFileUnreadable = 2,
  kMalformedModel = 3,
  kUnknownNetwork = 4,
  kInvalidArgument = 5,
  kNotCompiled = 6,
  kUnsupportedBackend = 7,
};

}  // namespace orvex_sim
