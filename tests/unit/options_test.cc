#include "cmdline/options.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrix {
namespace {

struct NearestCase {
  std::string typed;
  std::string nearest;
};

TEST(NearestOptionWord, Table) {
  const NearestCase kCases[] = {
      // In the form typed: two dashes find a long form, one or a slash
      // the word as the help shows it.
      {"--verfy", "--verify"},
      {"--VERIFY2", "--verify"},
      {"-verfy", "-verify"},
      {"/Progressive", "-progress"},
      {"-helpme", "-help"},
      {"--hlep", "--help"},
      {"--verison", "--version"},
      {"-retries3", "-retries"},
      {"--no-scrape", "--noscrape"},
      // Nothing near: as many edits as letters, or no letters at all.
      {"-x", ""},
      {"--zzzz", ""},
      {"--", ""},
      {"-", ""},
      {"/", ""},
  };
  for (const NearestCase& c : kCases) {
    EXPECT_EQ(NearestOptionWord(c.typed), c.nearest) << c.typed;
  }
}

}  // namespace
}  // namespace ferrix
