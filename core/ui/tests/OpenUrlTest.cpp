// Only web pages and existing files reach the desktop handler.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/tests/TestUtil.h"
#include "core/ui/OpenUrl.h"

using namespace lumetra;
using namespace lumetra::test;

TEST(OpenUrl, OpenUrlOpensOnlyWebPagesAndExistingFiles) {
  TTempDir dir;
  WriteFileBytes(dir.File("a.txt"), "x");
  std::vector<std::pair<std::string, bool>> opened;
  SetUrlOpener([&](const std::string& url, bool local) {
    opened.emplace_back(url, local);
    return true;
  });
  EXPECT_GT(OpenUrl("https://example.invalid/page"), 32);
  EXPECT_GT(OpenUrl("HTTP://example.invalid/"), 32);
  EXPECT_GT(OpenUrl(dir.File("a.txt")), 32);
  EXPECT_LE(OpenUrl("javascript:alert(1)"), 32);
  EXPECT_LE(OpenUrl("file:///etc/passwd"), 32);
  EXPECT_LE(OpenUrl(dir.File("missing.txt")), 32);
  EXPECT_LE(OpenUrl(""), 32);
  SetUrlOpener(nullptr);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_FALSE(opened[0].second);
  EXPECT_TRUE(opened[2].second);
}
