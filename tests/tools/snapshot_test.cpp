// The snapshot tool's picture of step 0, read back from its PNG.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Pixels come back empty on failure. If the file can't be opened as a PNG, width and height keep
// the caller's values; if only decoding fails, they are still set.
std::vector<std::uint8_t> ReadRgba(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    image.format = PNG_FORMAT_RGBA;
    // The size macro depends on the format, so the format is set first: 400 x 400 RGBA needs
    // 640,000 bytes.
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

TEST(SnapshotTest, StepZeroIsTheSeededGridPixelForPixel) {
    const std::string path =
        testing::TempDir() + "velmora-snapshot-" + std::to_string(getpid()) + ".png";
    const std::string command = std::string(VELMORA_SNAPSHOT) + " 0 " + path;
    ASSERT_EQ(std::system(command.c_str()), 0);
    int width = 0, height = 0;
    const auto pixels = ReadRgba(path, width, height);
    // Deleted before the assertions, since a failing ASSERT returns at once and would leave the
    // file behind.
    std::remove(path.c_str());
    ASSERT_EQ(width, 400);
    ASSERT_EQ(height, 400);
    ASSERT_EQ(pixels.size(), 400u * 400u * 4u);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The seed is a 10 x 10 square, 195 to 204 inclusive on both axes. Only blue tells it
            // from the background; red is 255 everywhere.
            const bool seed = x >= 195 && x <= 204 && y >= 195 && y <= 204;
            const std::uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * 4)];
            ASSERT_EQ(p[0], 255) << x << ", " << y;
            ASSERT_EQ(p[1], 0) << x << ", " << y;
            ASSERT_EQ(p[2], seed ? 255 : 0) << x << ", " << y;
            ASSERT_EQ(p[3], 255) << x << ", " << y;
        }
    }
}

// The window shows even states only, so the search must land on exactly the
// even count the picture was made from, not on a neighbour.
TEST(SnapshotTest, FindsTheStepCountOfItsOwnPicture) {
    const std::string path =
        testing::TempDir() + "velmora-find-" + std::to_string(getpid()) + ".png";
    // 0 must match before the search takes its first step; 2 and 40 need the model advanced.
    for (const int steps : {0, 2, 40}) {
        SCOPED_TRACE(steps);
        const std::string make =
            std::string(VELMORA_SNAPSHOT) + " " + std::to_string(steps) + " " + path;
        ASSERT_EQ(std::system(make.c_str()), 0);
        const std::string find = std::string(VELMORA_SNAPSHOT) + " --find " + path;
        FILE* out = popen(find.c_str(), "r");
        ASSERT_NE(out, nullptr);
        char line[32] = "";
        const bool read = std::fgets(line, sizeof line, out) != nullptr;
        // Closed before the checks on the output, as pclose also waits for the tool and yields its
        // exit status.
        const int status = pclose(out);
        EXPECT_TRUE(read);
        EXPECT_EQ(std::string(line), std::to_string(steps) + "\n");
        EXPECT_EQ(status, 0);
    }
    std::remove(path.c_str());
}

TEST(SnapshotTest, RejectsAStepCountThatIsNotAWholeNumber) {
    // strtol reads "5x" as 5 and stops at the x, so the tool must also check for leftover
    // characters.
    for (const char* steps : {"-1", "ten", "5x", ""}) {
        SCOPED_TRACE(steps);
        const std::string command =
            std::string(VELMORA_SNAPSHOT) + " '" + steps + "' /dev/null 2>/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        // 2 means refused arguments; a failed PNG write exits with 1.
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}

}  // namespace
