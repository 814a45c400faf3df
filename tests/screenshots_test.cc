// scripts/screenshots as a sysop runs it: the real door on the sample news,
// one picture of each screen, rendered by ansilove.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "tests/testlib/testlib.h"

namespace {

// Width and height from a PNG's header; 0 x 0 when |png| is not one.
std::pair<uint32_t, uint32_t> png_size(const std::string& png) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  if (png.size() < 24 || png.compare(0, 8, signature) != 0 ||
      png.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto big_endian = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {big_endian(16), big_endian(20)};
}

TEST(Screenshots, OnePictureOfEachScreen) {
  if (run_command("command -v ansilove").empty())
    GTEST_SKIP() << "ansilove is not installed (scripts/install-deps --test "
                    "installs it): scripts/screenshots is not tried";
  ScratchDir out;
  std::string command = shell_quoted(source_path("scripts/screenshots")) +
                        " --build " + shell_quoted(build_path("")) + " " +
                        shell_quoted(out.file("docs")) + " 2>&1";
  std::string said = run_command(command + "; echo exit=$?");
  ASSERT_NE(said.find("exit=0"), std::string::npos) << said;
  std::set<std::string> pictures;
  for (const char* name :
       {"title", "menu", "instructions", "headlines", "article", "random"}) {
    std::string png = out.read(std::string("docs/screen-") + name + ".png");
    // 80 x 25 cells of the 8 x 16 code page 437 font.
    EXPECT_EQ(png_size(png), std::make_pair(640u, 400u)) << name;
    pictures.insert(png);
  }
  EXPECT_EQ(pictures.size(), 6u) << "each screen is a picture of its own";
}

}  // namespace
