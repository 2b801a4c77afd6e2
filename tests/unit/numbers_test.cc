#include "cmdline/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ferrix {
namespace {

struct NumberCase {
  std::string text;
  std::int32_t value;
};

// Texts arrive upper-cased, as option handling hands them over.
const NumberCase kNumbers[] = {
    {"", -1},
    {"512", 512},
    {"+512", 512},
    {"000512", 512},
    {"-5", -5},
    {"-1", -1},
    {"-0", 0},
    {"2147483647", 2147483647},
    {"2147483648", -1},
    {"-2147483647", -2147483647},
    {"-2147483648", -1},
    {"99999999999999999999", -1},
    {" 12", 12},
    {"   -12", -12},
    {"12 ", -1},
    {"\t12", -1},
    {"\n12", -1},
    {"1E3", -1},
    {"1.5", -1},
    {"--1", -1},
    {"+-1", -1},
    {"+", -1},
    {"-", -1},
    {" ", -1},
    {"12A", -1},
    {"$", 0},
    {"0X", 0},
    {"$1F", 31},
    {"0X1F", 31},
    {"$7FFFFFFF", 2147483647},
    {"$80000000", -2147483647 - 1},
    {"0X80000000", -2147483647 - 1},
    {"$FFFFFFFF", -1},
    {"0XFFFFFFFF", -1},
    {"$FFFFFFFE", -2},
    {"$0000000000FF", 255},
    // Values beyond 32 bits are refused, not cut to their last eight digits.
    {"$100000000", -1},
    {"$100000010", -1},
    {"0X100000010", -1},
    {"$1FFFFFFFE", -1},
    {"$1FFFFFFFF", -1},
    {"$1G", -1},
    {"0X-1", -1},
    {"$ 1", -1},
    {"-$1F", -1},
    {"+$1F", -1},
    {"0x1F", -1},  // the prefix test sees upper-cased text only
    {"0", 0},
    {"00X1F", -1},
    {" $1F", 31},
    {" $", -1},
    {" $FFFFFFFF", -1},
    {" $100000000", -1},
    {" $80000000", -2147483647 - 1},
    {" 0X1F", -1},
    {std::string(20, '0') + "12", 12},
    {"$" + std::string(99, '0') + "G", 0},
    {"$" + std::string(98, '0') + "1G", 1},
    {"$" + std::string(97, '0') + "1G", -1},
    {"0X" + std::string(98, '0') + "1F", 1},
    {"$" + std::string(200, '0') + "1", 0},
};

TEST(ParseNumber, Table) {
  for (const NumberCase& c : kNumbers) {
    EXPECT_EQ(ParseNumber(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

TEST(ParseHexDigits, Table) {
  const NumberCase kDigits[] = {
      {"", 0},
      {"0", 0},
      {"1f", 31},
      {"1F", 31},
      {"aBcD", 0xABCD},
      {"7fffffff", 2147483647},
      {"ffffffff", -1},
      {"80000000", -2147483647 - 1},
      {"000000000000ff", 255},
      {"100000000", -1},
      {"g", -1},
      {"1 ", -1},
      {"-1", -1},
      {"x", -1},
  };
  for (const NumberCase& c : kDigits) {
    EXPECT_EQ(ParseHexDigits(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace ferrix
