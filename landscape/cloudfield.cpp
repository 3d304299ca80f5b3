/*
 * Keeps a field of drifting clouds that repeats endlessly around the eye. The clouds are owned by
 * id, and a sparse grid files those ids by cell. Each frame, render queries the cells around the
 * eye, and handle drifts and draws the clouds found through a batch that joins quads of one
 * texture. Afterwards backgroundDrift moves a share of the clouds that were not drawn, with the
 * time they missed. The grid calls back cellOf for a cloud's cell, so the cell stored in a cloud
 * must match the one the grid holds it in.
 */
#include "landscape/cloudfield.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "coms/crtrandom.h"

CloudField* activeCloudField = nullptr;

// The first twelve indices draw the flat square in both windings, so it shows from above and
// below; the last six draw the upright quad in one winding.
const uint16_t kCloudIndices[kCloudIndexCount] = {0, 3, 1, 0, 2, 3, 0, 1, 3, 0, 3, 2, 4, 7, 5, 4, 6, 7};

static_assert(kCloudKinds == kCloudTiles, "one texture per tile of the sheet");

namespace {

constexpr const char* kCloudSheetName = "pack\\clouds.bmp";

uint32_t withAlpha(uint32_t colour, int alpha) { return (colour & 0x00ffffffu) | uint32_t(alpha & 0xff) << 24; }

// A fade from 0 to 1 scaled to the colour's alpha, truncated.
int fadeAlpha(float fraction, uint32_t colour) {
    // Colour 0x80ffffff at fraction 0.5 gives 64, half of its alpha 128.
    const float a = std::clamp(fraction, 0.0f, 1.0f) * float(colour >> 24);
    return std::clamp(int(a), 0, 255);
}

// A window origin in whole cells: truncated, one lower for a negative origin.
long long windowCell(double origin, double cellSize) {
    // With cells of 100, an origin of -250 truncates to -2 and becomes -3. An origin of exactly
    // -200 also becomes -3, so the window then starts one cell earlier.
    long long i = (long long)(origin / cellSize);
    if (origin < 0) --i;
    return i;
}

// Wraps v into [low, high) of span w; a drift of more than one span at once
// is reduced with fmod.
float wrapInto(float v, float low, float high, float w) {
    if (v < low)
        v += w;
    else if (v >= high)
        v -= w;
    // Rounding can also bring us here: with low 0 and span 100, a tiny negative v plus 100 rounds
    // to 100, which is outside the range, and fmod makes it 0.
    if (v < low || v >= high) {
        v = std::fmod(v - low, w);
        if (v < 0) v += w;
        v += low;
        if (v >= high) v = low;
    }
    return v;
}

}  // namespace

int cloudsForAmount(int amount) { return std::clamp(amount, kMinCloudAmount, kMaxCloudAmount) * kCloudsPerAmount; }

int CloudFieldShape::cellX(float x) const {
    const float c = x / cellSize;
    // Written as a negation so that NaN also lands in cell 0.
    if (!(c >= 0)) return 0;
    return std::min(int(c), cellsAcross - 1);
}

int CloudFieldShape::cellZ(float z) const {
    // Rows count towards negative z: with cells of 100, z -250 is row 2.
    const float c = -z / cellSize;
    if (!(c >= 0)) return 0;
    return std::min(int(c), cellsDown - 1);
}

Cloud::Cloud(float atX, float altitude, float atZ, int texture, int cloudId, int inCellX, int inCellZ,
             uint32_t cloudColour)
    : kind(texture), id(cloudId), cellX(inCellX), cellZ(inCellZ), x(atX), y(altitude), z(atZ), colour(cloudColour) {
    // Corners are relative to the cloud's centre: 0 to 3 lie flat, 4 to 7 stand upright. The
    // upright ones are turned to the eye in draw.
    const float s = kCloudHalfSide, h = kCloudHalfHeight;
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const Vector3 flat[4] = {{-s, 0, s}, {s, 0, s}, {-s, 0, -s}, {s, 0, -s}};
    const Vector3 facing[4] = {{-s, h, 0}, {s, h, 0}, {-s, -h, 0}, {s, -h, 0}};
    for (int i = 0; i < 4; ++i) {
        vertices[i] = {flat[i], colour, uv[i][0], uv[i][1]};
        vertices[4 + i] = {facing[i], colour, uv[i][0], uv[i][1]};
    }
}

bool Cloud::drift(float d, const CloudFieldShape& shape, SparseGrid& grid) {
    // The step grows with altitude, so higher clouds move faster.
    const float s = d * y * kCloudDriftPerAltitude;
    const float w = shape.extent();
    // The wind blows towards +x and +z. Positions stay in [0, W) and
    // (-W, 0], so that no cloud lands in the cell one past the edge.
    const float nx = wrapInto(x + s, 0, w, w);
    // Wrapped as a positive distance and negated back: with w 100, z -2 and a step of 5, the
    // distance is -3, wraps to 97, and the cloud re-enters at z -97.
    const float nz = -wrapInto(-(z + s), 0, w, w);
    const int cx = shape.cellX(nx), cz = shape.cellZ(nz);
    bool refused = false;
    if (cx != cellX || cz != cellZ) {
        // Into the new cell first: a refused move leaves the cloud where
        // the grid holds it.
        if (grid.insert(cx, cz, id) == kGridDone) {
            grid.remove(cellX, cellZ, id);
            cellX = cx;
            cellZ = cz;
        } else {
            refused = true;
        }
    }
    // The position advances even after a refused move. The cell numbers keep the old cell, so the
    // next drift sees the difference and tries again.
    x = nx;
    z = nz == 0 ? 0.0f : nz;  // no negative zero
    return refused;
}

void CloudBatch::add(RenderDevice& device, RenderTexture* texture, const CloudVertex* vertices, int count,
                     int triangles, const Vector3& at) {
    const int indices = 3 * triangles;
    // Flushing before anything is copied keeps a cloud whole within one draw call, and the waiting
    // quads go out with their own texture before texture_ changes.
    if (texture != texture_ || vertexCount_ + count > int(std::size(vertices_)) ||
        indexCount_ + indices > int(std::size(indices_)))
        flush(device);
    texture_ = texture;
    const uint16_t base = uint16_t(vertexCount_);
    for (int i = 0; i < count; ++i) {
        CloudVertex v = vertices[i];
        // As the translation would place it: the same sums, bit for bit.
        v.position = {v.position.x + at.x, v.position.y + at.y, v.position.z + at.z};
        vertices_[vertexCount_++] = v;
    }
    // Indices count from this cloud's first vertex: with four vertices already waiting, index 3
    // becomes 7.
    for (int i = 0; i < indices; ++i) indices_[indexCount_++] = uint16_t(base + kCloudIndices[i]);
}

void CloudBatch::flush(RenderDevice& device) {
    if (indexCount_ == 0) return;
    device.setTexture(0, texture_);
    // The vertices already hold world positions, so a translation here would move them twice.
    device.setTransform(TransformKind::kWorld, matrixIdentity());
    TriangleList list;
    list.vertices = vertices_;
    list.vertexCount = vertexCount_;
    list.stride = int(sizeof(CloudVertex));
    list.format = kCloudVertexFormat;
    list.indices = indices_;
    list.triangleCount = indexCount_ / 3;
    device.drawTriangles(list);
    vertexCount_ = 0;
    indexCount_ = 0;
    ++draws_;
}

bool Cloud::draw(CloudBatch& batch, RenderDevice& device, float eyeX, float eyeZ, float offX, float offZ,
                 RenderTexture* const textures[kCloudKinds]) {
    // Set even when no texture is found: handle has already moved this cloud, and backgroundDrift
    // must not move it again for the same time.
    drawn = 1;
    // Without its texture (no cloud sheet) a cloud would be a bare square.
    RenderTexture* texture = textures[kind & (kCloudKinds - 1)];
    if (!texture) return false;
    const float wx = offX + x, wz = offZ + z;
    const float dx = wx - eyeX, dz = wz - eyeZ;
    // The added 0.1 keeps the division below valid when the eye is directly above or below the
    // cloud.
    const float dist = std::sqrt(dx * dx + dz * dz) + 0.1f;

    // The arcsine covers only half a turn, so the signs of dx and dz pick the quadrant. For dx -1
    // and dz near 0, u is about pi and angle pi/2: the quad's width then runs along z, square to
    // the line of sight.
    float u = std::asin(std::clamp(dz / dist, -1.0f, 1.0f));
    if (dx < 0)
        u = kPi - u;
    else if (dz < 0)
        u += 2 * kPi;
    const float angle = u - kPi / 2;
    const float cx = kCloudHalfSide * std::cos(angle), cz = kCloudHalfSide * std::sin(angle);
    vertices[4].position.x = vertices[6].position.x = cx;
    vertices[4].position.z = vertices[6].position.z = cz;
    vertices[5].position.x = vertices[7].position.x = -cx;
    vertices[5].position.z = vertices[7].position.z = -cz;

    // Both fades every frame, so a camera jump leaves no quad at a stale
    // alpha; at colour alpha 255 they are the bands' own values.
    const int facing =
        fadeAlpha((dist - kCloudFacingFadeStart) / (kCloudFacingFadeEnd - kCloudFacingFadeStart), colour);
    const int flat = fadeAlpha((kCloudFlatFadeEnd - dist) / (kCloudFlatFadeEnd - kCloudFlatFadeStart), colour);
    for (int i = 0; i < 4; ++i) {
        vertices[i].diffuse = withAlpha(vertices[i].diffuse, flat);
        vertices[4 + i].diffuse = withAlpha(vertices[4 + i].diffuse, facing);
    }

    // Near clouds need only the flat square, as the upright quad's alpha is still 0 here.
    if (dist < kCloudFacingFadeStart) {
        batch.add(device, texture, vertices, 4, 4, {wx, y, wz});
        return true;
    }
    // From the end of the facing fade on, the drawn height shrinks with distance, so far clouds
    // sink towards the horizon. The stored y stays as it is, and with it the drift speed.
    const float h = dist >= kCloudFacingFadeEnd ? y * kCloudSinkNumerator / (dist + kCloudSinkOffset) : y;
    // Past the flat fade only the upright quad is sent. Starting at vertex 4, it uses the first
    // six indices, which join its corners in the same order as the last six would.
    if (dist < kCloudFlatFadeEnd)
        batch.add(device, texture, vertices, 8, 6, {wx, h, wz});
    else
        batch.add(device, texture, vertices + 4, 4, 2, {wx, h, wz});
    return true;
}

CloudField::CloudField(int cellsAcross, int cellsDown, float cellSize, int requested, uint32_t colour,
                       RandomSource* random)
    : shape_{std::max(cellsAcross, 1), std::max(cellsDown, 1), cellSize > 0 ? cellSize : kCloudCellSize},
      colour_(colour),
      random_(random),
      capacity_(std::clamp(requested, 0, kMaxClouds)),
      pool_(kGridBlockSize, kCloudPoolBlocks, kPoolOffsets),
      grid_(shape_.cellsAcross, shape_.cellsDown, kCloudCoarseSize, kCloudSmallestSize, pool_, *this) {
    activeCloudField = this;
    // One slot more than the capacity, since ids start at 1. The array must exist before scatter
    // fills it.
    clouds_ = std::make_unique<std::unique_ptr<Cloud>[]>(size_t(capacity_) + 1);
    scatter(capacity_);
    wind_ = kCloudWind;
}

CloudField::~CloudField() {
    // A field created later may have taken the pointer over, and it must stay published.
    if (activeCloudField == this) activeCloudField = nullptr;
}

void CloudField::restoreDevice(TextureFactory& factory) {
    // Textures from an earlier restore go back through their own factory before factory_ is
    // replaced.
    invalidateDevice();
    factory_ = &factory;
    loadCloudTiles(factory, kCloudSheetName, 1, kFormatA8R8G8B8, loaded_);
    for (int i = 0; i < kCloudKinds; ++i) textures_[i] = loaded_[i].bound;
}

void CloudField::invalidateDevice() {
    // A null factory_ means nothing was loaded, so a repeated call releases nothing twice.
    if (factory_)
        for (BoundTexture& t : loaded_) releaseBoundTexture(*factory_, t);
    factory_ = nullptr;
    for (RenderTexture*& t : textures_) t = nullptr;
}

void CloudField::setTextures(RenderTexture* const textures[kCloudKinds]) {
    for (int i = 0; i < kCloudKinds; ++i) textures_[i] = textures ? textures[i] : nullptr;
}

Cloud* CloudField::cloud(int id) const { return id >= 1 && id <= count_ ? clouds_[size_t(id)].get() : nullptr; }

void CloudField::cellOf(int* x, int* y, int id) {
    // The cell the grid holds the cloud in, which a refused move keeps
    // apart from the one under its position.
    const Cloud* c = cloud(id);
    *x = c ? c->cellX : 0;
    *y = c ? c->cellZ : 0;
}

int CloudField::addCloud(float x, float y, float z, int kind) {
    if (count_ >= capacity_) return 1;
    const int id = count_ + 1;
    const int cx = shape_.cellX(x), cz = shape_.cellZ(z);
    // The grid may ask where this id lies while it divides a slot.
    clouds_[size_t(id)] = std::make_unique<Cloud>(x, y, z, kind & (kCloudKinds - 1), id, cx, cz, colour_);
    // Raised before the insert, because cloud() rejects ids above count_ and cellOf would
    // otherwise answer cell 0, 0 for the new cloud.
    count_ = id;
    if (grid_.insert(cx, cz, id) != kGridDone) {
        // Undoing both steps keeps the ids from 1 to count_ without gaps; backgroundDrift uses
        // those slots without a null test.
        clouds_[size_t(id)].reset();
        count_ = id - 1;
        return 1;
    }
    return 0;
}

void CloudField::scatter(int count) {
    RandomSource& random = random_ ? *random_ : processRandom();
    const float w = shape_.extent();
    const float down = float(shape_.cellsDown) * shape_.cellSize;
    for (int i = 0; i < count; ++i) {
        // Separate declarators fix the order of the four draws; as function arguments their order
        // would be unspecified.
        const int r1 = random.next(), r2 = random.next(), r3 = random.next(), r4 = random.next();
        // A draw of 32767 puts x at the far edge, which cellX clamps into the last column. Refused
        // clouds are not retried, so the field may hold fewer than count.
        addCloud(float(r1) * w / 32767.0f, float(r2) * kCloudAltitudePerRandom + kCloudLowest,
                 -(float(r3) * down / 32767.0f), r4 & 7);
    }
}

void CloudField::handle(RenderDevice& device, const int* ids, int n, float eyeX, float eyeZ, float offX, float offZ,
                        float d) {
    for (int k = 0; k < n; ++k) {
        Cloud* c = cloud(ids[k]);
        if (!c) continue;
        // A cloud at the wrap seam comes back from two rectangles: it is
        // drawn with each offset but drifts once a frame.
        if (c->driftedFrame != frame_) {
            c->driftedFrame = frame_;
            if (c->drift(d, shape_, grid_)) ++stats_.refusedMoves;
            ++stats_.drifted;
        }
        if (c->draw(drawBatch_, device, eyeX, eyeZ, offX, offZ, textures_)) ++stats_.drawn;
    }
}

void CloudField::render(RenderDevice& device, float eyeX, float eyeZ, float dt) {
    stats_ = {};
    drawBatch_.startFrame();
    // Catches NaN as well as negative times.
    if (!(dt >= 0)) dt = 0;
    dt = std::min(dt, kMaxCloudFrameSeconds);
    ++frame_;
    if (frame_ == 0) frame_ = 1;  // 0 means never drifted
    // Unlit, unfogged and blended, without depth writes (on again after).
    setBlendedUnlitStates(device, false, false);
    const float d = dt * wind_;

    // Without a finite eye the cell numbers could not be computed; the clouds then go undrawn but
    // still drift below.
    if (std::isfinite(eyeX) && std::isfinite(eyeZ)) {
        const int na = shape_.cellsAcross, nd = shape_.cellsDown;
        const double cs = shape_.cellSize;
        const double w = shape_.extent();
        const long long i0 = windowCell(double(eyeX) - 16 * cs, cs);
        const long long j0 = windowCell(-double(eyeZ) - 16 * cs, cs);
        long long ci = i0 % na, qi = i0 / na;
        // The remainder keeps the sign of i0: with 10 cells, -3 gives remainder -3 and quotient 0,
        // corrected to cell 7 of repeat -1, which lies at the same place.
        if (ci < 0) {
            ci += na;
            --qi;
        }
        long long cj = j0 % nd, qj = j0 / nd;
        if (cj < 0) {
            cj += nd;
            --qj;
        }
        const float offX = float(double(qi) * w), offZ = float(-double(qj) * w);
        const float wf = float(w);
        const int x0 = int(ci), z0 = int(cj);
        const int iEnd = x0 + kCloudWindowCells, jEnd = z0 + kCloudWindowCells;
        const int x1 = std::min(na, iEnd), z1 = std::min(nd, jEnd);
        int n = grid_.query(x0, z0, x1, z1, ids_, kMaxClouds);
        handle(device, ids_, n, eyeX, eyeZ, offX, offZ, d);
        // The window runs over the field's edge and continues at cell 0 of the next repeat: with
        // 10 cells, x0 7 and iEnd 12, columns 7 to 9 come from the first query and 0 to 1 from
        // this one, shifted by one field width.
        if (iEnd > na) {
            n = grid_.query(0, z0, iEnd - na, z1, ids_, kMaxClouds);
            handle(device, ids_, n, eyeX, eyeZ, offX + wf, offZ, d);
        }
        if (jEnd > nd) {
            n = grid_.query(x0, 0, x1, jEnd - nd, ids_, kMaxClouds);
            handle(device, ids_, n, eyeX, eyeZ, offX, offZ - wf, d);
        }
        if (iEnd > na && jEnd > nd) {
            n = grid_.query(0, 0, iEnd - na, jEnd - nd, ids_, kMaxClouds);
            handle(device, ids_, n, eyeX, eyeZ, offX + wf, offZ - wf, d);
        }
    }
    // The last batch must go out before depth writes return, and before draws() is read so that it
    // is counted.
    drawBatch_.flush(device);
    device.setRenderState(kStateDepthWrite, 1);
    stats_.draws = drawBatch_.draws();
    backgroundDrift(dt);
}

void CloudField::backgroundDrift(float dt) {
    if (count_ == 0) return;
    // With 250 clouds in batches of 100, this rounds up to 3.
    const int batches = (count_ + kCloudBatchSize - 1) / kCloudBatchSize;
    if (++batch_ >= batches) batch_ = 0;
    // Time is added to all batches but spent by one per frame, so a batch waiting three frames
    // drifts by all three at once.
    for (int b = 0; b < batches; ++b) batchSeconds_[b] += dt;
    const float t = batchSeconds_[batch_];
    batchSeconds_[batch_] = 0;
    for (int k = 0; k < kCloudBatchSize; ++k) {
        if (++cursor_ > count_) {
            cursor_ = 0;
            break;
        }
        Cloud* c = clouds_[size_t(cursor_)].get();
        // Clouds drawn since the last visit were moved by handle, so only their mark is cleared.
        if (c->drawn) {
            c->drawn = 0;
        } else {
            if (c->drift(t * wind_, shape_, grid_)) ++stats_.refusedMoves;
            ++stats_.background;
        }
    }
}
