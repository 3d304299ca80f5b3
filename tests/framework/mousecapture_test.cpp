// The test and preview windows hold the mouse while a button is down, so a
// widget drag released outside them still ends.
#include <gtest/gtest.h>

#include "framework/frameworkrules.h"

namespace {

constexpr MessageWParam kL = kMouseKeyLeft;
constexpr MessageWParam kR = kMouseKeyRight;

TEST(MouseCapture, HeldWhileAButtonIsDownInTheWindowedModes) {
    using C = MouseCapture;
    struct Case {
        unsigned message;
        MessageWParam buttons;  // as the message tells them, after its change
        C windowed;             // in test and preview
    };
    const Case cases[] = {
        {kMsgLeftButtonDown, kL, C::kTake},
        {kMsgRightButtonDown, kL | kR, C::kTake},
        {kMsgLeftButtonUp, kR, C::kNone},  // the right button still holds it
        {kMsgRightButtonUp, 0, C::kRelease},
        {kMsgLeftButtonUp, 0, C::kRelease},
        {kMsgRightButtonUp, kL, C::kNone},
        {kMsgMiddleButtonDown, 0x10, C::kNone},  // the widgets take no middle button
        {kMsgMouseMove, kL, C::kNone},
        {kMsgKeyDown, 0, C::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.message << ", buttons " << c.buttons);
        EXPECT_EQ(mouseCaptureFor(kModeTest, c.message, c.buttons), c.windowed);
        EXPECT_EQ(mouseCaptureFor(kModePreview, c.message, c.buttons), c.windowed);
        for (RunMode other : {kModeFullScreen, kModeConfigure, kModeChangePassword})
            EXPECT_EQ(mouseCaptureFor(other, c.message, c.buttons), C::kNone) << other;
    }
}

}  // namespace
