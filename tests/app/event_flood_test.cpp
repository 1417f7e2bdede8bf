// CInput against SDL's real event queue: thousands of mixed events pushed with
// only the events subsystem started, all drained by one update.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "events.h"
#include "input.h"

namespace {

constexpr int FLOOD = 10000;

class EventFloodTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }

    static void Push(const std::vector<SDL_Event>& events) {
        for (SDL_Event event : events) ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static int Pending() {
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
};

// Every kind of event, the quit in the middle. The last left-or-right event of
// each button is known, and so is the last button press: after the first
// click only presses move the position, so that press sets it.
TEST_F(EventFloodTest, OneUpdateDrainsTenThousandMixedEvents) {
    std::vector<SDL_Event> events;
    const Uint8 allButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1,
                                SDL_BUTTON_X2};
    for (int n = 0; static_cast<int>(events.size()) < FLOOD - 4; ++n) {
        const Uint8 button = allButtons[n % 5];
        events.push_back(Motion(n % 400, n % 300));
        events.push_back(Press(button, n % 397, n % 391));
        events.push_back(Release(allButtons[(n + 2) % 5], 7, 7));
        events.push_back(OfType(n % 2 ? SDL_KEYDOWN : SDL_USEREVENT));
        if (n == 1250) events.push_back(OfType(SDL_QUIT));
    }
    events.resize(FLOOD - 4);
    events.push_back(Release(SDL_BUTTON_RIGHT, 1, 1));
    events.push_back(Press(SDL_BUTTON_LEFT, 2, 2));
    events.push_back(Press(SDL_BUTTON_MIDDLE, 123, 456));
    events.push_back(Motion(300, 300));
    ASSERT_EQ(events.size(), static_cast<size_t>(FLOOD));
    Push(events);
    ASSERT_EQ(Pending(), FLOOD);

    CInput input;
    input.Update();
    EXPECT_EQ(Pending(), 0);
    EXPECT_TRUE(input.QuitRequested());
    EXPECT_EQ(input.buttons, CInput::LEFT_BIT);
    EXPECT_EQ(input.pressed, CInput::LEFT_BIT | CInput::RIGHT_BIT);
    EXPECT_EQ(input.released, CInput::LEFT_BIT | CInput::RIGHT_BIT);
    EXPECT_EQ(input.mouseX, 123);
    EXPECT_EQ(input.mouseY, 456);

    for (int n = 0; n < 3; ++n) {
        input.Update();
        EXPECT_TRUE(input.QuitRequested()) << "quit must latch";
        EXPECT_EQ(input.pressed, 0);
        EXPECT_EQ(input.released, 0);
        EXPECT_EQ(input.buttons, CInput::LEFT_BIT);
    }
}

// With no left or right press in the update, motion keeps moving the position
// to the very last event.
TEST_F(EventFloodTest, WithoutAClickThePositionFollowsTheLastMotion) {
    std::vector<SDL_Event> events;
    for (int n = 0; n < FLOOD / 2; ++n) {
        events.push_back(Motion(n % 400, (3 * n) % 400));
        events.push_back(Press(n % 2 ? SDL_BUTTON_MIDDLE : SDL_BUTTON_X1, 9, 9));
    }
    events.push_back(Motion(-5, 401));
    Push(events);
    CInput input;
    input.Update();
    EXPECT_EQ(Pending(), 0);
    EXPECT_FALSE(input.QuitRequested());
    EXPECT_EQ(input.pressed, 0);
    EXPECT_EQ(input.mouseX, -5);
    EXPECT_EQ(input.mouseY, 401);
}

}  // namespace
