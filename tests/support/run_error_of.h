// Tests of operations that end the run: what they raised, if anything.
#pragma once

#include <gtest/gtest.h>

#include "console/run_error.h"

namespace support {

// The code of the run error that `operation` raises, 0 when it raises none. Every error the
// game's calls raise below code 241 must carry a position for its message.
template <typename Operation>
int runErrorOf(Operation&& operation) {
  try {
    operation();
  } catch (const console::RunError& error) {
    if (error.code < 241) {
      EXPECT_NE(error.position, 0u) << "run error " << int{error.code} << " without a position";
    }
    return error.code;
  }
  return 0;
}

}  // namespace support
