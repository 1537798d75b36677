// What FuelFlow asks of the host on each gauge service: the three GPS reads
// once per pre-update and on no other service, and the baseline only on the
// first pre-initialise. Scenarios cannot see a read whose value the next
// pre-update overwrites; the host's call counts can.
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

using korvane::Host;
using korvane::InstanceId;

constexpr const char *FuelFlowGpsCodes[] = {
    "(A:GPS WP DISTANCE, nmiles)",
    "(A:GPS IS ACTIVE WAY POINT, bool)",
    "(A:GPS GROUND SPEED,  knots)",
};

uint64_t GpsCalls(const Host &host, const char *code) { return host.calculator().calls(code); }

TEST(FuelFlowServices, GpsReadsRunOncePerPreUpdateOnly) {
  auto host = korvane::test::makeHost();
  ASSERT_TRUE(host);
  const InstanceId gauge = korvane::test::place(*host, "FuelFlow");
  for (const char *code : FuelFlowGpsCodes)
    EXPECT_EQ(GpsCalls(*host, code), 0u) << code << " read during placement";

  ASSERT_TRUE(host->cycles(3));
  for (const char *code : FuelFlowGpsCodes)
    EXPECT_EQ(GpsCalls(*host, code), 3u) << code;

  for (int32_t service : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, -1})
    host->sendService(gauge, service);
  for (const char *code : FuelFlowGpsCodes)
    EXPECT_EQ(GpsCalls(*host, code), 3u) << code << " read on a service other than 6";

  host->sendService(gauge, 6);
  for (const char *code : FuelFlowGpsCodes)
    EXPECT_EQ(GpsCalls(*host, code), 4u) << code;
}

// The baseline is the quantity at the first pre-initialise; neither a later
// pre-initialise nor any other service moves it.
TEST(FuelFlowServices, OnlyTheFirstPreInitialiseTakesTheBaseline) {
  auto host = korvane::test::makeHost();
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->variables().set(386, 60));
  ASSERT_TRUE(host->variables().set(137, 9));
  const InstanceId gauge = korvane::test::place(*host, "FuelFlow");
  for (int32_t service = -1; service <= 12; ++service) {
    ASSERT_TRUE(host->variables().set(386, 100 + service));
    host->sendService(gauge, service);
  }
  ASSERT_TRUE(host->variables().set(386, 55.5));
  ASSERT_TRUE(host->cycles(1));
  EXPECT_EQ(host->instance(gauge).result(6).text, " 4.50");
}

} // namespace
