// The snapshot tool's picture of step 0, read back from its PNG.
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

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

// The tool copied into a folder whose name holds a space, as a home such as
// "/home/Jane Doe" does, and its pictures written there.
class SnapshotTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = testing::TempDir() + "velmora snapshot " + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(VELMORA_SNAPSHOT, folder + "velmora-snapshot",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }

    // Runs the copy with `args`, with no shell to split them: its exit status
    // (-1 if it did not exit), and what it printed into `out`.
    static int Run(std::vector<std::string> args, std::string* out = nullptr) {
        args.insert(args.begin(), folder + "velmora-snapshot");
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        char buffer[256];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
            if (out != nullptr) out->append(buffer, static_cast<size_t>(n));
        }
        close(pipeEnds[0]);
        int status = 0;
        if (spawned != 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string folder;
};
std::string SnapshotTest::folder;

TEST_F(SnapshotTest, StepZeroIsTheSeededGridPixelForPixel) {
    const std::string path = folder + "step 0.png";
    ASSERT_EQ(Run({"0", path}), 0);
    int width = 0, height = 0;
    const auto pixels = ReadRgba(path, width, height);
    std::remove(path.c_str());
    ASSERT_EQ(width, 400);
    ASSERT_EQ(height, 400);
    ASSERT_EQ(pixels.size(), 400u * 400u * 4u);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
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
TEST_F(SnapshotTest, FindsTheStepCountOfItsOwnPicture) {
    const std::string path = folder + "found picture.png";
    for (const int steps : {0, 2, 40}) {
        SCOPED_TRACE(steps);
        ASSERT_EQ(Run({std::to_string(steps), path}), 0);
        std::string line;
        EXPECT_EQ(Run({"--find", path}, &line), 0);
        EXPECT_EQ(line, std::to_string(steps) + "\n");
    }
}

TEST_F(SnapshotTest, RejectsAStepCountThatIsNotAWholeNumber) {
    for (const char* steps : {"-1", "ten", "5x", ""}) {
        SCOPED_TRACE(steps);
        EXPECT_EQ(Run({steps, folder + "rejected.png"}), 2);
    }
}

}  // namespace
