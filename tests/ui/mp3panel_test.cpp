// The music panel over a fake player, a fake spectrum ring and a fake clock:
// the commands of its buttons, its texts and progress marker, and its bars.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/ui/uifixture.h"
#include "ui/mp3panel.h"

namespace {

// Notes the name of each command it gets and answers 0, so a test can compare the calls in order.
// Tests fill status by hand.
class FakePlayer final : public Mp3PlayerInterface {
public:
    int32_t WaitForExit() override { return record("wait"); }
    int32_t SignalExit() override { return record("signal"); }
    int32_t Stop() override { return record("stop"); }
    int32_t Pause() override { return record("pause"); }
    int32_t Next() override { return record("next"); }
    int32_t Previous() override { return record("previous"); }
    int32_t Play() override { return record("play"); }
    int32_t OpenFiles(uintptr_t window) override {
        openWindow = window;
        return record("open");
    }
    // As the facade: the elapsed fields only while the record holds the same song.
    int32_t CopyStatus(NowPlayingStatus* out) override {
        // What the caller's record already holds decides how much is copied: with the same track
        // count and total frames, its title, track number and lengths stay as they were. With
        // asFacade off the whole record is copied.
        if (asFacade && out->trackCount == status.trackCount && out->totalFrames == status.totalFrames) {
            out->elapsedHours = status.elapsedHours;
            out->elapsedMinutes = status.elapsedMinutes;
            out->elapsedSecondsOfMinute = status.elapsedSecondsOfMinute;
            out->elapsedSeconds = status.elapsedSeconds;
        } else {
            *out = status;
        }
        return 0;
    }

    int32_t record(const char* call) {
        calls.push_back(call);
        return 0;
    }

    std::vector<std::string> calls;
    uintptr_t openWindow = 0;
    bool asFacade = false;
    NowPlayingStatus status;
};

// At namespace scope because the panel gets pointers to the ring and its counters, and the clock
// is a lambda without captures. The values outlive a test, so the fixture's constructor resets
// them.
float fakeRing[kSpectrumSlots][kSpectrumBands];
std::atomic<int32_t> fakeIndex{0};
std::atomic<uint32_t> fakeLatency{0};
std::tm fakeNow{};

class MusicPanel : public UiTest {
protected:
    MusicPanel() {
        std::memset(fakeRing, 0, sizeof fakeRing);
        fakeIndex = 0;
        fakeLatency = 0;
        fakeNow = std::tm{};
        // Saturday 19 December 2026: tm_year counts from 1900, tm_mon from 0, tm_wday from Sunday.
        // The one-digit minute and second show that the panel pads neither.
        fakeNow.tm_hour = 21;
        fakeNow.tm_min = 5;
        fakeNow.tm_sec = 9;
        fakeNow.tm_wday = 6;
        fakeNow.tm_year = 126;
        fakeNow.tm_mon = 11;
        fakeNow.tm_mday = 19;
    }

    Mp3Panel& makePanel(bool show = true, bool withPlayer = true) {
        // The new panel is built before the old one is let go, so a test that calls this twice has
        // to take the first panel's widgets out of the manager in between.
        panel_ = std::make_unique<Mp3Panel>(*manager_, show, withPlayer ? &player_ : nullptr,
                                            SpectrumSource{fakeRing, &fakeIndex, &fakeLatency}, [] { return fakeNow; });
        for (int i = 0; i < kMp3PanelWidgetCount; ++i) {
            Widget& w = *panel_->widget(i);
            // In a row, each at its own place.
            w.position = w.target = {-6 + 0.9f * static_cast<float>(i % 7), i < 7 ? 2.0f : -2.0f, 10};
            // With the target equal to the position and no animation, the widget stays put for
            // clickOn. Widget 8 stands at x = -6 + 0.9 x 1 = -5.1, y = -2.
            w.animating = 0;
        }
        return *panel_;
    }

    std::string text(int i) {
        Widget& w = *panel_->widget(i);
        return MonospaceFont::textOf(w.glyphVertices(), w.textVertexCount / 4);
    }

    // Moves to the widget's middle, presses and releases. The position is the upper left corner,
    // so the middle lies half a height below it. With drag the pointer moves 3 pixels while the
    // button is down, and the release comes at the new place.
    void clickOn(int i, bool drag = false) {
        Widget& w = *panel_->widget(i);
        const int x = pixelX(w.position.x + w.width / 2, w.position.z);
        const int y = pixelY(w.position.y - w.height / 2, w.position.z);
        mouse(kMsgMouseMove, x, y);
        mouse(kMsgLeftButtonDown, x, y, kMouseKeyLeft);
        if (drag) mouse(kMsgMouseMove, x + 3, y, kMouseKeyLeft);
        mouse(kMsgLeftButtonUp, x + (drag ? 3 : 0), y);
        w.position = w.target = {w.position.x, w.position.y, 10};
    }

    FakePlayer player_;
    std::unique_ptr<Mp3Panel> panel_;
};

TEST_F(MusicPanel, ButtonsSendTheirCommandsOnRelease) {
    makePanel();
    for (int i = 0; i < kMp3PanelWidgetCount; ++i) clickOn(i);
    // Open Files waits for the dispatch to end.
    EXPECT_EQ(player_.calls, (std::vector<std::string>{"previous", "play", "pause", "stop", "next"}));
    // The first call sends the command and uses up the request, so the second finds nothing to do.
    EXPECT_TRUE(panel_->runPendingOpenFiles());
    EXPECT_FALSE(panel_->runPendingOpenFiles());
    EXPECT_EQ(player_.calls.back(), "open");
    player_.calls.clear();
    clickOn(1, true);  // dragged: nothing
    EXPECT_TRUE(player_.calls.empty());
    for (int i = 0; i < kMp3PanelWidgetCount; ++i) {
        EXPECT_FALSE(panel_->widget(i)->flags & (kWidgetLeftDown | kWidgetToggled)) << i;
    }
}

TEST_F(MusicPanel, HiddenWithoutThePlayerOrTheSetting) {
    for (bool show : {false, true}) {
        makePanel(show, !show);
        for (int i = 0; i < kMp3PanelWidgetCount; ++i) panel_->widget(i)->flags |= kWidgetVisible | kWidgetActive;
        panel_->update(0.02f);
        for (int i = 0; i < kMp3PanelWidgetCount; ++i) EXPECT_FALSE(panel_->widget(i)->shown()) << i;
        // Tells most in the first pass, where the player is attached and only the hidden state
        // stops the command; in the second the panel has no player to call.
        clickOn(1);
        EXPECT_TRUE(player_.calls.empty());
        for (int i = 0; i < kMp3PanelWidgetCount; ++i) manager_->remove(kMp3PanelWidgets[i].id);
    }
}

TEST_F(MusicPanel, TextsChangeOncePerSecondAndTheMarkerStaysOnTheWidget) {
    Mp3Panel& p = makePanel();
    Widget& progress = *p.widget(11);
    EXPECT_FLOAT_EQ(progress.glyphVertices()[0].x, 0);  // until the first update: the whole widget
    EXPECT_FLOAT_EQ(progress.glyphVertices()[2].x, progress.width);
    EXPECT_EQ(progress.frameVertexCount, 24);

    NowPlayingStatus& s = player_.status;
    s.trackCount = 12;
    s.trackNumber = 3;
    s.lengthSeconds = 200;
    s.lengthMinutes = 3;
    s.lengthSecondsOfMinute = 20;
    std::memset(s.title, 'T', sizeof s.title);  // no NUL from the player
    s.elapsedMinutes = 1;
    s.elapsedSecondsOfMinute = 40;
    s.elapsedSeconds = 100;
    p.update(0.02f);
    EXPECT_EQ(text(6), "Elapsed 0:1:40");
    EXPECT_EQ(text(7), "Total time 0:3:20");
    EXPECT_EQ(text(8), "Number 3 of 12");
    EXPECT_EQ(text(9), std::string(kMp3PanelChars, 'T'));
    EXPECT_EQ(text(10), "21:5:9 Sat,2026-12-19");
    // 1.6 x 100 x 0.915 / 200.001 is about 0.732. The 0.001 added to the length keeps the division
    // defined when the length is 0.
    EXPECT_NEAR(progress.glyphVertices()[0].x, 1.6f * 100 * 0.915f / 200.001f, 1e-5f);
    EXPECT_NEAR(progress.glyphVertices()[3].x - progress.glyphVertices()[1].x, 0.05f, 1e-6f);

    // The same second: nothing changes, the clock included.
    fakeNow.tm_sec = 10;
    // The texts are renewed when the elapsed second changes. While it is still 40, neither the new
    // number nor the new clock second may show; at 41 both arrive together.
    s.trackNumber = 4;
    p.update(0.02f);
    EXPECT_EQ(text(10), "21:5:9 Sat,2026-12-19");
    EXPECT_EQ(text(8), "Number 3 of 12");
    s.elapsedSecondsOfMinute = 41;
    p.update(0.02f);
    EXPECT_EQ(text(10), "21:5:10 Sat,2026-12-19");
    EXPECT_EQ(text(8), "Number 4 of 12");

    // A length of 0, an elapsed time past the end, and no number at all.
    struct Case {
        int length;
        float elapsed;
        float marker;
    };
    // The marker is 0.05 wide, so 1.55 is the furthest its left edge may go within 1.6. For length
    // 10 and elapsed 50 the formula gives 1.6 x 50 x 0.915 / 10.001, about 7.32, which is held at
    // 1.55; a negative time or NaN goes to 0.
    const Case cases[] = {{0, 0, 0},
                          {0, 5, 1.6f - 0.05f},
                          {10, 50, 1.6f - 0.05f},
                          {10, -3, 0},
                          {10, std::numeric_limits<float>::quiet_NaN(), 0}};
    // Gives each case a second of its own, 0 to 4 after the 41 above; with an unchanged second the
    // panel could keep what it drew for the case before.
    int second = 0;
    for (const Case& c : cases) {
        s.lengthSeconds = c.length;
        s.elapsedSeconds = c.elapsed;
        s.elapsedSecondsOfMinute = second++;
        p.update(0.02f);
        EXPECT_NEAR(progress.glyphVertices()[0].x, c.marker, 1e-5f) << c.length << " " << c.elapsed;
    }
}

TEST_F(MusicPanel, ANewListStartingAtTheSameNumberBringsItsTitleAndLength) {
    makePanel();
    player_.asFacade = true;
    NowPlayingStatus& s = player_.status;
    // Track count and track number are the same in both lists, so of the two fields the fake
    // compares, only totalFrames, 100 and then 250, makes it copy the new title and length.
    s.totalFrames = 100;
    s.trackCount = 2;
    s.trackNumber = 1;
    s.lengthSeconds = s.lengthSecondsOfMinute = 3;
    std::strcpy(s.title, "C:\\music\\a.mp3");
    s.elapsedSecondsOfMinute = 1;
    panel_->update(0.02f);
    EXPECT_EQ(text(9), "C:\\music\\a.mp3");
    EXPECT_EQ(text(7), "Total time 0:0:3");
    // Open Files: another list of two, its first song playing.
    s.totalFrames = 250;
    s.lengthSeconds = s.lengthSecondsOfMinute = 7;
    std::strcpy(s.title, "D:\\other\\b.mp3");
    s.elapsedSecondsOfMinute = 0;
    panel_->update(0.02f);
    EXPECT_EQ(text(9), "D:\\other\\b.mp3");
    EXPECT_EQ(text(7), "Total time 0:0:7");
    EXPECT_EQ(text(8), "Number 1 of 2");
    EXPECT_EQ(text(6), "Elapsed 0:0:0");
}

TEST_F(MusicPanel, SpectrumSlotLevelsAndFalling) {
    Mp3Panel& p = makePanel();
    EXPECT_EQ(p.lastSlot(), 0);
    // At the start of play: index 3 with 5 slots on their way is slot 510.
    fakeRing[510][0] = 1000 * (std::exp(2.0f) - 1);  // level 2 on the left's lowest band
    // A level is the natural logarithm of 1 + value / 1000, so 1000 x (e - 1) gives 1. A slot
    // holds the left channel's 32 bands and then the right's, so index 36 is the right's band 4.
    fakeRing[510][32 + 4] = 1000 * (std::exp(1.0f) - 1);
    fakeRing[510][7] = std::numeric_limits<float>::quiet_NaN();
    fakeRing[510][8] = -50;
    fakeRing[510][9] = std::numeric_limits<float>::infinity();
    fakeIndex = 3;
    fakeLatency = 5;
    p.updateSpectrum(0.1f);
    EXPECT_EQ(p.lastSlot(), 510);
    EXPECT_NEAR(p.bandLevels()[0], 2, 1e-4f);
    EXPECT_NEAR(p.bandLevels()[36], 1, 1e-4f);
    // NaN, a negative value and infinity all count as silence. An infinite bar would never sink,
    // as infinity less any step is still infinity.
    for (int b : {7, 8, 9}) EXPECT_EQ(p.bandLevels()[static_cast<std::size_t>(b)], 0) << b;
    EXPECT_NEAR(p.barHeights()[0], 2, 1e-4f);  // a louder slot raises the bar at once
    // The count runs up to the highest band with any height: band 4 on the right makes 5 bars, the
    // silent ones below it included.
    EXPECT_EQ(p.leftBarCount(), 1);
    EXPECT_EQ(p.rightBarCount(), 5);
    EXPECT_NEAR(p.leftBars()[4].y, 2, 1e-4f);
    EXPECT_NEAR(p.rightBars()[8 * 4 + 7].y, 1, 1e-4f);
    EXPECT_EQ(p.leftBars()[0].y, 0);

    // Silence: the bars sink at 5 a second.
    fakeIndex = 4;
    p.updateSpectrum(0.1f);
    EXPECT_EQ(p.lastSlot(), 511);
    // 2 - 5 x 0.1 = 1.5, and then 1.5 - 5 x 0.25 = 0.25. Band 36 starts at 1 and would pass below
    // zero, so it stops there and leaves the count.
    EXPECT_NEAR(p.barHeights()[0], 1.5f, 1e-4f);
    p.updateSpectrum(0.25f);
    EXPECT_NEAR(p.barHeights()[0], 0.25f, 1e-4f);
    EXPECT_NEAR(p.barHeights()[36], 0, 1e-4f);
    EXPECT_EQ(p.rightBarCount(), 0);
    p.updateSpectrum(1);
    EXPECT_EQ(p.barHeights()[0], 0);
    EXPECT_EQ(p.leftBarCount(), 0);

    // A slot index out of every range still lands in the ring.
    fakeIndex = -7;
    fakeLatency = 0xFFFFFFFFu;
    p.updateSpectrum(0.1f);
    // The exact slot is left open. The lower bound matters because % keeps the sign of a negative
    // number, and a negative slot would read in front of the ring.
    EXPECT_GE(p.lastSlot(), 0);
    EXPECT_LT(p.lastSlot(), 512);
}

TEST_F(MusicPanel, BarsStandOnTheirFramesUpToTheHighestBand) {
    Mp3Panel& p = makePanel();
    fakeRing[1][2] = 1000 * (std::exp(1.0f) - 1);
    fakeRing[1][32 + 5] = 1000 * (std::exp(0.5f) - 1);
    fakeIndex = 1;
    // Off in the scene, so the 1 in the recorded draws must come from the panel, and the 0 read
    // afterwards shows that it was put back.
    device_->setRenderState(kStateDepthTest, 0);
    p.update(0.02f);
    p.render(*device_);
    const UiDrawList& bars = p.barList();
    ASSERT_EQ(bars.commands().size(), 2u);
    const UiDrawCommand& left = bars.commands()[0];
    const UiDrawCommand& right = bars.commands()[1];
    EXPECT_EQ(left.primitive, UiPrimitive::kBars);
    EXPECT_EQ(left.vertexCount, 8 * 3);
    EXPECT_EQ(left.indexCount, 3 * 12 * 3);
    EXPECT_EQ(right.vertexCount, 8 * 6);
    // Untextured, with the depth test on whatever the scene left.
    ASSERT_EQ(device_->draws().size(), 2u);
    EXPECT_EQ(device_->refusedCount(), 0);
    for (const RecordedDraw& d : device_->draws()) {
        EXPECT_EQ(d.depthTest, 1u);
        EXPECT_EQ(d.textures[0], nullptr);
        EXPECT_EQ(d.format, kFormatPosition | kFormatDiffuse | kFormatSpecular);
        EXPECT_EQ(d.stride, 20);
    }
    EXPECT_EQ(device_->renderState(kStateDepthTest), 0u);
    EXPECT_EQ(device_->keptStates(), 0);
    // The left frame's lowest band at 0.95 of its width, its bars 0.18 x the height per level.
    const Widget& frame = *p.widget(12);
    EXPECT_FLOAT_EQ(left.world.m[3][0], frame.position.x + 0.95f * frame.width);
    EXPECT_FLOAT_EQ(left.world.m[3][1], frame.position.y - 0.95f * frame.height);
    // The mesh holds levels as heights, and this scale turns them into a share of the frame: level
    // 5 would stand 0.9 of its height.
    EXPECT_FLOAT_EQ(left.world.m[1][1], 0.18f * frame.height);
    EXPECT_FLOAT_EQ(right.world.m[3][0], p.widget(13)->position.x + 0.05f * p.widget(13)->width);
    float top = 0;
    for (int i = 0; i < left.vertexCount; ++i)
        top = std::max(top, bars.barVertices()[static_cast<std::size_t>(left.firstVertex + i)].y);
    EXPECT_NEAR(top, 1, 1e-4f);

    // Silent: no bars at all.
    fakeIndex = 2;
    device_->clearLists();
    // A whole second, as bars fall by 5 a second: the level of 1 is gone, where 0.02 would lower
    // it by only 0.1.
    p.update(1);
    p.render(*device_);
    EXPECT_TRUE(p.barList().commands().empty());
    EXPECT_TRUE(device_->draws().empty());
}

TEST_F(MusicPanel, BarMeshes) {
    Mp3Panel& p = makePanel();
    const auto& l = p.leftBars();
    const auto& r = p.rightBars();
    EXPECT_FLOAT_EQ(l[8 * 31].x, -0.375f / 32 - 31.0f / 32);  // the left mesh grows to the left
    EXPECT_FLOAT_EQ(r[8 * 31].x, 0.375f / 32 + 31.0f / 32);
    EXPECT_EQ(l[0].diffuse, 0xCF5FFFDFu);
    EXPECT_EQ(l[1].diffuse, 0xFFFFFF5Fu);
    EXPECT_EQ(p.leftIndices()[36 * 2 + 4], 8 * 2 + 3);
    // Every triangle's normal is the mirror image of its left twin's: the faces still face outward.
    for (int t = 0; t < 12 * 32; ++t) {
        // The cross product of two edges, whose direction follows the order of the corners.
        // Mirroring x alone turns every face inside out, so the right mesh needs its corners in
        // the opposite order; with the left's order all three components would come out with the
        // wrong sign.
        auto cross = [&](const auto& v, const auto& idx) {
            const auto& a = v[idx[3 * t]];
            const auto& b = v[idx[3 * t + 1]];
            const auto& c = v[idx[3 * t + 2]];
            const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
            const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
            return std::array<float, 3>{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
        };
        const auto nl = cross(l, p.leftIndices());
        const auto nr = cross(r, p.rightIndices());
        ASSERT_NEAR(nl[0], -nr[0], 1e-6f) << t;
        ASSERT_NEAR(nl[1], nr[1], 1e-6f) << t;
        ASSERT_NEAR(nl[2], nr[2], 1e-6f) << t;
    }
}

}  // namespace
