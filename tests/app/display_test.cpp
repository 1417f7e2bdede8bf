#include "display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <vector>

#include "fake_sdl.h"
#include "fields.h"
#include "isa.h"
#include "reaction.h"
#include "screen.h"

namespace {

TEST(ColorChannelTest, ScalesTruncatesAndWrapsWithoutSaturating) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double s;
        int expected;
    };
    // The product with 255 is truncated towards zero and its low byte kept: 1.5 gives 382.5, then
    // 382, then 126; -0.5 gives -127.5, then -127, then 129.
    const Case cases[] = {
        {1.0, 255},
        {0.5, 127},
        {0.25, 63},
        {0.0, 0},
        {-0.0, 0},
        {2.0, 254},
        {1.5, 126},
        {-0.5, 129},
        {-0.001, 0},
        {0.003, 0},
        {0.004, 1},
        {-0.004, 255},
        // The product at the edges of the 32-bit range: 2^31 - 128 still
        // converts (low byte 0x80); one step beyond either end gives 0.
        {8421504.0, 128},
        {8421505.0, 0},
        {-8421504.0, 128},
        {-8421505.0, 0},
        {1e300, 0},
        {-1e300, 0},
        {inf, 0},
        {-inf, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "s = " << c.s);
        EXPECT_EQ(ColorChannel(c.s), c.expected);
    }
}

// Products at the ends of the int range. Each s is the one double whose product
// with 255 rounds to the value shown (products there are 2^-21 apart); the
// channel is that product truncated toward zero, then its low byte.
TEST(ColorChannelTest, ProductsAtTheEdgesOfTheIntRange) {
    struct Case {
        double s;
        double product;
        int expected;
    };
    const Case cases[] = {
        {0x1.010100fefefefp+23, 2147483647.0 - 0x1p-21, 254},  // truncates to 0x7FFFFFFE
        {0x1.010100fefeff0p+23, 2147483647.0, 255},            // exactly INT32_MAX
        {0x1.010100fefeff1p+23, 2147483647.0 + 0x1p-21, 255},  // truncates to INT32_MAX
        {0x1.010101010100fp+23, 2147483648.0 - 0x1p-21, 255},  // the largest below 2^31
        {0x1.0101010101010p+23, 2147483648.0, 0},              // 2^31 itself is out of range
        // The same from below: -2^31 + 1 is 0x80000001.
        {-0x1.010100fefeff1p+23, -2147483647.0 - 0x1p-21, 1},
        {-0x1.010100fefeff0p+23, -2147483647.0, 1},
        {-0x1.010100fefefefp+23, -2147483647.0 + 0x1p-21, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "product " << std::fixed << std::setprecision(7) << c.product);
        ASSERT_EQ(c.s * 255.0, c.product) << "the case's own input is wrong";
        EXPECT_EQ(ColorChannel(c.s), c.expected);
    }
}

TEST(DrawFieldsTest, FirstFrameIsRedWithTheSeedInMagenta) {
    fake_sdl::Reset();
    screen.Create("Velmora", GRID_SIZE, GRID_SIZE);
    screen.CreateFrameBuffer();
    sim::InitFields();
    // Drops the calls made while creating the screen, so the emptiness check below covers
    // DrawFields alone.
    fake_sdl::Reset();
    DrawFields();
    EXPECT_TRUE(fake_sdl::Calls().empty()) << "drawing is no SDL business";
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            // Seeded cells 196..205 lie one row and column further in storage. U stays 1 there, so
            // red remains full and V adds the blue.
            const bool seed = x >= 195 && x <= 204 && y >= 195 && y <= 204;
            const CColor pixel = screen.GetPixel(x, y);
            ASSERT_EQ(pixel.r, 255) << x << ", " << y;
            ASSERT_EQ(pixel.g, 0) << x << ", " << y;
            ASSERT_EQ(pixel.b, seed ? 255 : 0) << x << ", " << y;
            ASSERT_EQ(pixel.a, 255) << x << ", " << y;
        }
    }
    screen.Destroy();
}

// The display reads buffer 0 at row y + 1, column x + 1, never the ghost ring
// and never buffer 1.
TEST(DrawFieldsTest, ShowsBufferZeroInteriorOnly) {
    fake_sdl::Reset();
    screen.Create("Velmora", GRID_SIZE, GRID_SIZE);
    screen.CreateFrameBuffer();
    sim::InitFields();
    sim::fields[0][sim::SPECIES_U][0][5] = 0.5;       // ghost row
    sim::fields[0][sim::SPECIES_U][1][1] = 0.5;       // pixel (0, 0)
    sim::fields[0][sim::SPECIES_V][400][400] = 0.25;  // pixel (399, 399)
    sim::fields[1][sim::SPECIES_U][10][10] = 0.0;     // not shown
    DrawFields();
    EXPECT_EQ(screen.GetPixel(0, 0).r, 127);
    // Pixel (4, 0) is stored cell [1][5], just inside the altered ghost cell; a read one row too
    // high would give 127.
    EXPECT_EQ(screen.GetPixel(4, 0).r, 255);
    EXPECT_EQ(screen.GetPixel(399, 399).b, 63);
    // Pixel (9, 9) is stored cell [10][10], which is 0 in buffer 1 only.
    EXPECT_EQ(screen.GetPixel(9, 9).r, 255);
    screen.Destroy();
}

// Every build of the display pass the processor can run, over a developed
// pattern salted with values that wrap, overflow or are not numbers.
TEST(DrawFieldsTest, EveryBuildDrawsTheSameBits) {
    fake_sdl::Reset();
    screen.Create("Velmora", GRID_SIZE, GRID_SIZE);
    screen.CreateFrameBuffer();
    sim::current = 0;
    sim::InitFields();
    for (int n = 0; n < 300; ++n) sim::StepReaction();
    const double odd[] = {
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::quiet_NaN(), -0.5,
        1.5, 2.0, -0.001, 1e12, -1e12, 8421504.0, -8421505.0,
        // products just inside the int range, either end
        2147483647.9 / 255.0, -2147483648.9 / 255.0,
        // and just outside it
        2147483648.5 / 255.0, -2147483649.5 / 255.0,
        // products of exactly 2^31 - 1, 2^31 and -(2^31 - 1)
        0x1.010100fefeff0p+23, 0x1.0101010101010p+23, -0x1.010100fefeff0p+23};
    constexpr int count = sizeof odd / sizeof odd[0];
    for (int k = 0; k < count; ++k) {
        sim::fields[0][sim::SPECIES_U][1 + k][1 + 3 * k] = odd[k];
        sim::fields[0][sim::SPECIES_V][1 + k][2 + 3 * k] = odd[count - 1 - k];
    }

    const sim::Isa saved = sim::ActiveIsa();
    for (const sim::Isa isa : sim::ALL_ISAS) {
        if (!sim::IsaSupported(isa)) continue;
        SCOPED_TRACE(sim::IsaName(isa));
        sim::SelectIsa(isa);
        screen.Clear(CColor(1, 2, 3, 4));
        DrawFields();
        for (int y = 0; y < GRID_SIZE; ++y) {
            for (int x = 0; x < GRID_SIZE; ++x) {
                const CColor pixel = screen.GetPixel(x, y);
                const int red = ColorChannel(sim::fields[0][sim::SPECIES_U][y + 1][x + 1]);
                const int blue = ColorChannel(sim::fields[0][sim::SPECIES_V][y + 1][x + 1]);
                ASSERT_EQ(pixel.r, red) << x << ", " << y;
                ASSERT_EQ(pixel.g, 0) << x << ", " << y;
                ASSERT_EQ(pixel.b, blue) << x << ", " << y;
                ASSERT_EQ(pixel.a, 255) << x << ", " << y;
            }
        }
    }
    sim::SelectIsa(saved);
    screen.Destroy();
}

}  // namespace
