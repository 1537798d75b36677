// What the preview allocates for its largest answer: the layout of a panel
// of 20,000 lines of another module (4 MB of JSON, which took some 80 MB
// of allocations to build), built once and shared by every page that asks
// until it changes. This program's operator new counts the bytes
// allocated, whatever is freed again.
#include "emulator/panel/default_panel.h"
#include "emulator/server/json.h"
#include "emulator/server/preview.h"
#include "tests/render/render_test_support.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <utility>

namespace {
std::atomic<long long> AllocatedBytes{0};

void *counted(void *p) {
  if (p)
    AllocatedBytes += static_cast<long long>(malloc_usable_size(p));
  return p;
}
} // namespace

void *operator new(std::size_t size) {
  if (void *p = counted(std::malloc(size ? size : 1)))
    return p;
  throw std::bad_alloc();
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return counted(std::malloc(size ? size : 1));
}
// GCC takes free() inside a replaced operator delete for a mismatch; these
// are the allocation functions, so it is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace korvane {
namespace {

constexpr int OtherLines = 20000;

// The example panel with OtherLines lines of another module in its first
// window, as an aircraft's panel of many gauges has them: 1.8 MB.
std::string largePanel() {
  std::ifstream in(std::string(KORVANE_TEST_SOURCE_DIR) + "/examples/panel.cfg", std::ios::binary);
  std::ostringstream file;
  file << in.rdbuf();
  std::string text = file.str();
  std::string lines;
  for (int i = 0; i < OtherLines; ++i)
    lines += "gauge" + std::to_string(100 + i) + "=OtherAvionicsVendor!PrimaryFlightInstrument" +
             std::to_string(i) + ", " + std::to_string(i * 37 % 1000) + ", " +
             std::to_string(i * 53 % 800) + ", 120, 80  // spare\n";
  text.insert(text.find("[Window01]"), lines + "\n");
  return text;
}

class ServerMemoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    KORVANE_NEEDS_RESOURCES();
    resources_ = test::openResources();
    ASSERT_TRUE(resources_);
    text_ = largePanel();
    preview_ = std::make_unique<Preview>(PreviewOptions{.panel = {"large.cfg", text_, false},
                                                        .module = KORVANE_TEST_MODULE_PATH,
                                                        .resources = resources_.get(),
                                                        .running = false});
    auto started = preview_->start();
    ASSERT_TRUE(started) << started.error().text;
    preview_->listening("127.0.0.1", 8018);
  }

  // The answer, and the bytes allocated while it was made.
  std::pair<PreviewResponse, long long> measured(const std::string &method, const std::string &path,
                                                 const std::string &body = {}) {
    const PreviewRequest request{
        .method = method, .path = path, .body = body, .host = "127.0.0.1:8018"};
    const long long before = AllocatedBytes;
    PreviewResponse answer = preview_->handle(request);
    const long long allocated = AllocatedBytes - before;
    EXPECT_EQ(answer.status, 200) << path << ": " << answer.text().substr(0, 300);
    return {std::move(answer), allocated};
  }

  std::unique_ptr<ModuleResources> resources_;
  std::string text_;
  std::unique_ptr<Preview> preview_;
};

TEST_F(ServerMemoryTest, TheLayoutIsBuiltOnceForEveryPageThatAsks) {
  const auto [first, built] = measured("GET", "/api/layout");
  const auto layout = parseJson(first.text());
  ASSERT_TRUE(layout);
  ASSERT_GT(layout->member("gauges")->items.size(), size_t{OtherLines});
  const long long answer = static_cast<long long>(first.text().size());
  EXPECT_GT(built, answer);
  // Every page after the first is answered from the same bytes.
  for (int page = 0; page < 3; ++page) {
    const auto [again, allocated] = measured("GET", "/api/layout");
    EXPECT_EQ(again.text(), first.text());
    EXPECT_LT(allocated, 4096) << "page " << page << ": the layout built again";
  }
  // An edit is another layout.
  measured("POST", "/api/layout/move", R"({"window": "Window00", "key": "gauge03", "x": 7})");
  const auto [moved, rebuilt] = measured("GET", "/api/layout");
  EXPECT_NE(moved.text(), first.text());
  EXPECT_GT(rebuilt, answer);
}

} // namespace
} // namespace korvane
