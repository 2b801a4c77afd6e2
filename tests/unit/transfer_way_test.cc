/*
 * Checks ChooseTransferWay on pairs of regular files, streams and devices. A device destination
 * gives kDirectWrites whatever the source. Otherwise a device source gives kDirectReads. Every
 * other pair gives kSystem.
 */
#include "plan/transfer_way.h"

#include <gtest/gtest.h>

namespace ferrix {
namespace {

TEST(TransferWay, TheDestinationDecidesFirstThenTheSource) {
  using K = FileKind;
  using W = TransferWay;
  const struct {
    K source;
    K destination;
    W way;
  } cases[] = {
      {K::kRegular, K::kRegular, W::kSystem},
      {K::kStream, K::kRegular, W::kSystem},
      {K::kRegular, K::kStream, W::kSystem},
      {K::kStream, K::kStream, W::kSystem},
      {K::kRegular, K::kDevice, W::kDirectWrites},
      {K::kStream, K::kDevice, W::kDirectWrites},
      {K::kDevice, K::kDevice, W::kDirectWrites},
      {K::kDevice, K::kRegular, W::kDirectReads},
      {K::kDevice, K::kStream, W::kDirectReads},
  };
  for (const auto& c : cases) {
    // The kinds are printed as integers, so a failing message still shows which pair was asked.
    EXPECT_EQ(ChooseTransferWay(c.source, c.destination), c.way)
        << static_cast<int>(c.source) << " onto "
        << static_cast<int>(c.destination);
  }
}

}  // namespace
}  // namespace ferrix
