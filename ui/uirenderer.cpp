/*
 * Records interface drawing as data instead of sending it to a device. setWorld and setTexture
 * change current values, which later widget draws copy along with whether a pass is open; bars
 * copy the world but no texture. The recorded draws pile up across passes, since nothing here
 * empties them.
 */
#include "ui/uirenderer.h"

RecordingUiRenderer::RecordingUiRenderer(int viewportWidth, int viewportHeight)
    : width(viewportWidth), height(viewportHeight) {}

bool RecordingUiRenderer::viewportSize(int& w, int& h) {
    if (!viewportReadable) return false;
    w = width;
    h = height;
    return true;
}

void RecordingUiRenderer::beginInterface() { inPass = true; }

void RecordingUiRenderer::endInterface() {
    // An end without a begin is not counted.
    if (inPass) ++passes;
    inPass = false;
}

void RecordingUiRenderer::drawTriangles(const WidgetVertex* vertices, int vertexCount, const std::uint16_t* indices,
                                        int triangleCount) {
    Draw d{Primitive::kTriangles, texture, world, inPass, {}, vertexCount};
    for (int i = 0; i < 3 * triangleCount; ++i) {
        const int k = indices[i];
        // A bad index is counted and its vertex left out, so nothing is read past the array.
        if (k >= vertexCount) {
            ++outOfRangeIndices;
            continue;
        }
        d.vertices.push_back(vertices[k]);
    }
    draws.push_back(std::move(d));
}

void RecordingUiRenderer::drawLines(const WidgetVertex* vertices, int lineCount) {
    Draw d{Primitive::kLines, texture, world, inPass, {}, 2 * lineCount};
    d.vertices.assign(vertices, vertices + 2 * lineCount);
    draws.push_back(std::move(d));
}

void RecordingUiRenderer::drawBars(const SpectrumBarVertex* vertices, int vertexCount, const std::uint16_t* indices,
                                   int triangleCount) {
    BarDraw d{world, inPass, vertexCount, {}};
    for (int i = 0; i < 3 * triangleCount; ++i) {
        if (indices[i] >= vertexCount) {
            ++outOfRangeIndices;
            continue;
        }
        d.vertices.push_back(vertices[indices[i]]);
    }
    barDraws.push_back(std::move(d));
}

bool RecordingUiRenderer::loadIconAtlas(const char* name) {
    // A std::string cannot be built from a null pointer, so null is kept as an empty name.
    iconName = name ? name : "";
    iconLoaded = iconAvailable;
    return iconLoaded;
}
