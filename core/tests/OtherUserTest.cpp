// Checks run as another user report what happened in them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "OtherUser.h"
#include "TestUtil.h"

namespace lumetra {
namespace {

// A check that throws fails the test with its message, wherever it runs: never a skip, which
// would show a failure as a test that could not be made.
TEST(OtherUser, ACheckThatThrowsFailsWithItsMessage) {
  test::TTempDir dir;
  const auto fine = test::AsUnprivilegedUser(dir.Path(), [] { return std::string("fine"); });
  if (!fine) GTEST_SKIP() << "the test folder cannot be reached by another user";
  EXPECT_EQ(*fine, "fine");
  try {
    const auto answer = test::AsUnprivilegedUser(dir.Path(), []() -> std::string {
      throw std::runtime_error("the photo was drawn with other words");
    });
    ADD_FAILURE() << (answer ? "answered " + *answer : std::string("skipped"));
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "the photo was drawn with other words");
  }
}

}  // namespace
}  // namespace lumetra
