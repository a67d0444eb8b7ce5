// A failure the system or the C library reported, for the operations that
// pass it on unworded: its errno, 0 when the call set none. The caller words
// it (strerror, or its own area's error).
#pragma once

namespace pixloom {

struct SystemError {
  int code;
};

}  // namespace pixloom
