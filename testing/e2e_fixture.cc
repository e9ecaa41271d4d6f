#include "testing/e2e_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kd::testing {
namespace {

// The programs of this build, named by the build (see testing/CMakeLists.txt).
const std::filesystem::path kKardolin = KD_KARDOLIN;
const std::filesystem::path kKdtool = KD_KDTOOL;

}  // namespace

void E2eTest::SetUp() {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(std::filesystem::exists(kKardolin)) << kKardolin;
  ASSERT_TRUE(std::filesystem::exists(kKdtool)) << kKdtool;
}

void E2eTest::write_sample_book(int entries, int seed) const {
  const std::string cmd = kKdtool.string() + " sample " + dir_.path().string() + " --n " +
                          std::to_string(entries) + " --seed " + std::to_string(seed) +
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

std::unique_ptr<TmuxSession> E2eTest::start_kardolin() const {
  TmuxOptions options;
  options.working_dir = dir_.path();
  return std::make_unique<TmuxSession>(std::vector<std::string>{kKardolin.string()}, options);
}

std::unique_ptr<TmuxSession> E2eTest::start_at_main_menu() const {
  auto t = start_kardolin();
  EXPECT_TRUE(t->wait_for_text("Lem Tarrowby")) << t->dump();
  t->send_keys({"x"});
  EXPECT_TRUE(t->wait_for_text("Kardolin Address Manager")) << t->dump();
  return t;
}

}  // namespace kd::testing
