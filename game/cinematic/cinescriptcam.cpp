// The script's camera: three key tracks (angle, field of view, look-at),
// each the current key at the head of a time-ordered list, interpolated
// toward the next key; and the game camera taken as the start camera.
//
// Keys come from server data: they are kept in time order whatever order the
// script lists them in, and every value the camera hands out is finite.
#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinescriptint.h"

#include "game/agentview/agentviewcine.h"

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"
#include "engine/map/map.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2.0f * PI;
// The field of view a key track keeps, and the narrower one the camera
// reports.
constexpr float FOV_MIN = 0.5235988f;
constexpr float FOV_TRACK_MAX = PI;
// 135 degrees. The angle track may hold a wider value, up to a half turn, in m_cameraFov, but
// CineScriptGetCamera then reports CINE_START_FOV in its place.
constexpr float FOV_CAMERA_MAX = 2.3561945f;

// Links a key after the last one of the same or an earlier time: the lists
// stay in time order, and keys of one time keep their script order. Most
// keys come at the end, so the search starts there.
template <class T>
void ILinkInOrder(TList<T>* list, T* key) {
    T* before = list->Tail();
    // The strict comparison stops at a key of the same time: with keys at 0, 5, 5 and 9, a new key
    // at 5 goes behind the second 5.
    while (before && before->time > key->time)
        before = list->Prev(before);
    // Null here means that the list is empty or that every key in it is later than the new one.
    if (before)
        list->Link(key, LIST_LINK_AFTER, before);
    else
        list->Link(key, LIST_LINK_AFTER, nullptr);
}

// The count is kept by hand beside the list, and the link functions refuse keys by it, so both are
// reset together. A caller must also drop its pointer to the current key, as ICineScriptDeleteKeys
// does.
template <class T>
void IDeleteAll(TList<T>* list, uint32_t* count) {
    list->DeleteAll();
    *count = 0;
}

// Both curves keep 0 at 0 and 1 at 1, so a move still starts and ends exactly on its keys.
// Halfway, the cubic gives 0.125 (a slow start) and the root about 0.79 (a fast one). The cubic
// wins when both flags are set.
float IEase(float t, uint32_t flags) {
    if (flags & CINE_KEY_EASE_CUBIC)
        return t * t * t;
    if (flags & CINE_KEY_EASE_ROOT)
        return std::pow(t, 0.333f);
    return t;
}

// How far the clock has come from the current key to the next, 0..1 (1 when
// both have one time).
float IKeyFraction(float time, float time1, float time2) {
    ASSERTMSG(time >= time1, "time >= event1.time");
    ASSERTMSG(time <= time2, "time <= event2.time");
    // Keeps the division below from being 0/0. Otherwise the fraction is linear: clock 3 between
    // keys at 2 and 6 gives 0.25.
    if (time2 == time1)
        return 1.0f;
    return (time - time1) / (time2 - time1);
}

float ILerp(float a, float b, float t) {
    return a + t * (b - a);
}

// Style 0 is a cut. Any other value interpolates, with bits 1-2 naming the turn (0 the shorter
// way, 2 decreasing, 4 or 6 increasing) and bits 3-4 the easing (0 linear, 0x08 cubic, 0x10 or
// 0x18 root). Style 0x0B thus turns by decreasing yaw with the cubic curve.
uint32_t IAngleKeyFlags(uint32_t style) {
    if (!style)
        return 0;
    uint32_t flags = CINE_KEY_INTERPOLATE;
    switch (style & 6) {
    case 0:
        break;
    case 2:
        flags |= CINE_KEY_TURN_DECREASING;
        break;
    default:
        flags |= CINE_KEY_TURN_INCREASING;
        break;
    }
    switch (style & 0x18) {
    case 0x00:
        break;
    case 0x08:
        flags |= CINE_KEY_EASE_CUBIC;
        break;
    default:
        flags |= CINE_KEY_EASE_ROOT;
        break;
    }
    return flags;
}

// Angle track --------------------------------------------------------------

void IPrepareAngleKey(const CCineScript* script, CineAngleKey* key) {
    // Statement 24 stands for the start camera's angle, which is filled in when the key is reached
    // or approached, not when it is queued.
    if (key->statement != 24)
        return;
    key->angle = script->m_startAngle;
    // As a 23 the key is not filled in again. This runs each frame, and a second copy would undo
    // the full turn that IPrepareAnglePair may have added to the yaw.
    key->statement = 23;
}

// Both yaws into -pi..pi, then the next one moved by a full turn so that the
// turn goes the key's way (the shorter one unless it names one).
void IPrepareAnglePair(CineAngleKey* key, CineAngleKey* next) {
    // The current key may still carry a full turn from the pair before, when it was the next key,
    // so it is wrapped again as well.
    key->angle.yaw = ICineWrapAngle(key->angle.yaw);
    next->angle.yaw = ICineWrapAngle(next->angle.yaw);
    if (!(next->flags & (CINE_KEY_TURN_DECREASING | CINE_KEY_TURN_INCREASING))) {
        // From 3.0 to -3.0 the delta is -6.0, more than a half turn, so the turn is increasing:
        // the next yaw becomes about 3.28 and the camera turns 0.28 instead of 6. From -2.0 to 2.0
        // the delta is 4.0, so the turn is decreasing and the next yaw becomes about -4.28.
        const float delta = next->angle.yaw - key->angle.yaw;
        next->flags |= (delta > PI || (delta < 0.0f && delta >= -PI)) ? CINE_KEY_TURN_DECREASING
                                                                      : CINE_KEY_TURN_INCREASING;
    }
    if ((next->flags & CINE_KEY_TURN_DECREASING) && next->angle.yaw > key->angle.yaw)
        next->angle.yaw -= TWO_PI;
    else if ((next->flags & CINE_KEY_TURN_INCREASING) && next->angle.yaw < key->angle.yaw)
        next->angle.yaw += TWO_PI;
    key->flags |= CINE_KEY_PREPARED;
    // IUpdateAngle tests this flag on the next key, so a pair is set up once and its yaws then
    // stay fixed for the whole move.
    next->flags |= CINE_KEY_PREPARED;
}

// Drops the keys the clock has passed, then either holds the current key or blends it with the
// next. The current key must exist and be due, which ICineScriptUpdateKeys checks before the call.
void IUpdateAngle(CCineScript* script) {
    CineAngleKey* key = script->m_eventAngle;
    ASSERTMSG(key, "m_eventAngle");
    ASSERTMSG(script->m_time >= key->time, "m_time >= m_eventAngle->time");
    // One long frame may pass several keys. The next key is fetched before the current one is
    // deleted, and the loop ends with a next key that is later than the clock, as IKeyFraction
    // requires.
    for (CineAngleKey* next; (next = script->m_angleKeys.Next(key)) && next->time <= script->m_time;) {
        delete key;
        --script->m_angleKeyCount;
        key = script->m_eventAngle = next;
        IPrepareAngleKey(script, key);
        script->m_cameraAngle = key->angle;
    }
    // The loop prepares only keys it steps onto; the first key of a track becomes current without
    // passing through it.
    IPrepareAngleKey(script, key);
    CineAngleKey* const next = script->m_angleKeys.Next(key);
    // The style belongs to the key being approached: without the interpolate flag on it, the
    // camera holds the current angle and cuts when that key's time comes.
    if (!next || !(next->flags & CINE_KEY_INTERPOLATE)) {
        script->m_cameraAngle = key->angle;
        return;
    }
    // Has to come before the pairing, which reads the next key's yaw.
    IPrepareAngleKey(script, next);
    if (!(next->flags & CINE_KEY_PREPARED))
        IPrepareAnglePair(key, next);
    const float t = IEase(IKeyFraction(script->m_time, key->time, next->time), next->flags);
    script->m_cameraAngle.distance = ILerp(key->angle.distance, next->angle.distance, t);
    script->m_cameraAngle.yaw = ILerp(key->angle.yaw, next->angle.yaw, t);
    script->m_cameraAngle.pitch = ILerp(key->angle.pitch, next->angle.pitch, t);
    // Not a quantity to blend: the next key's value counts from the start of the move.
    script->m_cameraAngle.keyValue = next->angle.keyValue;
}

// Field-of-view track ------------------------------------------------------

void IPrepareFovKey(const CCineScript* script, CineFovKey* key) {
    // Statement 26 stands for the start field of view. INewFovKey leaves 0 in such a key, so it
    // has to pass through here before its value is read.
    if (key->statement != 26)
        return;
    key->fov = script->m_startFov;
    key->statement = 25;
}

// Works like IUpdateAngle, with the same preconditions, but needs no pairing because a field of
// view has no direction of turn.
void IUpdateFov(CCineScript* script) {
    CineFovKey* key = script->m_eventFov;
    ASSERTMSG(key, "m_eventFov");
    ASSERTMSG(script->m_time >= key->time, "m_time >= m_eventFov->time");
    for (CineFovKey* next; (next = script->m_fovKeys.Next(key)) && next->time <= script->m_time;) {
        delete key;
        --script->m_fovKeyCount;
        key = script->m_eventFov = next;
        IPrepareFovKey(script, key);
        script->m_cameraFov = key->fov;
    }
    IPrepareFovKey(script, key);
    CineFovKey* const next = script->m_fovKeys.Next(key);
    if (next && (next->flags & CINE_KEY_INTERPOLATE)) {
        IPrepareFovKey(script, next);
        // With linear easing, a move from 1.0 at clock 2 to 2.0 at clock 6 gives 1.25 at clock 3.
        const float t = IEase(IKeyFraction(script->m_time, key->time, next->time), next->flags);
        script->m_cameraFov = ILerp(key->fov, next->fov, t);
    } else {
        script->m_cameraFov = key->fov;
    }
    // Never a field of view of 0 or a half turn and more.
    if (script->m_cameraFov < FOV_MIN || script->m_cameraFov > FOV_TRACK_MAX)
        script->m_cameraFov = CINE_START_FOV;
    ASSERTMSG(script->m_cameraFov, "m_cameraFov");
    ASSERTMSG(script->m_cameraFov != (float)HUGE_VAL, "m_cameraFov != (float)HUGE_VAL");
}

// Look-at track ------------------------------------------------------------

const CineCharacter* IBoundCharacter(const CCineScript* script, uint32_t token, const char16_t format[]) {
    const CineCharacter* const character = ICineScriptFindCharacter(script, token);
    if (!character)
        LogPrint(2, format, token);
    return character;
}

// Turns a key's token into a point. This happens when the key is reached or approached, so
// characters bound or moved since it was queued are taken as they are now.
void IResolveLookAt(const CCineScript* script, CineLookAtKey* key) {
    // The fallback: a token that does not resolve leaves the look-at where it is instead of
    // sending the camera to the origin.
    key->point = script->m_lookAt;
    switch (key->statement) {
    case 29:
    case 33: {
        const CineCharacter* const character =
            IBoundCharacter(script, key->token, u"Character token %d unavailable for resolution");
        Coord3f point;
        if (character && AgentIsValid(character->agent) && AvGetPosition(&point, character->agent)) {
            // Aims 0.75 of the model value below the agent's z coordinate: z 0 and a model value
            // of 80 give -60.
            point.z -= 0.75f * AvGetModelValue(character->agent);
            key->point = point;
        }
        break;
    }
    case 30:
    case 31: {
        const CinePosition* const position = ICineScriptFindPosition(script, key->token);
        if (!position) {
            LogPrint(2, u"Position token %d unavailable for resolution", key->token);
            break;
        }
        key->point = position->point;
        // Statement 30 takes the stored position as it is; 31 goes on to lower z by the model
        // value of the character that its third value names.
        if (key->statement == 30)
            break;
        const CineCharacter* const character =
            IBoundCharacter(script, key->valueC, u"Relative token %d unavailable for resolution");
        if (character)
            key->point.z -= AvGetModelValue(character->agent);
        break;
    }
    case 32:
        key->point = script->m_startLookAt;
        break;
    default:
        FATAL("No valid case for switch variable 'key->statement'");
    }
    // Set even when the token was not found, so a fixed position is looked up, and its absence
    // logged, once and not every frame.
    key->flags |= CINE_KEY_PREPARED;
}

// Compares against the whole mask because both flags are needed: a character key without the
// follow flag keeps its resolved point once it is current.
bool IFollows(const CineLookAtKey* key) {
    return (key->flags & (CINE_KEY_CHARACTER | CINE_KEY_FOLLOW)) == (CINE_KEY_CHARACTER | CINE_KEY_FOLLOW);
}

void IUpdateLookAt(CCineScript* script) {
    CineLookAtKey* key = script->m_eventLookAt;
    ASSERTMSG(key, "m_eventLookAt");
    ASSERTMSG(script->m_time >= key->time, "m_time >= m_eventLookAt->time");
    for (CineLookAtKey* next; (next = script->m_lookAtKeys.Next(key)) && next->time <= script->m_time;) {
        delete key;
        --script->m_lookAtKeyCount;
        key = script->m_eventLookAt = next;
        if (!(key->flags & CINE_KEY_PREPARED))
            IResolveLookAt(script, key);
        // Updated inside the loop because IResolveLookAt falls back to m_lookAt: if the next
        // passed key does not resolve, it inherits this key's point.
        script->m_lookAt = key->point;
    }
    // A following key is resolved again each frame, which is what makes the look-at track a
    // walking character.
    if (!(key->flags & CINE_KEY_PREPARED) || IFollows(key))
        IResolveLookAt(script, key);
    CineLookAtKey* const next = script->m_lookAtKeys.Next(key);
    const bool moving = next && (next->flags & CINE_KEY_INTERPOLATE);
    if (moving)
        script->m_flags |= CINE_SCRIPT_FLAG_LOOKAT_MOVING;
    else
        script->m_flags &= ~CINE_SCRIPT_FLAG_LOOKAT_MOVING;
    // A following key does not blend toward its successor. It stays on its character until the
    // next key's time and then hands over at once.
    if (!moving || (key->flags & CINE_KEY_FOLLOW)) {
        script->m_lookAt = key->point;
        return;
    }
    // A character target is looked up each frame, so the move ends where the character stands
    // then, not where it stood when the move began.
    if (!(next->flags & CINE_KEY_PREPARED) || (next->flags & CINE_KEY_CHARACTER))
        IResolveLookAt(script, next);
    const float t = IEase(IKeyFraction(script->m_time, key->time, next->time), next->flags);
    script->m_lookAt.x = ILerp(key->point.x, next->point.x, t);
    script->m_lookAt.y = ILerp(key->point.y, next->point.y, t);
    script->m_lookAt.z = ILerp(key->point.z, next->point.z, t);
}

// Keys of events -----------------------------------------------------------

// Each list holds a bounded number of keys; a script that asks for more
// loses the later ones.
void ILinkAngleKey(CCineScript* script, CineAngleKey* key) {
    // Takes ownership: at the limit the key is deleted here, so a caller must finish filling it in
    // before the call and not touch it afterwards.
    if (script->m_angleKeyCount >= CINE_QUEUED_MAX) {
        delete key;
        return;
    }
    ILinkInOrder<CineAngleKey>(&script->m_angleKeys, key);
    ++script->m_angleKeyCount;
}

// Same ownership as ILinkAngleKey. Each track has its own count, so a full angle list does not
// shut out field-of-view keys.
void ILinkFovKey(CCineScript* script, CineFovKey* key) {
    if (script->m_fovKeyCount >= CINE_QUEUED_MAX) {
        delete key;
        return;
    }
    ILinkInOrder<CineFovKey>(&script->m_fovKeys, key);
    ++script->m_fovKeyCount;
}

void ILinkLookAtKey(CCineScript* script, CineLookAtKey* key) {
    if (script->m_lookAtKeyCount >= CINE_QUEUED_MAX) {
        delete key;
        return;
    }
    ILinkInOrder<CineLookAtKey>(&script->m_lookAtKeys, key);
    ++script->m_lookAtKeyCount;
}

CineAngleKey* INewAngleKey(float time, const CineEvent& event) {
    CineAngleKey* const key = new CineAngleKey{};
    key->time = time;
    key->statement = event.statement;
    // The fourth value serves twice: as the style that sets the flags and, for statement 23,
    // unchanged as the angle's keyValue.
    key->flags = IAngleKeyFlags(event.value[3].u);
    if (event.statement == 23)
        key->angle = {event.value[0].f, event.value[1].f, event.value[2].f, event.value[3].u};
    return key;
}

CineFovKey* INewFovKey(float time, const CineEvent& event) {
    CineFovKey* const key = new CineFovKey{};
    key->time = time;
    key->statement = event.statement;
    key->flags = CineKeyEaseFlags(event.value[1].u);
    // The 0 for statement 26 is a placeholder that IPrepareFovKey replaces.
    key->fov = event.statement == 25 ? event.value[0].f : 0.0f;
    key->valueB = event.value[1].u;
    return key;
}

CineLookAtKey* INewLookAtKey(const CCineScript* script, float time, const CineEvent& event) {
    CineLookAtKey* const key = new CineLookAtKey{};
    key->time = time;
    key->statement = event.statement;
    key->token = event.value[0].u;
    key->valueB = event.value[1].u;
    key->valueC = event.value[2].u;
    key->point = script->m_lookAt;
    switch (event.statement) {
    case 29:
        key->flags = CineKeyEaseFlags(event.value[1].u) | CINE_KEY_CHARACTER;
        break;
    case 33:
        // No interpolate flag, so the look-at jumps to the character at the key's time; the second
        // value is not read as a style.
        key->flags = CINE_KEY_CHARACTER | CINE_KEY_FOLLOW;
        break;
    default:
        key->flags = CineKeyEaseFlags(event.value[1].u);
        break;
    }
    return key;
}

// A key linked before the current one (a track played after the clock
// restarted) becomes the current one: the current key is always the head.
template <class T>
void ISyncCurrent(const TList<T>& list, T** current) {
    // A null pointer stays null, since that track has no current key yet; ICineScriptTakeFirstKeys
    // sets it.
    if (*current)
        *current = list.Head();
}

} // namespace

float ICineWrapAngle(float radians) {
    if (radians >= -PI && radians <= PI)
        return radians;
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 4.0
    // becomes about -2.28 and 7.0 about 0.72. Exactly pi and -pi both pass unchanged above.
    float wrapped = std::fmod(radians, TWO_PI);
    if (wrapped > PI)
        wrapped -= TWO_PI;
    else if (wrapped < -PI)
        wrapped += TWO_PI;
    return wrapped;
}

// Takes a time on the script clock, not on the track. Statements other than 23-26 and 29-33 do not
// belong here and trip the assertion.
void ICineScriptQueueKey(CCineScript* script, float time, const CineEvent& event) {
    switch (event.statement) {
    case 23:
    case 24:
        ILinkAngleKey(script, INewAngleKey(time, event));
        break;
    case 25:
    case 26:
        ILinkFovKey(script, INewFovKey(time, event));
        break;
    default:
        ASSERT(event.statement >= 29 && event.statement <= 33);
        ILinkLookAtKey(script, INewLookAtKey(script, time, event));
        break;
    }
    ISyncCurrent<CineAngleKey>(script->m_angleKeys, &script->m_eventAngle);
    ISyncCurrent<CineFovKey>(script->m_fovKeys, &script->m_eventFov);
    ISyncCurrent<CineLookAtKey>(script->m_lookAtKeys, &script->m_eventLookAt);
}

// Pins the present camera as one key per track at the current clock, which gives the first
// scripted key something to interpolate from.
void ICineScriptAddStartKeys(CCineScript* script) {
    const float time = script->m_time;
    CineAngleKey* const angle = new CineAngleKey{};
    angle->time = time;
    angle->statement = 23;
    angle->angle = script->m_cameraAngle;
    ILinkAngleKey(script, angle);

    CineFovKey* const fov = new CineFovKey{};
    fov->time = time;
    fov->statement = 25;
    fov->fov = script->m_cameraFov;
    ILinkFovKey(script, fov);

    CineLookAtKey* const lookAt = new CineLookAtKey{};
    lookAt->time = time;
    lookAt->statement = 30;
    // The point is already known. Without this flag IResolveLookAt would search for position token
    // 0 and might replace it.
    lookAt->flags = CINE_KEY_PREPARED;
    lookAt->point = script->m_lookAt;
    ILinkLookAtKey(script, lookAt);

    ISyncCurrent<CineAngleKey>(script->m_angleKeys, &script->m_eventAngle);
    ISyncCurrent<CineFovKey>(script->m_fovKeys, &script->m_eventFov);
    ISyncCurrent<CineLookAtKey>(script->m_lookAtKeys, &script->m_eventLookAt);
}

// Only fills empty pointers, so it must run after keys are linked; a track without keys stays null
// and is skipped by the update.
void ICineScriptTakeFirstKeys(CCineScript* script) {
    if (!script->m_eventAngle)
        script->m_eventAngle = script->m_angleKeys.Head();
    if (!script->m_eventFov)
        script->m_eventFov = script->m_fovKeys.Head();
    if (!script->m_eventLookAt)
        script->m_eventLookAt = script->m_lookAtKeys.Head();
}

// A track whose first key lies ahead of the clock is left alone and keeps its last camera value.
// The time test also meets what the update functions assert.
void ICineScriptUpdateKeys(CCineScript* script) {
    if (script->m_eventAngle && script->m_eventAngle->time <= script->m_time)
        IUpdateAngle(script);
    if (script->m_eventFov && script->m_eventFov->time <= script->m_time)
        IUpdateFov(script);
    if (script->m_eventLookAt && script->m_eventLookAt->time <= script->m_time)
        IUpdateLookAt(script);
}

void ICineScriptDeleteKeys(CCineScript* script) {
    IDeleteAll<CineAngleKey>(&script->m_angleKeys, &script->m_angleKeyCount);
    IDeleteAll<CineFovKey>(&script->m_fovKeys, &script->m_fovKeyCount);
    IDeleteAll<CineLookAtKey>(&script->m_lookAtKeys, &script->m_lookAtKeyCount);
    // The keys are gone, so these would dangle; null also marks the tracks as having no current
    // key.
    script->m_eventAngle = nullptr;
    script->m_eventFov = nullptr;
    script->m_eventLookAt = nullptr;
}

void CineScriptGetCamera(const CCineScript* script, Coord3f* position, Coord3f* lookAt, float* fov,
                         uint32_t* flags) {
    ASSERT(script);
    *lookAt = script->m_lookAt;
    CineCameraAngle angle = script->m_cameraAngle;
    // Written as a negation so that a NaN distance takes this branch as well as zero and negative
    // ones.
    if (!(angle.distance > 0.0f)) {
        if (!script->m_zeroDistanceLogged) {
            script->m_zeroDistanceLogged = true;
            LogPrint(2,
                     u"Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) "
                     u"lookAtStart=(%g,%g,%g), flags=%x",
                     MapIsCreated() ? MapGetId() : 0, (double)script->m_time, (double)lookAt->x,
                     (double)lookAt->y, (double)lookAt->z, (double)angle.yaw, (double)angle.pitch,
                     (int)angle.keyValue, (double)script->m_startLookAt.x, (double)script->m_startLookAt.y,
                     (double)script->m_startLookAt.z, script->m_flags);
        }
        // A camera on its look-at has no direction: the start camera's angle
        // stands in.
        angle = script->m_startAngle;
    }
    // Yaw turns in the x-y plane and a positive pitch lowers z. Distance 100, yaw 0 and pitch
    // 0.5236 (30 degrees) put the camera 86.6 along x and 50 down in z from the look-at.
    const float d = angle.distance;
    position->x = lookAt->x + d * std::cos(angle.pitch) * std::cos(angle.yaw);
    position->y = lookAt->y + d * std::cos(angle.pitch) * std::sin(angle.yaw);
    // The height offset moves the camera but not the look-at. Statement 27 sets it and statement
    // 28 clears it.
    position->z = lookAt->z - d * std::sin(angle.pitch) - script->m_heightOffset;
    *fov = script->m_cameraFov;
    if (*fov < FOV_MIN || *fov > FOV_CAMERA_MAX)
        *fov = CINE_START_FOV;
    *flags =
        (script->m_flags & CINE_SCRIPT_FLAG_LOOKAT_MOVING) ? (uint32_t)CINE_CAMERA_FLAG_LOOKAT_MOVING : 0u;
}

bool CineCameraFromGameView(CineCameraAngle* angle, Coord3f* lookAt) {
    // Infinity marks an unanswered query: if no view fills the values in, the finite test below
    // fails.
    Coord3f position = {(float)HUGE_VAL, (float)HUGE_VAL, (float)HUGE_VAL};
    Coord3f target = position;
    float fov = (float)HUGE_VAL;
    CineGameCameraQuery query = {&position, &fov, &target};
    // The query points at locals, so the answer must be written before the broadcast returns. The
    // field of view is asked for but not passed on.
    FrameBroadcast(UI_MSG_CINE_GET_GAME_CAMERA, &query, nullptr);
    const bool finite = std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
                        std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(target.z);
    if (!finite) {
        LogPrint(2, u"Cinematic camera: the game view gave no camera; the start camera stays");
        return false;
    }
    const Coord3f vector = {position.x - target.x, position.y - target.y, position.z - target.z};
    // With no horizontal offset there is no yaw to take. This also catches a camera exactly on its
    // look-at, which would divide by zero below.
    if (!(vector.x || vector.y)) {
        LogPrint(2, u"Cinematic camera: the game camera stands straight above its look-at; the start "
                    u"camera stays");
        return false;
    }
    const float distance = std::sqrt(vector.x * vector.x + vector.y * vector.y + vector.z * vector.z);
    // Finite coordinates can still overflow when squared: 1e20 squared is beyond a float.
    if (!std::isfinite(distance)) {
        LogPrint(2, u"Cinematic camera: the game camera lies too far; the start camera stays");
        return false;
    }
    // Rounding may take the ratio a hair past 1.
    const float sine = std::fmax(-1.0f, std::fmin(1.0f, -vector.z / distance));
    // The outputs are written only from here on, after the last failure return, so a caller's old
    // camera survives a refusal.
    angle->distance = distance;
    // The inverse of CineScriptGetCamera without the height offset: a camera 50 lower in z at
    // distance 100 has sine 0.5 and pitch 0.5236, which leads back to the same place.
    angle->pitch = ICineWrapAngle(std::asin(sine));
    angle->yaw = ICineWrapAngle(std::atan2(vector.y, vector.x));
    angle->keyValue = 0;
    *lookAt = target;
    return true;
}
