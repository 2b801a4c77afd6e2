// The table shape shared by the tests of the console error texts.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace ferrix {

struct ErrorTextCase {
  int code;
  std::string text;
};

// Expects `text_of` to give each case's text for its code.
inline void ExpectErrorTexts(std::string (*text_of)(int),
                             std::initializer_list<ErrorTextCase> cases) {
  for (const ErrorTextCase& c : cases) {
    EXPECT_EQ(text_of(c.code), c.text) << "code " << c.code;
  }
}

}  // namespace ferrix
