// The model view stack and the placement of models.

#include "engine/model/modelviewint.h"

#include "engine/model/model.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cmath>

namespace {

// Keeps a stack of camera entries, each an eye with two turning matrices, and turns a position,
// forward, up and scale into the three rows of a model matrix. ModelSetView writes into the top
// entry alone, so a caller that needs a view for a short while pushes, sets it, updates its models
// and pops, which brings the earlier view back. The stack is a single static array that all
// callers share.
constexpr Coord3f MODEL_DEFAULT_FORWARD = {0.0f, 1.0f, 0.0f};
constexpr Coord3f MODEL_DEFAULT_UP = {0.0f, 0.0f, -1.0f};
constexpr float MODEL_UNIT_TOLERANCE = 0.01f;
constexpr int MODEL_VIEW_LOG_SEVERITY = 2;

// Callers set the view before they update models, so the base entry starts
// zeroed and is never popped.
TArray<ModelViewEntry>& IModelViewStack() {
    // Built on the first call, with its zeroed entry already in place, so Last() has an element to
    // return before any view is set.
    static TArray<ModelViewEntry> s_modelView = [] {
        TArray<ModelViewEntry> stack(1);
        stack.Add(ModelViewEntry{});
        return stack;
    }();
    return s_modelView;
}

float IModelViewSquaredLength(const Coord3f& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

bool IModelViewIsUnit(float squaredLength) {
    // The tolerance is on the squared length, so lengths from about 0.995 to 1.005 pass. A NaN
    // fails the comparison and counts as not unit.
    return std::fabs(squaredLength - 1.0f) <= MODEL_UNIT_TOLERANCE;
}

} // namespace

const ModelViewEntry* IModelViewTop() {
    return &IModelViewStack().Last();
}

uint32_t IModelViewCount() {
    return IModelViewStack().Count();
}

void ModelSetView(Coord3f eye, Coord3f viewDirection) {
    ModelViewEntry& top = IModelViewStack().Last();
    // The eye is stored ahead of the early return below, so a vertical or zero direction still
    // moves the camera.
    top.eye[0] = eye.x;
    top.eye[1] = eye.y;
    top.eye[2] = eye.z;
    Coord3f q = {-viewDirection.x, -viewDirection.y, -viewDirection.z};
    // Straight up or down no turn about the vertical is defined: the last
    // facing stays.
    if (q.x == 0.0f && q.y == 0.0f)
        return;
    Coord2f n = {q.y, -q.x};
    MathNormalize2(&n);
    MathNormalize3(&q);
    // The columns are n, q and their cross product. Looking along (0,1,0) gives q = (0,-1,0) and n
    // = (-1,0), hence the columns (-1,0,0), (0,-1,0) and (0,0,1).
    const float facing[3][4] = {
        {n.x, q.x, q.z * n.y, 0.0f},
        {n.y, q.y, -n.x * q.z, 0.0f},
        {0.0f, q.z, n.x * q.y - n.y * q.x, 0.0f},
    };
    const float upright[3][4] = {
        {n.x, -n.y, 0.0f, 0.0f},
        {n.y, n.x, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},
    };
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t col = 0; col < 4; ++col) {
            top.facing[row][col] = facing[row][col];
            top.upright[row][col] = upright[row][col];
        }
    }
}

void ModelPushView() {
    TArray<ModelViewEntry>& s_modelView = IModelViewStack();
    // Copied by value, since a reference into the array would dangle if Add moved its storage.
    const ModelViewEntry top = s_modelView.Last();
    s_modelView.Add(top);
    // The count includes the base entry: eight nested pushes pass, the ninth brings it to 10 and
    // fails.
    ASSERTMSG(s_modelView.Count() < MODEL_VIEW_ABUSE, "s_modelView.Count()<MODEL_VIEW_ABUSE");
}

void ModelPopView() {
    TArray<ModelViewEntry>& s_modelView = IModelViewStack();
    ASSERTMSG(s_modelView.Count() > 1, "s_modelView.Count()");
    s_modelView.Pop();
}

void ModelCalcTransform(const Coord3f* position, const Coord3f* forward, const Coord3f* up, float scale,
                        float row0[4], float row1[4], float row2[4]) {
    ASSERT(position && forward && up);
    ASSERT(row0 && row1 && row2);
    const Coord3f& f = *forward;
    const Coord3f& u = *up;
    // Forward cross up, not normalized: the rows are a scaled rotation only if the two are
    // perpendicular unit vectors. The defaults (0,1,0) and (0,0,-1) give c = (-1,0,0), and the
    // sign changes below then leave scale times the identity.
    const Coord3f c = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    // The model's own axes are mirrored in x and z against the world's.
    const Coord3f* const axes[3] = {&c, &f, &u};
    const float p[3] = {position->x, position->y, position->z};
    float* const rows[3] = {row0, row1, row2};
    for (uint32_t row = 0; row < 3; ++row) {
        rows[row][0] = -scale * axes[row]->x;
        rows[row][1] = scale * axes[row]->y;
        rows[row][2] = -scale * axes[row]->z;
        rows[row][3] = p[row];
    }
}

bool IModelViewCheckPlacement(const Coord3f* forward, const Coord3f* up, bool checkUp, Coord3f* outForward,
                              Coord3f* outUp) {
    ASSERT(forward && outForward && outUp);
    ASSERT(!checkUp || up);
    const float forwardMag = IModelViewSquaredLength(*forward);
    if (!checkUp) {
        *outForward = *forward;
        *outUp = MODEL_DEFAULT_UP;
        if (IModelViewIsUnit(forwardMag))
            return true;
        LogPrintA(MODEL_VIEW_LOG_SEVERITY, "ModelSetPosition: Invalid forward(%f,%f,%f)", forward->x,
                  forward->y, forward->z);
        return false;
    }
    const float upMag = IModelViewSquaredLength(*up);
    if (IModelViewIsUnit(forwardMag) && IModelViewIsUnit(upMag)) {
        *outForward = *forward;
        *outUp = *up;
        return true;
    }
    // Logged before the outputs are written, so the line shows the given vectors even if a caller
    // passes the same storage for input and output.
    LogPrintA(MODEL_VIEW_LOG_SEVERITY,
              "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", forward->x,
              forward->y, forward->z, forwardMag, up->x, up->y, up->z, upMag);
    *outForward = MODEL_DEFAULT_FORWARD;
    *outUp = MODEL_DEFAULT_UP;
    return false;
}
