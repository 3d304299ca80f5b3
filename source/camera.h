// The viewer: free flight under the keyboard (view 0) or chasing the followed
// unit in seven follow views, with its eight views kept in the view-state file.
#pragma once

#include <cstdint>

#include "drawing/mathlib.h"
#include "traffic/unitfollower.h"

class ByteReader;
class ByteWriter;

// What the camera asks of the world around it. By default the ground is the
// landscape's (flat at 0 while there is none), the next unit is the unit
// world's (none while there is no world), and the listener is the sound
// system's (silent while it has no device).
class CameraWorld {
public:
    virtual ~CameraWorld() = default;
    virtual float terrainHeightAt(float x, float z);
    virtual void updateListener(float x, float y, float z, float dt);
    virtual void selectNextUnit();
};

constexpr int kCameraMinFollowDistance = 1;
constexpr int kCameraAutoChange = 16;

// What the camera shows the other parts: its views, matrices and motion,
// read and written directly (the application, the HUD, the tests).
struct CameraState {
    static constexpr int kViewCount = 8;
    static constexpr int kKeyBindingCount = 16;

    struct SavedView {
        float followDistance = 90;
        Matrix orientation = matrixIdentity();
    };

    int keyBindings[kKeyBindingCount];
    float holdAltitude = 0;
    float lowestEyeHeight = 0;  // ground under the eye + 1.5
    float followDistance = 90;
    float minFollowDistance = 30;
    float heading = 0, pitch = 0, roll = 0;
    Vector3 velocityEstimate;
    Matrix worldMatrix;
    Matrix previousWorldMatrix;
    Matrix chaseTarget;
    Matrix viewOrientation;
    int viewIndex = 0;
    SavedView savedViews[kViewCount];
    float fieldOfView = 1.57f;
    float aspect = 1.3333f;
    Matrix viewMatrix;
    Matrix projection1;
    Matrix projection2;
    Vector3 moveVelocity;   // along the camera's right, the world's vertical, the camera's forward
    Vector3 rotationRates;  // pitch, yaw, roll
    float speed = 0;
    float autoChangeTimer = 0;
    int autoChangeFlags = 0;
};

// The camera is also the viewer that follows the traffic's current unit.
class Camera : public CameraState, public UnitFollower {
public:
    static constexpr char kTag[] = "$savecamera$";
    static constexpr int kImageSize = 1328;

    // Slots of the key-binding table.
    enum Binding {
        kBindForward,
        kBindBack,
        kBindLeft,
        kBindRight,
        kBindRise,
        kBindSink,
        kBindTurnLeft,
        kBindTurnRight,
        kBindPitchUp,
        kBindPitchDown,
        kBindSpareSink,
        kBindSpareRise,
        kBindRollRight,
        kBindRollLeft,
        kBindSpareControl,
        kBindSpareShift,
    };

    Camera();
    virtual ~Camera();

    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Null restores the defaults.
    void setWorld(CameraWorld* world);

    virtual void update(float dt);
    // Moves current toward target; does nothing for a frame time of 0.
    virtual void chase(Matrix& current, const Matrix& target, float dt);

    // kind is passed through by the traffic and changes nothing here.
    void followView(const Matrix& unit, int kind, const Vector3* velocity) override;
    void setMinFollowDistance(float distance) override { setParameter(kCameraMinFollowDistance, &distance); }
    // kCameraMinFollowDistance takes a float, kCameraAutoChange an int; a type
    // given the other form, and every other type, does nothing.
    void setParameter(int type, const float* value);
    void setParameter(int type, int value);

    // which: 1 or 2. The field of view is clamped to what the settings allow.
    void buildProjection(int which, float nearZ, float farZ);
    void selectView(int index);
    void autoChange(float dt);

    // The saved image (the camera record's payload), kImageSize bytes.
    bool writePayload(ByteWriter& out) const;
    // Takes back the view index, the saved views, the view orientation, the
    // follow distance and the hold altitude, mending what is damaged. Returns
    // 0, or -1 (camera unchanged) when fewer than kImageSize bytes remain;
    // consumes kImageSize bytes on success.
    int restorePayload(ByteReader& in);

    Vector3 eyePosition() const { return worldMatrix.position(); }
    Vector3 rightAxis() const { return worldMatrix.right(); }
    Vector3 upAxis() const { return worldMatrix.up(); }
    Vector3 forwardAxis() const { return worldMatrix.forward(); }

private:
    void loadView();
    void storeView();
    void computeAttitude();
    Vector3 flatRightOf(const Vector3& nose);
    Vector3 turnToward(const Vector3& from, const Vector3& to, float weight, Vector3& axisMemory) const;

    CameraWorld* world_;
    // Last good axes, kept for the frames where the geometry gives none.
    Vector3 lastHorizontal_{1, 0, 0};
    Vector3 lastFlatRight_{1, 0, 0};
    Vector3 lastChaseForwardAxis_;
    Vector3 lastChaseUpAxis_;
};

// Published globals: written by the Camera (activeCamera by its
// constructor, read by nothing but tests: the application hands its camera
// to the Scene, which hands it to the gauges); read by the application,
// which resets inputIdleSeconds on input and draws with fillModeCounter; the
// rest is the camera's own state between frames.
extern Camera* activeCamera;
extern float cameraSpeedFactor;  // free-view speed, 5 to 200
extern int lastFollowView;       // the follow view F returns to
extern Vector3 followVelocity;   // what the chase adds each frame
extern float chaseCatchUpSpeed;
extern int autoChangeIdle;  // 1 while the automatic change is not running
extern int viewBeforeAutoChange;
extern float inputIdleSeconds;  // reset by the application on input
// Odd: solid fill, even: wireframe. The camera's M key steps it; drawing reads it.
extern int fillModeCounter;
