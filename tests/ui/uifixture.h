// Fixtures of the interface tests: a monospace font whose texture corners
// name their character, and a widget manager restored on a recording
// device with the pointer's globals put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coms/glyphatlasfont.h"
#include "coms/shared.h"
#include "coms/textureregistry.h"
#include "drawing/recordingdevice.h"
#include "input/mousestate.h"
#include "input/windowmessages.h"
#include "tests/rig/savedglobal.h"
#include "ui/uidrawlist.h"
#include "ui/widgetmanager.h"

// A command's vertices in drawing order: 3 per triangle, 2 per line.
inline std::vector<WidgetVertex> drawnVertices(const UiDrawList& list, const UiDrawCommand& c) {
    const WidgetVertex* v = &list.vertices()[static_cast<std::size_t>(c.firstVertex)];
    if (c.primitive == UiPrimitive::kLines) return {v, v + c.vertexCount};
    std::vector<WidgetVertex> out;
    for (int i = 0; i < c.indexCount; ++i) out.push_back(v[list.indices()[static_cast<std::size_t>(c.firstIndex + i)]]);
    return out;
}

// Stand-ins for the device's textures: only their addresses count.
inline RenderTexture* fakeTexture(int& tag) { return reinterpret_cast<RenderTexture*>(&tag); }

// Every glyph is half as wide as it is tall; a glyph's uLeft is its code / 256.
class MonospaceFont : public GlyphAtlasFont {
public:
    static constexpr float kAspect = 0.5f;

    MonospaceFont() : GlyphAtlasFont("Mono", 24, 400, 0) {
        glyphHeightFraction = 0.1f;
        for (int i = 0; i < kGlyphCount; ++i) {
            const float u = static_cast<float>(i + kFirstChar) / 256.0f;
            uvs[i] = {u, 0.2f, u + kAspect * glyphHeightFraction, 0.2f + glyphHeightFraction};
        }
    }

    // The character a laid-out quad shows ('\0' for an empty quad).
    static char charOf(const WidgetVertex* quad) {
        if (quad[0].x == quad[2].x && quad[0].u == 0) return '\0';
        return static_cast<char>(static_cast<int>(quad[0].u * 256.0f + 0.5f));
    }
    static std::string textOf(const WidgetVertex* glyphs, int quads) {
        std::string s;
        for (int i = 0; i < quads; ++i) s += charOf(glyphs + 4 * i);
        return s;
    }
};

class UiTest : public ::testing::Test {
protected:
    static constexpr int kViewportWidth = 800;
    static constexpr int kViewportHeight = 600;
    static constexpr float kRightAngle = 1.5707963f;  // tanX = 1

    // The manager's own help viewer is taken out unless asked for: the
    // plain widgets' tests count and place every widget themselves.
    explicit UiTest(bool withHelpViewer = false)
        : savedMouse_(mouseState), savedRunMode_(currentRunMode), savedFont_(activeFont) {
        mouseState = MouseState();
        currentRunMode = kModeTest;
        font_ = std::make_unique<MonospaceFont>();
        makeManager(withHelpViewer);
        restore(kViewportWidth, kViewportHeight);
    }

    // A new manager, its icon atlas loaded (with the device) unless told not.
    void makeManager(bool withHelpViewer = false, bool iconLoads = true) {
        manager_.reset();
        registry_ = std::make_unique<TextureRegistry>();
        manager_ = std::make_unique<WidgetManager>();
        if (!withHelpViewer) manager_->remove(kHelpViewerId);
        if (registry_->count() > 0 && iconLoads) registry_->entry(0)->bound = iconTexture();
    }

    // A new recording device with this viewport; the last one is dropped.
    RecordingDevice& restore(int width, int height, float fov = kRightAngle) {
        device_ = std::make_unique<RecordingDevice>();
        device_->setViewportSize(width, height);
        manager_->restoreDevice(*device_, &view_, fontTexture(), fov);
        return *device_;
    }

    void render(float dt) { manager_->render(*device_, dt); }
    const UiDrawList& drawn() const { return manager_->drawList(); }
    RenderTexture* fontTexture() { return fakeTexture(fontTag_); }
    RenderTexture* iconTexture() { return fakeTexture(iconTag_); }

    // A plain widget of the text kind, added to the manager.
    Widget& addWidget(int32_t id, float width, float height, Vector3 at, int chars = 8) {
        auto w = std::make_unique<Widget>(manager_.get());
        w->create(kWidgetText, width, height, 0.001f, chars, 0x90808080, 0xFFA0A0A0, 0xFF80FFFF);
        w->id = id;
        w->position = w->target = at;
        w->animating = 0;
        Widget* kept = w.get();
        EXPECT_GE(manager_->add(std::move(w)), 0);
        return *kept;
    }

    // One mouse message as the scene passes it: the mouse state first.
    int mouse(unsigned message, int x, int y, std::uintptr_t buttons = 0) {
        const std::intptr_t lParam =
            static_cast<std::intptr_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu));
        mouseState.handleMessage(nullptr, message, buttons, lParam);
        return manager_->handleMouseMessage(nullptr, message, buttons, lParam);
    }

    // The pixel of a view-space point at depth z, with this fixture's view (tanX = 1).
    static int pixelX(float x, float z) { return static_cast<int>(kViewportWidth / 2 + x / z * (kViewportWidth / 2)); }
    static int pixelY(float y, float z) { return static_cast<int>(kViewportHeight / 2 - y / z * (kViewportWidth / 2)); }

    SavedGlobal<MouseState> savedMouse_;
    SavedGlobal<int> savedRunMode_;
    SavedGlobal<GlyphAtlasFont*> savedFont_;
    std::unique_ptr<MonospaceFont> font_;
    std::unique_ptr<TextureRegistry> registry_;
    std::unique_ptr<WidgetManager> manager_;
    std::unique_ptr<RecordingDevice> device_;
    Matrix view_ = matrixIdentity();
    int fontTag_ = 0;
    int iconTag_ = 0;
};
