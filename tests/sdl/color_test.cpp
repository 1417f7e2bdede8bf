/*
 * Checks that CColor and a packed 32-bit word agree in both directions, reading the object's raw
 * bytes one way and its channels the other.
 */
#include "color.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copying the bytes avoids reading a CColor through a Uint32 pointer, which the aliasing rules
// forbid.
Uint32 Word(CColor color) {
    Uint32 word;
    std::memcpy(&word, &color, sizeof word);
    return word;
}

TEST(ColorTest, ChannelsMakeAnArgb8888Word) {
    struct Case {
        const char* what;
        CColor color;
        Uint32 word;
    };
    const Case cases[] = {
        {"default is opaque black", CColor(), 0xFF000000u},
        {"opaque red", CColor(255, 0, 0, 255), 0xFFFF0000u},
        {"opaque blue", CColor(0, 0, 255, 255), 0xFF0000FFu},
        {"every channel distinct", CColor(0x12, 0x34, 0x56, 0x78), 0x78123456u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Word(c.color), c.word);
    }
}

TEST(ColorTest, PackedWordSplitsIntoChannels) {
    const CColor color(Uint32{0x78123456u});
    EXPECT_EQ(color.r, 0x12);
    EXPECT_EQ(color.g, 0x34);
    EXPECT_EQ(color.b, 0x56);
    EXPECT_EQ(color.a, 0x78);
}

}  // namespace
