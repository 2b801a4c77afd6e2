#include "cmdline/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ferrix {
namespace {

struct NumberCase {
  std::string text;
  std::int64_t value;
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
    {"2147483648", 2147483648},
    {"-2147483647", -2147483647},
    {"-2147483648", -2147483648},
    {"3221225472", 3221225472},
    {"5368709120", 5368709120},
    // The signed 64-bit range, without its lowest value, as 32 bits were.
    {"9223372036854775807", INT64_MAX},
    {"+9223372036854775807", INT64_MAX},
    {"00009223372036854775807", INT64_MAX},
    {"9223372036854775808", -1},
    {"9223372036854775817", -1},
    {"10000000000000000000", -1},
    {"18446744073709551615", -1},
    {"18446744073709551616", -1},
    {"-9223372036854775807", -INT64_MAX},
    {"-9223372036854775808", -1},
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
    // Eight digits with the top bit set mean what they say.
    {"$80000000", 2147483648},
    {"0X80000000", 2147483648},
    {"0XC0000000", 3221225472},
    {"$FFFFFFFF", 4294967295},
    {"0XFFFFFFFF", 4294967295},
    {"$FFFFFFFE", 4294967294},
    {"$0000000000FF", 255},
    {"$100000000", 4294967296},
    {"0X100000000", 4294967296},
    {"$100000010", 4294967312},
    {"$1FFFFFFFE", 8589934590},
    {"0X140000000", 5368709120},
    // Sixteen significant digits up to the largest signed value; seventeen
    // never fit, leading zeros do not count.
    {"$7FFFFFFFFFFFFFFF", INT64_MAX},
    {"0X7FFFFFFFFFFFFFFF", INT64_MAX},
    {"$7FFFFFFFFFFFFFFE", INT64_MAX - 1},
    {"$0007FFFFFFFFFFFFFFF", INT64_MAX},
    {"$8000000000000000", -1},
    {"$FFFFFFFFFFFFFFFF", -1},
    {"0XFFFFFFFFFFFFFFFE", -1},
    {"$10000000000000000", -1},
    {"$10000000000000010", -1},
    {"$7FFFFFFFFFFFFFFFF", -1},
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
    {" $FFFFFFFF", 4294967295},
    {" $100000000", 4294967296},
    {" $80000000", 2147483648},
    {" $7FFFFFFFFFFFFFFF", INT64_MAX},
    {" $8000000000000000", -1},
    {" -9223372036854775807", -INT64_MAX},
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

// Size suffixes as dd takes them, after decimal numbers only. Option values
// arrive upper-cased; the parser takes either case all the same.
TEST(ParseNumber, SizeSuffixes) {
  const NumberCase kSuffixed[] = {
      {"1K", 1024},
      {"1M", 1048576},
      {"1G", 1073741824},
      {"1T", 1099511627776},
      {"1P", 1125899906842624},
      {"1E", 1152921504606846976},
      {"1KB", 1000},
      {"1MB", 1000000},
      {"1GB", 1000000000},
      {"1TB", 1000000000000},
      {"1PB", 1000000000000000},
      {"1EB", 1000000000000000000},
      {"100G", 107374182400},
      {"4m", 4194304},
      {"4mb", 4000000},
      {"4Mb", 4000000},
      {"4mB", 4000000},
      {"0K", 0},
      {"+2K", 2048},
      {"-2K", -2048},
      {"  3K", 3072},
      {"0003K", 3072},
      // The largest multiples of each unit that fit, and one more.
      {"7E", 8070450532247928832},
      {"8E", -1},
      {"9EB", 9000000000000000000},
      {"10EB", -1},
      {"8191P", 9222246136947933184},
      {"8192P", -1},
      {"9223372036854775807K", -1},
      {"99999999999999999999K", -1},
      // No suffix without a number, no two, none but these.
      {"K", -1},
      {"KB", -1},
      {"B", -1},
      {"1B", -1},
      {"1KK", -1},
      {"1BB", -1},
      {"1KIB", -1},
      {"1 K", -1},
      {"1K ", -1},
      {"1X", -1},
      {"1.5K", -1},
      {"1E3", -1},
      // Hexadecimal takes no suffix: what is a digit there stays one.
      {"$1K", -1},
      {"0X1K", -1},
      {"$1M", -1},
      {"0X10KB", -1},
      {" $4G", -1},
      {"$1E", 30},
      {"$1B", 27},
      {"0X1EB", 491},
  };
  for (const NumberCase& c : kSuffixed) {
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
      {"ffffffff", 4294967295},
      {"80000000", 2147483648},
      {"000000000000ff", 255},
      {"100000000", 4294967296},
      {"7fffffffffffffff", INT64_MAX},
      {"00000000000000007fffffffffffffff", INT64_MAX},
      {"8000000000000000", -1},
      {"ffffffffffffffff", -1},
      {"10000000000000000", -1},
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
