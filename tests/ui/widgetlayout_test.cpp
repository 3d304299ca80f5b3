// The saved layout: the "savecbuttons" record with one "savecbutton" record
// per widget, written and read back, and read from damaged bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/ui/uifixture.h"

namespace {

// Checks that a saved layout brings widgets back by id and that damaged bytes change no widget
// they should not. The fixture saves three widgets with recognisable places, colours and flags;
// the tests alter those bytes at fixed offsets, load them into a manager with freshly built
// widgets and ask of each widget whether it was restored or left untouched. Loading managers have
// a view, because loaded places are clamped to it. The offsets below must follow the record
// format, as the tests write to them directly.
constexpr std::size_t kChild = kLayoutHeaderSize;  // the first child record
// Counted from the child's own length word, which takes 4 bytes and is followed by the 12 bytes of
// its tag with the terminator; the block therefore starts at 16.
constexpr std::size_t kTarget = 44;                // offsets inside a child
constexpr std::size_t kFlags = 24;
constexpr std::size_t kKind = 20;
constexpr std::size_t kHighlight = 28;
constexpr std::size_t kWidth = 56;
constexpr std::size_t kId = 68;

// Copied rather than read through a cast pointer, because offsets such as 17 and 21 are not
// aligned. The caller keeps the four bytes inside the vector.
int32_t wordAt(const std::vector<uint8_t>& b, std::size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void putWord(std::vector<uint8_t>& b, std::size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
void putFloat(std::vector<uint8_t>& b, std::size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

// Three widgets with places of their own; the ids are 10, 20, 30.
class WidgetLayout : public UiTest {
protected:
    // In the order savedLayout() adds them, which is also the order of the records.
    static constexpr int32_t kIds[3] = {10, 20, 30};

    // Widgets in the given id order, at the constructor's target.
    void build(WidgetManager& m, std::initializer_list<int32_t> ids) {
        // The list's order becomes the widgets' index in the manager, which tests use with
        // widget(i).
        for (int32_t id : ids) {
            auto w = std::make_unique<Widget>(&m);
            w->create(kWidgetText, 1.5f, 0.5f, 0.001f, 8, 0x90808080, 0xFFA0A0A0, 0xFF80FFFF);
            w->id = id;
            m.add(std::move(w));
        }
    }

    // A manager with a device of the fixture's view (tanX 1), so that loads keep places in view.
    static std::unique_ptr<WidgetManager> viewedManager() {
        auto m = std::make_unique<WidgetManager>();
        m->remove(kHelpViewerId);
        RecordingDevice device;
        device.setViewportSize(kViewportWidth, kViewportHeight);
        // The restore is here for the view's size and angle. View matrix and font are null, as the
        // tests load into these managers but do not render them.
        m->restoreDevice(device, nullptr, nullptr, kRightAngle);
        return m;
    }

    // Id 10 gives (1, -0.5, 12) and id 30 gives (3, -1.5, 12). With tanX 1 these lie well inside
    // the view at depth 12, so clamping leaves them alone and restored() can compare floats
    // exactly.
    static Vector3 placeOf(int32_t id) { return {0.1f * static_cast<float>(id), -0.05f * static_cast<float>(id), 12}; }

    // A saved layout of the three widgets, each at its own place, colour and flags.
    std::vector<uint8_t> savedLayout() {
        // A manager of its own, so that saving leaves the fixture's manager empty for the test to
        // fill.
        WidgetManager m;
        m.remove(kHelpViewerId);
        build(m, {10, 20, 30});
        for (int i = 0; i < 3; ++i) {
            Widget& w = *m.widget(i);
            w.target = w.position = placeOf(w.id);
            // The id in the low bits makes each colour unique, for example 0x1100000A for id 10,
            // so a record applied to the wrong widget is noticed.
            w.backgroundTop = 0x11000000u + static_cast<uint32_t>(w.id);
            // Includes bits that belong to the pointer, so that loading has something to discard.
            w.flags |= kWidgetToggled | kWidgetHovered | kWidgetLeftDown | kWidgetRightDragged;
        }
        // Hides id 20, the one widget whose visibility differs from the default after a load.
        m.widget(1)->flags &= ~kWidgetVisible;
        std::vector<uint8_t> out(4096);
        int32_t length = 0;
        EXPECT_EQ(m.saveState(out.data(), out.size(), length), 0);
        out.resize(static_cast<std::size_t>(length));
        return out;
    }

    // True when the record's place and colour arrived and the widget is about to fly in: a load
    // puts its position at depth 100 and sets it gliding. A clamped target fails this check.
    bool restored(const Widget& w) const {
        const Vector3 p = placeOf(w.id);
        return w.target.x == p.x && w.target.y == p.y && w.target.z == p.z && w.position.z == 100 && w.animating == 1 &&
               w.backgroundTop == 0x11000000u + static_cast<uint32_t>(w.id);
    }
    // Compares with the state that build() leaves behind. It is not the opposite of restored(): a
    // widget that took only part of a record fails both, which is how half-applied records are
    // caught.
    static bool untouched(const Widget& w) {
        return w.target.x == 0 && w.target.y == 1 && w.target.z == 15 && w.position.z == 0 &&
               w.backgroundTop == 0x90808080u && w.flags == (kWidgetVisible | kWidgetActive);
    }
};

// First pins the byte format, then loads it into other widgets, and last saves those again. A
// changed offset or size fails here before it confuses the tests on damaged bytes.
TEST_F(WidgetLayout, RecordLayoutAndRoundTrip) {
    const std::vector<uint8_t> saved = savedLayout();
    ASSERT_EQ(saved.size(), kChild + 3 * static_cast<std::size_t>(kWidgetRecordSize));
    EXPECT_EQ(wordAt(saved, 0), static_cast<int32_t>(saved.size()));
    // Building the string from a bare pointer reads up to the terminator, so this also proves that
    // the tag is terminated. Length word and 13 tag bytes put the block at 17.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data()) + 4), kLayoutRecordTag);
    EXPECT_EQ(wordAt(saved, 17 + 4), kLayoutBlockSize);
    EXPECT_EQ(wordAt(saved, 17), 0);  // run-time words are never addresses
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = kChild + static_cast<std::size_t>(i) * kWidgetRecordSize;
        EXPECT_EQ(wordAt(saved, at), kWidgetRecordSize);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data()) + at + 4), kWidgetRecordTag);
        EXPECT_EQ(wordAt(saved, at + kId), kIds[i]);
        EXPECT_EQ(wordAt(saved, at + 16), 0);
        // Three more words of the child, at 112, 116 and 120, that have to be written as zero.
        for (std::size_t k = 112; k < 124; k += 4) EXPECT_EQ(wordAt(saved, at + k), 0);
    }

    build(*manager_, {10, 20, 30});
    manager_->widget(0)->flags |= kWidgetLeftDown;  // the pointer of this run stays this run's
    ASSERT_EQ(manager_->loadState(saved.data(), saved.size()), kLayoutRestored);
    for (int i = 0; i < 3; ++i) {
        const Widget& w = *manager_->widget(i);
        SCOPED_TRACE(w.id);
        EXPECT_TRUE(restored(w));
        // Visible and toggled come back; hovered, pressed and dragged do not.
        const uint32_t visible = w.id == 20 ? 0 : kWidgetVisible;
        // Left-down is masked out because widget 0 had it set before the load; it is checked on
        // its own after the loop.
        EXPECT_EQ(w.flags & ~kWidgetLeftDown, visible | kWidgetActive | kWidgetToggled);
        EXPECT_EQ(w.vertices[0].colour, w.backgroundTop);  // the geometry is rebuilt
    }
    EXPECT_TRUE(manager_->widget(0)->flags & kWidgetLeftDown);

    // Saved again, the layout reads back to the same places.
    std::vector<uint8_t> again(4096);
    int32_t length = 0;
    ASSERT_EQ(manager_->saveState(again.data(), again.size(), length), 0);
    ASSERT_EQ(static_cast<std::size_t>(length), saved.size());
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = kChild + static_cast<std::size_t>(i) * kWidgetRecordSize;
        // Only the 12 bytes of the target are compared. The loaded widgets are still at the start
        // of their flight and have lost their pointer flags, so whole records need not match.
        EXPECT_EQ(0, std::memcmp(again.data() + at + kTarget, saved.data() + at + kTarget, 12));
    }
}

// The widgets' order differs from that of the records, and id 40 has no record at all, so matching
// by position would give widgets the wrong places.
TEST_F(WidgetLayout, IdsDecideWhateverTheOrderAndMissingRecordsLeaveWidgetsAlone) {
    std::vector<uint8_t> saved = savedLayout();
    build(*manager_, {30, 40, 10, 20});
    ASSERT_EQ(manager_->loadState(saved.data(), saved.size()), kLayoutRestored);
    EXPECT_TRUE(restored(*manager_->find(10)));
    EXPECT_TRUE(restored(*manager_->find(20)));
    EXPECT_TRUE(restored(*manager_->find(30)));
    EXPECT_TRUE(untouched(*manager_->find(40)));

    // A record that holds fewer children than there are widgets.
    auto fewer = viewedManager();
    build(*fewer, {10, 20, 30});
    saved.resize(kChild + kWidgetRecordSize);
    // The total is lowered along with the bytes, which makes this a valid shorter layout rather
    // than a truncated one.
    putWord(saved, 0, static_cast<int32_t>(saved.size()));
    ASSERT_EQ(fewer->loadState(saved.data(), saved.size()), kLayoutRestored);
    EXPECT_TRUE(restored(*fewer->find(10)));
    EXPECT_TRUE(untouched(*fewer->find(20)));
    EXPECT_TRUE(untouched(*fewer->find(30)));
}

TEST_F(WidgetLayout, RestoredPlacesAreBroughtIntoTheView) {
    std::vector<uint8_t> saved = savedLayout();
    // An offset of 500 is still accepted and clamped, unlike the -1e8 in DamagedRecords, which
    // makes the load refuse the whole record.
    putFloat(saved, kChild + kTarget, 500);  // far to the right at depth 12
    build(*manager_, {10, 20, 30});
    ASSERT_EQ(manager_->loadState(saved.data(), saved.size()), kLayoutRestored);
    const Widget& w = *manager_->find(10);
    EXPECT_NEAR(w.target.x, 1.0f * 12 - 1.5f, 1e-4f);  // tanX 1: the right edge on the view's border
}

// Applies one kind of damage at a time and names the widgets that must still be restored. It
// separates damage that spoils the whole layout, damage that ends the walk over the children, and
// damage that costs a single child.
TEST_F(WidgetLayout, DamagedRecords) {
    using Mutation = std::function<void(std::vector<uint8_t>&)>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Starts of the child records. Most cases hit the second one, so the first shows what was read
    // before the damage and the third whether the walk went on past it.
    const std::size_t first = kChild, second = kChild + kWidgetRecordSize, third = kChild + 2 * kWidgetRecordSize;
    // Captures by value, because the returned closure runs long after this call's parameters are
    // gone.
    auto setFloat = [](std::size_t at, float v) { return [=](std::vector<uint8_t>& b) { putFloat(b, at, v); }; };
    struct Case {
        const char* what;
        Mutation damage;
        // Restored only says that the layout record itself was usable; it is also the result when
        // no child could be applied.
        int result;
        std::vector<int32_t> restoredIds;  // the others keep their state
    };
    // A child's length leads to the next child, so a bad length or an unknown tag in the second
    // record also loses id 30. Bad values leave the length intact and cost only id 20, and a list
    // window's record is stepped over in the same way. A total larger than the file is harmless
    // while the bytes hold complete children, whereas a total that ends inside the last child cuts
    // it off even though its bytes are there. Byte 16 is the layout tag's terminator, so
    // overwriting it yields a longer tag.
    const Case cases[] = {
        {"another layout tag", [](auto& b) { b[4] = 'x'; }, kLayoutForeign, {}},
        {"a longer tag that starts like ours", [](auto& b) { b[16] = 's'; }, kLayoutForeign, {}},
        {"a block of another size", [](auto& b) { putWord(b, 21, 159); }, kLayoutIgnored, {}},
        {"a total beyond the bytes",
         [](auto& b) { putWord(b, 0, static_cast<int32_t>(b.size()) + 1); },
         kLayoutRestored,
         {10, 20, 30}},
        {"a file cut inside the last child", [=](auto& b) { b.resize(third + 60); }, kLayoutRestored, {10, 20}},
        {"a file cut inside the second child", [=](auto& b) { b.resize(second + 4); }, kLayoutRestored, {10}},
        {"a file cut inside the block", [](auto& b) { b.resize(100); }, kLayoutIgnored, {}},
        {"a total shorter than the block", [](auto& b) { putWord(b, 0, 100); }, kLayoutIgnored, {}},
        {"a negative total", [](auto& b) { putWord(b, 0, -4); }, kLayoutIgnored, {}},
        {"a child longer than its kind",
         [=](auto& b) { putWord(b, second, kWidgetRecordSize + 4); },
         kLayoutRestored,
         {10}},
        {"a child beyond the layout record", [=](auto& b) { putWord(b, second, 100000); }, kLayoutRestored, {10}},
        {"a child too short to step over", [=](auto& b) { putWord(b, first, 2); }, kLayoutRestored, {}},
        {"a target that is not a number", setFloat(second + kTarget, nan), kLayoutRestored, {10, 30}},
        {"an infinite place", setFloat(second + 32 + 4, inf), kLayoutRestored, {10, 30}},
        {"a depth behind the viewer", setFloat(second + kTarget + 8, -3), kLayoutRestored, {10, 30}},
        {"a depth of zero", setFloat(second + kTarget + 8, 0), kLayoutRestored, {10, 30}},
        {"an absurd depth", setFloat(second + kTarget + 8, 1e9f), kLayoutRestored, {10, 30}},
        {"an absurd offset", setFloat(second + kTarget, -1e8f), kLayoutRestored, {10, 30}},
        {"a width of zero", setFloat(second + kWidth, 0), kLayoutRestored, {10, 30}},
        {"an infinite height", setFloat(second + kWidth + 4, inf), kLayoutRestored, {10, 30}},
        {"a list window's record in place of a widget's",
         [=](auto& b) { std::memcpy(b.data() + second + 4, kListWindowRecordTag, 16); },
         kLayoutRestored,
         {10, 30}},
        {"no widget record at all ends every scan that reaches it",
         [=](auto& b) { std::memcpy(b.data() + second + 4, "unknownthing", 12); },
         kLayoutRestored,
         {10}},
        {"a last child cut short",
         [=](auto& b) { putWord(b, 0, static_cast<int32_t>(third) + 100); },
         kLayoutRestored,
         {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh bytes and a fresh manager for each case, so neither damage nor restored places
        // carry over to the next.
        std::vector<uint8_t> bytes = savedLayout();
        c.damage(bytes);
        auto m = viewedManager();
        build(*m, {10, 20, 30});
        ASSERT_EQ(m->loadState(bytes.data(), bytes.size()), c.result);
        for (int i = 0; i < 3; ++i) {
            const Widget& w = *m->widget(i);
            const bool expected = std::find(c.restoredIds.begin(), c.restoredIds.end(), w.id) != c.restoredIds.end();
            EXPECT_EQ(restored(w), expected) << w.id;
            if (!expected) {
                // Not being restored is not enough: a refused record must not have changed place,
                // colour or flags either.
                EXPECT_TRUE(untouched(w)) << w.id;
            }
        }
    }
}

// Gives a record values that are well formed but not for it to decide. The load keeps the widget's
// own kind, takes only the visible and toggled bits, and limits the glow. The records for ids 20
// and 30 find no widget here and have no effect.
TEST_F(WidgetLayout, KindFlagsAndGlowAreBoundedByTheCode) {
    std::vector<uint8_t> bytes = savedLayout();
    putWord(bytes, kChild + kKind, kWidgetIcon);
    // Sets all 32 flag bits, so a bit the load should not take over appears in the exact
    // comparison below.
    putWord(bytes, kChild + kFlags, -1);
    putWord(bytes, kChild + kHighlight, 999999);
    auto m = viewedManager();
    build(*m, {10});
    // Cleared before the load although the record has the bit set, to show that being active is
    // decided by the program and not by the file.
    m->widget(0)->flags &= ~kWidgetActive;
    ASSERT_EQ(m->loadState(bytes.data(), bytes.size()), kLayoutRestored);
    const Widget& w = *m->widget(0);
    EXPECT_EQ(w.kind, kWidgetText);
    EXPECT_EQ(w.flags, kWidgetVisible | kWidgetToggled);  // active stays off; nothing of the pointer comes back
    EXPECT_EQ(w.highlight, kWidgetMaxHighlight);
}

// Saving closes the colour chooser first and then needs room for the remaining widgets. The first
// call fails for lack of one byte, yet the chooser is gone afterwards, so callers cannot take a
// failed save as one without effect.
TEST_F(WidgetLayout, SaveNeedsTheWholeRecordToFitAndNeverHoldsTheColourChooser) {
    build(*manager_, {10, 20});
    addWidget(kColorChooserId, 9, 15, {1, 8, 30});
    ASSERT_EQ(manager_->count(), 3);
    // Two children, not three: the chooser does not count towards the size.
    const std::size_t needed = kChild + 2 * static_cast<std::size_t>(kWidgetRecordSize);

    // The fill pattern reveals a partial write: a save that does not fit must leave each byte as
    // it was. Likewise, length starts at 99 so that its reset to 0 is visible.
    std::vector<uint8_t> small(needed - 1, 0xAB);
    int32_t length = 99;
    EXPECT_EQ(manager_->saveState(small.data(), small.size(), length), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::count(small.begin(), small.end(), 0xAB), static_cast<std::ptrdiff_t>(small.size()));
    EXPECT_EQ(manager_->count(), 2);  // the chooser closed
    EXPECT_EQ(manager_->find(kColorChooserId), nullptr);

    std::vector<uint8_t> exact(needed);
    // A buffer of precisely the needed size is enough, so together with the call that was one byte
    // short this fixes the limit from both sides.
    ASSERT_EQ(manager_->saveState(exact.data(), exact.size(), length), 0);
    EXPECT_EQ(static_cast<std::size_t>(length), needed);
    EXPECT_EQ(manager_->saveState(nullptr, 0, length), -1);
}

}  // namespace
