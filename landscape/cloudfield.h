// The cloud field: billboards scattered over a square of grid cells that
// repeats without end in both horizontal directions, indexed by cell in a
// sparse grid, drifting with the wind and faded in and out with distance.
// Each cloud is a double-sided horizontal quad and a quad turned towards the
// camera, both with one of eight cloud textures.
#pragma once

#include <cstdint>
#include <memory>

#include "coms/blockpool.h"
#include "coms/textureloader.h"
#include "drawing/renderdevice.h"
#include "landscape/cloudfieldbase.h"
#include "landscape/sparsegrid.h"

class RandomSource;

// The "Cloud" amount as the landscape reads it, and the clouds it asks for.
constexpr int kMinCloudAmount = 1;
constexpr int kMaxCloudAmount = 500;
constexpr int kCloudsPerAmount = 4;
constexpr int kMaxClouds = kMaxCloudAmount * kCloudsPerAmount;
// The amount clamped to 1 .. 500, times four.
int cloudsForAmount(int amount);

// The field the scene builds.
constexpr int kCloudCellsAcross = 32;
constexpr int kCloudCellsDown = 32;
constexpr float kCloudCellSize = 9000.0f;

constexpr int kCloudKinds = 8;
constexpr int kCloudCoarseSize = 8;
constexpr int kCloudSmallestSize = 1;
constexpr int kCloudPoolBlocks = 5000;
constexpr float kCloudWind = 50.0f;
constexpr float kCloudLowest = 4000.0f;                // metres
constexpr float kCloudAltitudePerRandom = 0.1678518f;  // up to 9500 m
constexpr float kCloudHalfSide = 5500.0f;
constexpr float kCloudHalfHeight = 2000.0f;
constexpr float kCloudDriftPerAltitude = 0.0002f;  // of the drift factor, per metre of altitude
constexpr float kMaxCloudFrameSeconds = 10.0f;
constexpr int kCloudBatchSize = 100;  // clouds drifted in the background per frame
constexpr int kCloudWindowCells = 32;

// The distance bands (horizontal metres from the eye).
constexpr float kCloudFacingFadeStart = 5000.0f;  // the facing quad fades in up to 10 km
constexpr float kCloudFacingFadeEnd = 10000.0f;
constexpr float kCloudFlatFadeStart = 30000.0f;  // the horizontal quad fades out up to 40 km
constexpr float kCloudFlatFadeEnd = 40000.0f;
constexpr float kCloudSinkNumerator = 160000.0f;  // far clouds sink: y x 160000 / (dist + 150000)
constexpr float kCloudSinkOffset = 150000.0f;

// 24 bytes: position, diffuse colour, texture coordinates.
struct CloudVertex {
    Vector3 position;
    uint32_t diffuse = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(CloudVertex) == 24);
constexpr uint32_t kCloudVertexFormat = kFormatPosition | kFormatDiffuse | kFormatOneTexture;

// Twelve indices draw the horizontal quad from both sides, the last six the
// facing quad from its front.
constexpr int kCloudIndexCount = 18;
extern const uint16_t kCloudIndices[kCloudIndexCount];

// The shape of a field: cells across and down and their size in metres.
struct CloudFieldShape {
    int cellsAcross = kCloudCellsAcross;
    int cellsDown = kCloudCellsDown;
    float cellSize = kCloudCellSize;
    // W: the field's side in both directions (cells across x cell size).
    float extent() const { return float(cellsAcross) * cellSize; }
    // The cell of a field position, kept inside the grid where rounding
    // lands a position on the far edge.
    int cellX(float x) const;
    int cellZ(float z) const;
};

// Clouds drawn one after another with one texture share a draw call.
constexpr int kCloudBatchClouds = 64;

// The clouds' draw calls of a frame: consecutive clouds with the same
// texture go into one list, moved into world metres (the world transform
// is the identity), their triangles in the order they came. The blending
// is the same for every cloud, so the picture is that of one draw each.
class CloudBatch {
public:
    // Adds `count` vertices placed at `at` and the first triangles of
    // kCloudIndices over them; what the batch holds is drawn first when
    // the texture differs or there is no room.
    void add(RenderDevice& device, RenderTexture* texture, const CloudVertex* vertices, int count, int triangles,
             const Vector3& at);
    void flush(RenderDevice& device);
    // Draw calls made since the frame started.
    int draws() const { return draws_; }
    void startFrame() { draws_ = 0; }

private:
    RenderTexture* texture_ = nullptr;
    int vertexCount_ = 0;
    int indexCount_ = 0;
    int draws_ = 0;
    CloudVertex vertices_[kCloudBatchClouds * 8];
    uint16_t indices_[kCloudBatchClouds * kCloudIndexCount] = {};
};

// What a draw left in the frame's figures.
struct CloudFrameStats {
    int drawn = 0;         // clouds drawn
    int draws = 0;         // their draw calls: one per run of clouds with one texture
    int drifted = 0;       // clouds drifted by the window pass
    int background = 0;    // clouds drifted by the background pass
    int refusedMoves = 0;  // moves to a full cell, kept in the old one
};

struct Cloud {
    Cloud(float x, float y, float z, int kind, int id, int cellX, int cellZ, uint32_t colour);

    // Moves by the drift factor d (frame time x wind) scaled by the
    // altitude, wraps into the field and follows into the new cell when the
    // grid takes it there. Returns whether a move to a new cell was refused.
    bool drift(float d, const CloudFieldShape& shape, SparseGrid& grid);
    // Places the facing quad across the line of sight, sets both quads'
    // fades from the horizontal distance and adds its quads to the batch;
    // a cloud whose texture is missing is not drawn. Returns whether it was.
    bool draw(CloudBatch& batch, RenderDevice& device, float eyeX, float eyeZ, float offX, float offZ,
              RenderTexture* const textures[kCloudKinds]);

    int drawn = 0;  // set when drawn, cleared by the background pass
    int kind = 0;   // 0 .. 7: which texture
    int id = 0;
    int cellX = 0, cellZ = 0;   // where the grid holds the cloud
    float x = 0, y = 0, z = 0;  // field coordinates; y is the altitude
    CloudVertex vertices[8];    // horizontal quad, then the facing quad
    uint32_t colour = 0;        // the cloud colour; its alpha is the full fade
    unsigned driftedFrame = 0;  // the frame of the last window drift
};

class CloudField final : public CloudFieldBase {
public:
    // Scatters `requested` clouds (at most kMaxClouds) with the process's C
    // generator, or with random when given. Publishes itself.
    CloudField(int cellsAcross, int cellsDown, float cellSize, int requested, uint32_t colour,
               RandomSource* random = nullptr);
    ~CloudField() override;
    CloudField(const CloudField&) = delete;
    CloudField& operator=(const CloudField&) = delete;

    // Loads "pack\clouds.bmp" cut into the eight textures through factory,
    // which must outlive the next invalidate.
    void restoreDevice(TextureFactory& factory);
    void invalidateDevice();
    // The textures Cloud::draw binds.
    void setTextures(RenderTexture* const textures[kCloudKinds]);

    // Drifts and draws the clouds of the 32 x 32 cells around the eye,
    // then drifts some of the others. Switches fog off and leaves it off.
    void render(RenderDevice& device, float eyeX, float eyeZ, float dt);

    // 1 when there is no cloud with that id, else 0 with its registered cell.
    void cellOf(int* x, int* y, int id) override;
    // 1 when the grid refuses the cloud (nothing is created), else 0.
    int addCloud(float x, float y, float z, int kind);
    void scatter(int count);
    void setWind(float wind) { wind_ = wind; }

    int cloudCount() const { return count_; }
    // Null outside 1 .. cloudCount().
    Cloud* cloud(int id) const;
    SparseGrid& grid() { return grid_; }
    const CloudFieldShape& shape() const { return shape_; }
    float wind() const { return wind_; }
    const CloudFrameStats& frameStats() const { return stats_; }

private:
    void handle(RenderDevice& device, const int* ids, int n, float eyeX, float eyeZ, float offX, float offZ, float d);
    void backgroundDrift(float dt);

    CloudFieldShape shape_;
    uint32_t colour_;
    RandomSource* random_;
    int count_ = 0;
    std::unique_ptr<std::unique_ptr<Cloud>[]> clouds_;  // by id; entry 0 stays empty
    int capacity_ = 0;                                  // clouds the array holds
    BlockPool pool_;
    SparseGrid grid_;
    float wind_ = kCloudWind;
    RenderTexture* textures_[kCloudKinds] = {};
    // What the last restore loaded, and through which factory.
    BoundTexture loaded_[kCloudKinds];
    TextureFactory* factory_ = nullptr;
    // Background drift: one accumulator per batch, the batch and the cursor.
    float batchSeconds_[kMaxClouds / kCloudBatchSize] = {};
    int batch_ = 0;
    int cursor_ = 0;
    unsigned frame_ = 0;
    int ids_[kMaxClouds] = {};
    CloudFrameStats stats_;
    CloudBatch drawBatch_;
};

// Published globals: the one field, set by its constructor and cleared by its
// destructor; nothing reads it (the Scene holds the field it built).
extern CloudField* activeCloudField;
