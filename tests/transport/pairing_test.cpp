#include "emulator/transport/pairing.h"

#include <gtest/gtest.h>

#include <set>

namespace korvane {
namespace {

const PairingClock::time_point Start{};

TEST(Pairing, ACodePairsOneDeviceOnceWithALongRandomSecret) {
  Pairing pairing;
  const PairingCode code = pairing.code(Start);
  ASSERT_EQ(code.digits.size(), CodeDigits);
  EXPECT_EQ(code.digits.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(pairing.code(Start + std::chrono::minutes(1)).digits, code.digits); // until used

  auto device = pairing.redeem(code.digits, "Tablet\x01\xff", "192.168.1.20", Start);
  ASSERT_TRUE(device) << device.error().text;
  EXPECT_EQ(device->secret.size(), 2 * SecretBytes);
  EXPECT_EQ(device->secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(device->name, "Tablet??");
  EXPECT_EQ(pairing.deviceOf(device->secret, "a", Start), device->id);

  // Used: the same code pairs nothing more, and the next code is another.
  auto again = pairing.redeem(code.digits, "Other", "192.168.1.21", Start);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().status, 403);
  EXPECT_EQ(pairing.devices().size(), 1u);
  const PairingCode next = pairing.code(Start);
  auto second = pairing.redeem(next.digits, "Phone", "192.168.1.22", Start);
  ASSERT_TRUE(second);
  EXPECT_NE(second->secret, device->secret);
  EXPECT_NE(second->id, device->id);
}

TEST(Pairing, AnExpiredCodeIsRefusedAndReplaced) {
  Pairing pairing;
  const PairingCode code = pairing.code(Start);
  EXPECT_EQ(code.expires, Start + CodeLifetime);
  const auto late = Start + CodeLifetime;
  auto device = pairing.redeem(code.digits, "Tablet", "a", late);
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().status, 403);
  // Six digits equal by chance are possible once in a million: the fresh
  // code is asked for and used, whatever it is.
  EXPECT_EQ(pairing.code(late).expires, late + CodeLifetime);
  EXPECT_TRUE(pairing.redeem(pairing.code(late).digits, "Tablet", "a", late));
}

TEST(Pairing, WrongCodesAreLimitedEvenForTheRightCodeUntilTheWindowPasses) {
  Pairing pairing;
  const std::string right = pairing.code(Start).digits;
  const std::string wrong = right == "000000" ? "000001" : "000000";
  for (size_t i = 0; i < MaxWrongCodes; ++i) {
    auto refused = pairing.redeem(wrong, "x", "a", Start + std::chrono::seconds(i));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, 403) << "attempt " << i;
  }
  const auto during = Start + std::chrono::seconds(30);
  auto locked = pairing.redeem(right, "x", "a", during);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().status, 429);
  // The first wrong code leaves the window a minute after it came.
  EXPECT_TRUE(pairing.redeem(right, "x", "a", Start + WrongCodeWindow));
}

TEST(Pairing, SecretsThatAreNotADevicesFindNone) {
  Pairing pairing;
  auto device = pairing.redeem(pairing.code(Start).digits, "Tablet", "a", Start);
  ASSERT_TRUE(device);
  std::string flipped = device->secret;
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  const std::string cases[] = {"", flipped, device->secret.substr(1), device->secret + "0",
                               std::string(2 * SecretBytes, '0')};
  for (const std::string &secret : cases)
    EXPECT_FALSE(pairing.deviceOf(secret, "a", Start)) << "secret " << secret;
}

TEST(Pairing, AForgottenDeviceIsRefusedAndListedNoMore) {
  Pairing pairing;
  auto first = pairing.redeem(pairing.code(Start).digits, "One", "a", Start);
  auto second = pairing.redeem(pairing.code(Start).digits, "Two", "b", Start);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(pairing.forget(first->id));
  EXPECT_FALSE(pairing.forget(first->id));
  EXPECT_FALSE(pairing.paired(first->id));
  EXPECT_FALSE(pairing.deviceOf(first->secret, "a", Start));
  EXPECT_EQ(pairing.deviceOf(second->secret, "a", Start), second->id);
  const auto listed = pairing.devices();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "Two");
  EXPECT_TRUE(listed[0].secret.empty()); // the list never shows a secret
}

TEST(Pairing, NoMoreThanMaxDevicesArePaired) {
  Pairing pairing;
  std::set<std::string> secrets;
  for (size_t i = 0; i < MaxDevices; ++i) {
    auto device = pairing.redeem(pairing.code(Start).digits, "d", "a", Start);
    ASSERT_TRUE(device) << "device " << i;
    secrets.insert(device->secret);
  }
  EXPECT_EQ(secrets.size(), MaxDevices);
  auto refused = pairing.redeem(pairing.code(Start).digits, "d", "a", Start);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status, 409);
  EXPECT_EQ(pairing.devices().size(), MaxDevices);
}

TEST(Pairing, SameSecretComparesWholeTexts) {
  const struct {
    std::string_view a, b;
    bool same;
  } cases[] = {{"", "", true},       {"abc", "abc", true}, {"abc", "abd", false},
               {"abc", "ab", false}, {"ab", "abc", false}, {"xbc", "abc", false}};
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(sameSecret(cases[i].a, cases[i].b), cases[i].same) << "case " << i;
}

// What is kept of the devices holds no secret, only its hash, with the
// times on the wall clock; a pairing restored from it lets the same
// cookies in, under the same names and times.
TEST(Pairing, KeptDevicesHoldHashesAndArePairedAgainWithTheirCookies) {
  const std::chrono::system_clock::time_point wallStart{std::chrono::seconds(1767600000)};
  Pairing before;
  auto first = before.redeem(before.code(Start).digits, "One", "a", Start);
  auto second = before.redeem(before.code(Start).digits, "Two", "b", Start);
  ASSERT_TRUE(first && second);
  const auto later = Start + std::chrono::hours(2);
  ASSERT_TRUE(before.deviceOf(second->secret, "c", later));
  const KeptDevices kept = before.kept(later, wallStart + std::chrono::hours(2));
  EXPECT_EQ(kept.changes, before.changes());
  ASSERT_EQ(kept.devices.size(), 2u);
  EXPECT_EQ(kept.devices[0].secretHash, secretHash(first->secret));
  EXPECT_EQ(kept.devices[0].secretHash.size(), 64u);
  EXPECT_NE(kept.devices[0].secretHash, first->secret);
  EXPECT_EQ(kept.devices[1].name, "Two");
  EXPECT_EQ(kept.devices[0].lastSeen, wallStart);
  EXPECT_EQ(kept.devices[1].lastSeen, wallStart + std::chrono::hours(2));
  EXPECT_EQ(kept.devices[1].paired, second->paired);

  // Started again a day later, on a steady clock that began anew.
  Pairing after;
  const PairingClock::time_point restart{std::chrono::seconds(5)};
  after.restore(kept.devices, restart, wallStart + std::chrono::hours(26));
  const auto listed = after.devices();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "One");
  EXPECT_EQ(listed[1].paired, second->paired);
  EXPECT_EQ(restart - listed[1].lastSeen, std::chrono::hours(24));
  EXPECT_TRUE(listed[1].address.empty()); // not seen since the restart
  const auto id = after.deviceOf(second->secret, "192.168.1.7", restart);
  ASSERT_TRUE(id);
  EXPECT_EQ(after.devices()[1].address, "192.168.1.7");
  EXPECT_TRUE(after.deviceOf(first->secret, "a", restart));
  // Its hash is no cookie.
  EXPECT_FALSE(after.deviceOf(kept.devices[0].secretHash, "a", restart));
  EXPECT_TRUE(after.forget(*id));
  EXPECT_FALSE(after.deviceOf(second->secret, "a", restart));

  // A time kept from the future (a clock set back since) is taken as now,
  // and one centuries off does not overflow the clock.
  KeptDevice odd = kept.devices[0];
  odd.lastSeen = wallStart + std::chrono::hours(24 * 365 * 200);
  KeptDevice old = kept.devices[1];
  old.lastSeen = std::chrono::system_clock::time_point{};
  const KeptDevice odds[] = {odd, old};
  after.restore(odds, restart, wallStart);
  EXPECT_EQ(after.devices()[0].lastSeen, restart);
  EXPECT_LE(after.devices()[1].lastSeen, restart - std::chrono::hours(24 * 365 * 50));
}

// changes() moves for what is worth keeping: a pairing, a forgetting, a
// device seen again KeptSeenPrecision after the time last kept; not for
// every request, nor for a stranger's.
TEST(Pairing, ChangesCountWhatIsWorthKeeping) {
  Pairing pairing;
  const uint64_t none = pairing.changes();
  auto device = pairing.redeem(pairing.code(Start).digits, "One", "a", Start);
  ASSERT_TRUE(device);
  const uint64_t paired = pairing.changes();
  EXPECT_GT(paired, none);
  const struct {
    std::chrono::seconds at;
    bool changes;
  } sights[] = {{std::chrono::seconds(1), false},
                {KeptSeenPrecision - std::chrono::seconds(1), false},
                {KeptSeenPrecision, true},
                {KeptSeenPrecision + std::chrono::seconds(1), false},
                {2 * KeptSeenPrecision, true}};
  for (size_t i = 0; i < std::size(sights); ++i) {
    const uint64_t was = pairing.changes();
    ASSERT_TRUE(pairing.deviceOf(device->secret, "a", Start + sights[i].at));
    EXPECT_EQ(pairing.changes() != was, sights[i].changes) << "sight " << i;
  }
  const uint64_t seen = pairing.changes();
  EXPECT_FALSE(pairing.deviceOf("stranger", "a", Start + std::chrono::hours(1)));
  EXPECT_FALSE(pairing.forget(device->id + 1));
  EXPECT_EQ(pairing.changes(), seen);
  EXPECT_TRUE(pairing.forget(device->id));
  EXPECT_GT(pairing.changes(), seen);
}

TEST(Pairing, SecretHashIsSha256InHex) {
  // The digests of "" and "abc" (FIPS 180-2).
  EXPECT_EQ(secretHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(secretHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace korvane
