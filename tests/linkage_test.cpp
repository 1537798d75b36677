// The module's exported records as a host reads them: the linkage record's
// fixed values, the gauge table in its order with its null end, every header
// pointing to the same seven element-list routines, and the import table.
#include "tests/test_support.h"

#include <string_view>

namespace {

const char *const GaugeNames[] = {"RadioTrans",    "RadioDME", "RadioAudio", "RadioCom1Nav1_1",
                                  "RadioCom2Nav2", "RadioAdf", "FuelFlow"};

TEST(Linkage, FixedValuesAndGaugeTable) {
  auto host = korvane::test::makeHost();
  ASSERT_TRUE(host);
  ModuleLinkage &linkage = host->module().linkage();
  EXPECT_EQ(linkage.moduleId, 0x13u);
  EXPECT_EQ(linkage.flags, 0u);
  EXPECT_EQ(linkage.priority, 0u);
  EXPECT_EQ(linkage.version, 0x900u);
  ASSERT_TRUE(linkage.init != nullptr && linkage.deinit != nullptr);
  linkage.init(); // both do nothing, and may be called at any time
  linkage.deinit();

  const GaugeHeader *first = linkage.gauges[0];
  for (size_t i = 0; i < std::size(GaugeNames); ++i) {
    const GaugeHeader *header = linkage.gauges[i];
    ASSERT_TRUE(header != nullptr) << "slot " << i;
    EXPECT_EQ(std::string_view(header->name), GaugeNames[i]) << "slot " << i;
    EXPECT_EQ(header->version, 800u) << GaugeNames[i];
    EXPECT_TRUE(header->reserved == nullptr) << GaugeNames[i];
    EXPECT_EQ(header->size2, 0u) << GaugeNames[i];
    EXPECT_TRUE(header->mouse != nullptr) << GaugeNames[i];
    EXPECT_EQ(header->callback == nullptr, std::string_view(GaugeNames[i]) == "RadioAudio")
        << GaugeNames[i];
    EXPECT_TRUE(header->query == first->query && header->install == first->install &&
                header->initialize == first->initialize && header->update == first->update &&
                header->generate == first->generate && header->draw == first->draw &&
                header->kill == first->kill)
        << GaugeNames[i] << " has routines of its own";
  }
  EXPECT_TRUE(linkage.gauges[std::size(GaugeNames)] == nullptr) << "table not ended";
}

TEST(Linkage, ImportTableHoldsTheServiceTable) {
  auto host = korvane::test::makeHost();
  ASSERT_TRUE(host);
  const ImportEntry *imports = host->module().importTable();
  EXPECT_EQ(imports[0].id, 0x0Fu);
  EXPECT_TRUE(imports[0].table != nullptr) << "the host writes its table here";
  EXPECT_EQ(imports[1].id, 0u);
  EXPECT_TRUE(imports[1].table == nullptr);
}

} // namespace
