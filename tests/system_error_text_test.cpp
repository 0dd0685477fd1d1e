// A system call's failure as the program tells it: in Italian, with the error's name.
#include "app/system_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SystemErrorText, TheTerminalsErrorsInItalianWithTheirNames) {
  EXPECT_EQ(app::systemErrorText(EIO), "errore di input/output (EIO)");
  EXPECT_EQ(app::systemErrorText(ENOTTY), "non è un terminale (ENOTTY)");
  // Others by their numbers.
  EXPECT_EQ(app::systemErrorText(99999), "errore di sistema n. 99999");
}

}  // namespace
