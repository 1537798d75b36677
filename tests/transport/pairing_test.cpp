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
  EXPECT_EQ(pairing.deviceOf(device->secret, Start), device->id);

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
    EXPECT_FALSE(pairing.deviceOf(secret, Start)) << "secret " << secret;
}

TEST(Pairing, AForgottenDeviceIsRefusedAndListedNoMore) {
  Pairing pairing;
  auto first = pairing.redeem(pairing.code(Start).digits, "One", "a", Start);
  auto second = pairing.redeem(pairing.code(Start).digits, "Two", "b", Start);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(pairing.forget(first->id));
  EXPECT_FALSE(pairing.forget(first->id));
  EXPECT_FALSE(pairing.paired(first->id));
  EXPECT_FALSE(pairing.deviceOf(first->secret, Start));
  EXPECT_EQ(pairing.deviceOf(second->secret, Start), second->id);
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

} // namespace
} // namespace korvane
