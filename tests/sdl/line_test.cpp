/*
 * Checks CScreen::DrawLine by clearing a small frame buffer to paper, drawing one line in ink and
 * collecting the inked pixels. One test compares them with lists written by hand, the other with a
 * line computed in integers for each pair of end points. Both comparisons need row-major order,
 * which Draw gets from its scan and Sorted restores in the expected list.
 */
#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "screen_fixture.h"

namespace {

using Pixel = std::pair<int, int>;
using Pixels = std::vector<Pixel>;

// Ink and paper differ in all four channels, so a channel left unwritten or a blended pixel
// matches neither.
const CColor INK(200, 100, 50, 255);
const CColor PAPER(1, 2, 3, 4);

class LineTest : public ScreenTest {
  protected:
    // The exhaustive test draws 16^4 = 65,536 lines and scans 256 pixels for each, so its cost
    // grows with the sixth power of this size.
    static constexpr int SIZE = 16;

    void SetUp() override {
        ScreenTest::SetUp();
        // This also empties the call list, which lets a test expect no SDL calls at all after
        // drawing.
        MakeFrameBuffer(SIZE, SIZE);
    }

    // The pixels a line leaves in ink, in row-major order; every other pixel
    // must still hold the paper.
    Pixels Draw(int x0, int y0, int x1, int y1) {
        // Wipes the previous line, since one test draws many on the same screen.
        subject.Clear(PAPER);
        subject.DrawLine(x0, y0, x1, y1, INK);
        Pixels inked;
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                const CColor p = subject.GetPixel(x, y);
                if (p.r == INK.r && p.g == INK.g && p.b == INK.b && p.a == INK.a) {
                    inked.emplace_back(x, y);
                } else {
                    EXPECT_TRUE(p.r == PAPER.r && p.g == PAPER.g && p.b == PAPER.b &&
                                p.a == PAPER.a)
                        << "pixel " << x << ", " << y << " was blended or damaged";
                }
            }
        }
        return inked;
    }

    // Pairs compare by x first, so the key swaps them to put y first: (1, 0) then comes before (0,
    // 1), as in Draw's scan.
    static Pixels Sorted(Pixels pixels) {
        std::sort(pixels.begin(), pixels.end(), [](const Pixel& a, const Pixel& b) {
            return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first);
        });
        return pixels;
    }
};

TEST_F(LineTest, DrawsTheExpectedPixels) {
    struct Case {
        int x0, y0, x1, y1;
        Pixels expected;
    };
    // A line whose ends coincide draws nothing. Reversing a line can change it when the exact line
    // passes halfway between two pixels: (0, 0) to (1, 2) goes through (1, 1), but the way back
    // goes through (0, 1). From (0, 0) to (7, 3) there is no such tie, so both directions give the
    // same pixels.
    const Case cases[] = {
        {2, 2, 2, 2, {}},
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {3, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {5, 1, 5, 4, {{5, 1}, {5, 2}, {5, 3}, {5, 4}}},
        {5, 4, 5, 1, {{5, 1}, {5, 2}, {5, 3}, {5, 4}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {3, 3, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 0, 1, 2, {{0, 0}, {1, 1}, {1, 2}}},
        {1, 2, 0, 0, {{1, 2}, {0, 1}, {0, 0}}},
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 7, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}}},
        {7, 3, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}}},
        {0, 5, 7, 2, {{0, 5}, {1, 5}, {2, 4}, {3, 4}, {4, 3}, {5, 3}, {6, 2}, {7, 2}}},
        {6, 0, 1, 7, {{6, 0}, {5, 1}, {5, 2}, {4, 3}, {3, 4}, {2, 5}, {2, 6}, {1, 7}}},
        {15, 15, 0, 0, {}},  // filled in below: the whole diagonal
    };
    // Each case is copied so that the diagonal can be added to it; only that case starts at x =
    // 15.
    for (Case c : cases) {
        if (c.x0 == 15) {
            for (int k = 0; k < SIZE; ++k) c.expected.emplace_back(k, k);
        }
        SCOPED_TRACE(testing::Message()
                     << "(" << c.x0 << ", " << c.y0 << ") -> (" << c.x1 << ", " << c.y1 << ")");
        EXPECT_EQ(Draw(c.x0, c.y0, c.x1, c.y1), Sorted(c.expected));
    }
    EXPECT_TRUE(fake_sdl::Calls().empty()) << "a line shows only at the next present";
}

// Every pair of end points on the screen: the line is the exact line rounded
// to the nearest pixel, halves toward the end point. What was drawn also has
// the shape of a line on its own terms: both end points, one pixel per step
// of the driving axis, each a neighbour of the last, inside the end points'
// rectangle.
TEST_F(LineTest, EveryLineIsTheRoundedExactLine) {
    for (int y0 = 0; y0 < SIZE; ++y0) {
        for (int x0 = 0; x0 < SIZE; ++x0) {
            for (int y1 = 0; y1 < SIZE; ++y1) {
                for (int x1 = 0; x1 < SIZE; ++x1) {
                    SCOPED_TRACE(testing::Message()
                                 << "(" << x0 << ", " << y0 << ") -> (" << x1 << ", " << y1 << ")");
                    const Pixels drawn = Draw(x0, y0, x1, y1);
                    const int dx = x1 - x0, dy = y1 - y0;
                    const int adx = std::abs(dx), ady = std::abs(dy);
                    const int major = std::max(adx, ady), minor = std::min(adx, ady);
                    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
                    // On an exact diagonal either axis gives the same pixels, so the tie may go to
                    // x.
                    const bool alongX = adx >= ady;
                    Pixels expected;
                    // With equal end points `major` is 0: the expected list stays empty and the
                    // division below is never reached.
                    for (int k = 0; major > 0 && k <= major; ++k) {
                        // This is k * minor / major rounded to nearest, with halves going up. For
                        // 7 across and 3 down, k = 1 gives 13 / 14 = 0 and k = 2 gives 19 / 14 =
                        // 1. The values are not negative and the sign is applied afterwards, so a
                        // half moves toward the end point in either direction.
                        const int across = (2 * k * minor + major) / (2 * major);
                        expected.emplace_back(alongX ? x0 + sx * k : x0 + sx * across,
                                              alongX ? y0 + sy * across : y0 + sy * k);
                    }
                    ASSERT_EQ(drawn, Sorted(expected));
                    // An empty path has no front or back to look at.
                    if (major == 0) continue;

                    // The drawn pixels in order along the driving axis.
                    Pixels path = drawn;
                    // Multiplying by the sign makes the order run from start to end even when the
                    // coordinate falls along the way.
                    std::sort(path.begin(), path.end(), [&](const Pixel& a, const Pixel& b) {
                        return alongX ? sx * a.first < sx * b.first : sy * a.second < sy * b.second;
                    });
                    // Checked before front() and back(), which need a path that is not empty.
                    ASSERT_EQ(static_cast<int>(path.size()), major + 1);
                    ASSERT_EQ(path.front(), Pixel(x0, y0));
                    ASSERT_EQ(path.back(), Pixel(x1, y1));
                    for (size_t k = 0; k < path.size(); ++k) {
                        const auto [x, y] = path[k];
                        ASSERT_TRUE(x >= std::min(x0, x1) && x <= std::max(x0, x1));
                        ASSERT_TRUE(y >= std::min(y0, y1) && y <= std::max(y0, y1));
                        if (k == 0) continue;
                        const int stepAlong =
                            alongX ? x - path[k - 1].first : y - path[k - 1].second;
                        const int stepAcross =
                            alongX ? y - path[k - 1].second : x - path[k - 1].first;
                        // A 0 here would mean two pixels at the same place on the driving axis, a
                        // 2 would mean a gap.
                        ASSERT_EQ(std::abs(stepAlong), 1) << "one pixel per step";
                        ASSERT_LE(std::abs(stepAcross), 1) << "neighbours";
                    }
                }
            }
        }
    }
}

}  // namespace
