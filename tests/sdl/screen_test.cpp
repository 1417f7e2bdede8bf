/*
 * Checks CScreen against the fake SDL in both of its modes. After Create alone, Clear goes to the
 * SDL renderer; after CreateFrameBuffer, clearing and drawing write to the `pixels` array and
 * Present uploads it. Where a test is about one operation, the call list is emptied first, so that
 * the exact calls and their order can be compared. The tests on a 5 x 3 screen then cover the
 * memory layout, where a mix-up of width and height would show.
 */
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// The flags and positions are compared as the plain numbers the fake prints, so changing one in
// Create means changing it here as well.
TEST_F(ScreenTest, CreateStartsSdlThenOpensTheWindowAndItsRenderer) {
    subject.Create("Velmora", 400, 300);
    EXPECT_EQ(fake_sdl::Calls(), (Calls{
                                     "SDL_Init(33)",
                                     "SDL_CreateWindow(Velmora,536805376,536805376,400,300,4)",
                                     "SDL_CreateRenderer(window,-1,2)",
                                 }));
    EXPECT_EQ(subject.width, 400);
    EXPECT_EQ(subject.height, 300);
    EXPECT_EQ(subject.window, fake_sdl::Window());
    EXPECT_EQ(subject.renderer, fake_sdl::Renderer());
    EXPECT_EQ(subject.pixels, nullptr) << "still in renderer mode";
}

TEST_F(ScreenTest, FrameBufferIsAStaticArgbTextureAndAnAllZeroArray) {
    subject.Create("Velmora", 4, 3);
    // Forgets the calls made by Create, leaving only the texture's creation to compare.
    fake_sdl::Reset();
    subject.CreateFrameBuffer();
    EXPECT_EQ(fake_sdl::Calls(), (Calls{"SDL_CreateTexture(renderer,372645892,0,4,3)"}));
    EXPECT_EQ(subject.texture, fake_sdl::Texture());
    ASSERT_NE(subject.pixels, nullptr);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const CColor pixel = subject.GetPixel(x, y);
            // The OR is 0 only if all four channels are. A default CColor is opaque black, so an
            // array of default colours would fail here on its alpha of 255.
            EXPECT_EQ(pixel.r | pixel.g | pixel.b | pixel.a, 0) << "alpha too must start at 0";
        }
    }
}

TEST_F(ScreenTest, ClearInRendererModeSetsTheDrawColourThenClears) {
    subject.Create("Velmora", 4, 3);
    fake_sdl::Reset();
    // Four different values, so that swapped channels show; the fake prints them in decimal, 0x12
    // as 18 and 0x78 as 120.
    subject.Clear(CColor(0x12, 0x34, 0x56, 0x78));
    EXPECT_EQ(fake_sdl::Calls(), (Calls{"SDL_SetRenderDrawColor(renderer,18,52,86,120)",
                                        "SDL_RenderClear(renderer)"}));
}

TEST_F(ScreenTest, ClearInFrameBufferModeFillsTheArrayWithoutSdl) {
    MakeFrameBuffer(4, 3);
    subject.Clear(CColor(1, 2, 3, 4));
    EXPECT_TRUE(fake_sdl::Calls().empty());
    for (int i = 0; i < 4 * 3; ++i) {
        EXPECT_EQ(subject.pixels[i].r, 1);
        EXPECT_EQ(subject.pixels[i].a, 4);
    }
}

// The pitch is in bytes: 400 pixels of 4 bytes make 1600. The null rectangles mean the whole
// texture and the whole target.
TEST_F(ScreenTest, PresentInFrameBufferModeUploadsCopiesAndPresents) {
    MakeFrameBuffer(400, 400);
    subject.Present();
    EXPECT_EQ(fake_sdl::Calls(),
              (Calls{"SDL_UpdateTexture(texture,null,ptr,1600)",
                     "SDL_RenderCopy(renderer,texture,null,null)", "SDL_RenderPresent(renderer)"}));
    // The screen's own array must be handed to SDL, not a copy of it.
    EXPECT_EQ(fake_sdl::LastUploadedPixels(), subject.pixels);
}

TEST_F(ScreenTest, PresentInRendererModeOnlyPresents) {
    subject.Create("Velmora", 4, 3);
    fake_sdl::Reset();
    subject.Present();
    EXPECT_EQ(fake_sdl::Calls(), (Calls{"SDL_RenderPresent(renderer)"}));
}

// SDL ties a texture to its renderer and a renderer to its window, so each is released before the
// thing it depends on.
TEST_F(ScreenTest, DestroyReleasesInReverseOrderThenQuits) {
    MakeFrameBuffer(4, 3);
    subject.Destroy();
    subject.pixels = nullptr;  // released already; keeps TearDown from freeing it again
    EXPECT_EQ(fake_sdl::Calls(),
              (Calls{"SDL_DestroyTexture(texture)", "SDL_DestroyRenderer(renderer)",
                     "SDL_DestroyWindow(window)", "SDL_Quit()"}));
}

TEST_F(ScreenTest, DestroyInRendererModeHasNoTextureToRelease) {
    subject.Create("Velmora", 4, 3);
    fake_sdl::Reset();
    subject.Destroy();
    EXPECT_EQ(fake_sdl::Calls(),
              (Calls{"SDL_DestroyRenderer(renderer)", "SDL_DestroyWindow(window)", "SDL_Quit()"}));
}

TEST_F(ScreenTest, PixelsAreRowMajorWithNoGap) {
    MakeFrameBuffer(400, 400);
    // Index is y * width + x, here 2 * 400 + 3 = 803.
    EXPECT_EQ(subject.Index(3, 2), 803);
    EXPECT_EQ(subject.Index(399, 399), 400 * 400 - 1);
    const CColor color(9, 8, 7, 6);
    subject.SetPixel(3, 2, color);
    EXPECT_EQ(subject.pixels[803].r, 9);
    EXPECT_EQ(subject.GetPixel(3, 2).b, 7);
    // This relies on the array starting at zero, since nothing has cleared it to a colour.
    EXPECT_EQ(subject.pixels[802].r, 0) << "a neighbour was written";
    EXPECT_TRUE(fake_sdl::Calls().empty());
}

// In 32 bits INT_MAX x INT_MAX wraps around to an array of one pixel. The size
// is refused before any allocator sees it, so this holds under the sanitizers too.
TEST_F(ScreenTest, OversizedFrameBufferFailsToAllocateInsteadOfWrapping) {
    // INT_MAX is 2^31 - 1, and its square, 2^62 - 2^32 + 1, has 1 in its low 32 bits. The second
    // pair covers a negative width.
    const int sizes[][2] = {{INT_MAX, INT_MAX}, {-1, 400}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        // A local screen for each size, as the fixture's `subject` is left for TearDown. Create
        // succeeds because the fake accepts any window size.
        CScreen huge;
        huge.Create("Velmora", size[0], size[1]);
        EXPECT_THROW(huge.CreateFrameBuffer(), std::bad_alloc);
        // The pointer must stay null after the throw, so that no later code takes the screen to be
        // in frame-buffer mode.
        EXPECT_EQ(huge.pixels, nullptr);
    }
}

// A screen wider than it is tall, so that width and height used for each
// other show: in the row stride, in the fill and in the pitch of the upload.
class NonSquareScreenTest : public ScreenTest {
  protected:
    // With the two swapped, pixel (0, 1) would be element 3 instead of 5, and the upload's pitch
    // 12 instead of 20.
    static constexpr int W = 5, H = 3;
    void SetUp() override {
        ScreenTest::SetUp();
        MakeFrameBuffer(W, H);
    }

    // The array as rows of letters: '.' for paper, '#' for ink; read straight
    // from `pixels`, not through GetPixel.
    std::vector<std::string> Rows(CColor ink) const {
        // The question marks are placeholders; the loop reaches each of the 15 places. Element 8,
        // for instance, lands in row 8 / 5 = 1, column 8 % 5 = 3.
        std::vector<std::string> rows(H, std::string(W, '?'));
        for (int i = 0; i < W * H; ++i) {
            const CColor p = subject.pixels[i];
            // A dot says only that some channel differs from the ink, not that the pixel still
            // holds the paper.
            const bool inked = p.r == ink.r && p.g == ink.g && p.b == ink.b && p.a == ink.a;
            rows[i / W][i % W] = inked ? '#' : '.';
        }
        return rows;
    }
};

TEST_F(NonSquareScreenTest, PixelsAreStoredRowAfterRow) {
    struct Case {
        int x, y, element;
    };
    // The four corners, the start of the middle row and a pixel inside it; (3, 1) is 1 * 5 + 3 =
    // 8.
    const Case cases[] = {{0, 0, 0}, {4, 0, 4}, {0, 1, 5}, {3, 1, 8}, {0, 2, 10}, {4, 2, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(subject.Index(c.x, c.y), c.element);
        // Red is the element number plus one, so it is never the 0 an untouched pixel holds.
        const CColor color(static_cast<Uint8>(c.element + 1), 2, 3, 4);
        subject.SetPixel(c.x, c.y, color);
        EXPECT_EQ(subject.pixels[c.element].r, c.element + 1);
        EXPECT_EQ(subject.GetPixel(c.x, c.y).r, c.element + 1);
    }
}

TEST_F(NonSquareScreenTest, ClearFillsEveryPixelAndNoMore) {
    const CColor ink(9, 9, 9, 9);
    subject.Clear(ink);
    EXPECT_EQ(Rows(ink), (std::vector<std::string>{"#####", "#####", "#####"}));
}

TEST_F(NonSquareScreenTest, PresentUploadsRowsOfFivePixels) {
    // Puts each pixel's element number, 0 to 14, in the top byte of its packed word, which is the
    // alpha channel.
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
            subject.SetPixel(x, y, CColor(Uint32(0x01000000u * (y * W + x))));
    }
    subject.Present();
    // Five pixels of four bytes make a pitch of 20. The upload is the first call in the list
    // because the fixture emptied it.
    EXPECT_EQ(fake_sdl::Calls().front(), "SDL_UpdateTexture(texture,null,ptr,20)");
    const std::vector<unsigned char>& bytes = fake_sdl::LastUploadedBytes();
    // The fake multiplies the pitch by the texture height it kept through the fixture's reset: 20
    // * 3 = 60 bytes.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(W * H * 4));
    for (int i = 0; i < W * H; ++i) {
        // The top byte of a word is the last of its four in memory on a little-endian machine,
        // hence the offset of 3.
        EXPECT_EQ(bytes[4 * i + 3], i) << "alpha byte of pixel " << i;
    }
}

TEST_F(NonSquareScreenTest, LinesLandOnTheRightRows) {
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::string> rows;
    };
    // In the first case x drives and y is 2k / 4 rounded with halves up: 0, 1, 1, 2, 2 for k from
    // 0 to 4, which gives the three rows. In the last case y drives, and the tie in the middle row
    // goes to x = 0, the end point's column.
    const Case cases[] = {
        {0, 0, 4, 2, {"#....", ".##..", "...##"}},
        {4, 0, 4, 2, {"....#", "....#", "....#"}},
        {0, 2, 4, 2, {".....", ".....", "#####"}},
        {1, 0, 0, 2, {".#...", "#....", "#...."}},
    };
    const CColor paper(1, 1, 1, 1), ink(200, 100, 50, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.x0 << ", " << c.y0 << ") -> (" << c.x1 << ", " << c.y1 << ")");
        // Removes the previous case's line, since all cases share one screen.
        subject.Clear(paper);
        subject.DrawLine(c.x0, c.y0, c.x1, c.y1, ink);
        EXPECT_EQ(Rows(ink), c.rows);
    }
}

}  // namespace
