// Render and sampler state of the OpenGL binding: Direct3D's states turned
// into GL's, sending GL only what changes.
//
// Winding: Direct3D names a triangle's winding as seen on the screen, y
// down. The binding keeps images top row first in GL, so GL's window y runs
// down the image too, and a triangle clockwise on the screen is
// counter-clockwise in GL's terms: GL's front faces (counter-clockwise, its
// default) are Direct3D's clockwise ones.

#include "engine/gr/dx9/dxbindglint.h"

#include <cstring>

// Fills a block of render states with Direct3D's starting values, and turns such blocks and
// sampler states into OpenGL calls. Apply walks the states group by group; the groups translate
// values through the small IGl functions and ask Changed whether GL holds them already, so
// repeating the same states costs comparisons and no calls. State altered in GL without going
// through the cache must be followed by Invalidate. OpenMasksForClear uses the same slots, so the
// next Apply knows what it opened. Samplers are tracked apart, by a GlSamplerState that
// IGlSamplerReset brings in step with the GL object before IGlSamplerSet compares against it.
void IGlRenderStateDefaults(uint32_t states[DXRS_COUNT], bool depthBuffer) {
    // States not named below start at zero, which leaves blending, the stencil test and the depth
    // bias off.
    memset(states, 0, sizeof(uint32_t) * DXRS_COUNT);
    states[DXRS_ZENABLE] = depthBuffer ? 1 : 0;
    states[DXRS_FILLMODE] = DXFILL_SOLID;
    states[DXRS_ZWRITEENABLE] = 1;
    states[DXRS_SRCBLEND] = DXBLEND_ONE;
    states[DXRS_DESTBLEND] = DXBLEND_ZERO;
    states[DXRS_CULLMODE] = DXCULL_CCW;
    states[DXRS_ZFUNC] = DXCMP_LESSEQUAL;
    states[DXRS_ALPHAFUNC] = DXCMP_ALWAYS;
    states[DXRS_FOGSTART] = 0;         // 0.0f
    states[DXRS_FOGEND] = 0x3F800000u; // 1.0f
    states[DXRS_STENCILFAIL] = DXSTENCILOP_KEEP;
    states[DXRS_STENCILZFAIL] = DXSTENCILOP_KEEP;
    states[DXRS_STENCILPASS] = DXSTENCILOP_KEEP;
    states[DXRS_STENCILFUNC] = DXCMP_ALWAYS;
    states[DXRS_STENCILMASK] = 0xFFFFFFFFu;
    states[DXRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    states[DXRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    states[DXRS_COLORWRITEENABLE] = 0xF;
    states[DXRS_MULTISAMPLEANTIALIAS] = 1;
}

namespace {

// The Direct3D factor is the index, so the rows must stay in its numbering: 5 picks GL_SRC_ALPHA,
// 9 picks GL_DST_COLOR. With twelve rows, 12 and above fall back to GL_ONE.
uint32_t IGlBlend(uint32_t blend) {
    static const uint32_t FACTORS[] = {
        GL_ONE, // not a blend: as one
        GL_ZERO,
        GL_ONE,
        GL_SRC_COLOR,
        GL_ONE_MINUS_SRC_COLOR,
        GL_SRC_ALPHA,
        GL_ONE_MINUS_SRC_ALPHA,
        GL_DST_ALPHA,
        GL_ONE_MINUS_DST_ALPHA,
        GL_DST_COLOR,
        GL_ONE_MINUS_DST_COLOR,
        GL_SRC_ALPHA_SATURATE,
    };
    return blend < sizeof(FACTORS) / sizeof(FACTORS[0]) ? FACTORS[blend] : GL_ONE;
}

// Direct3D's comparisons run in GL's order from "never".
uint32_t IGlCompare(uint32_t compare) {
    // Numbers outside the range, zero among them, count as "always", which keeps the sum below
    // within GL's eight comparisons.
    const uint32_t known =
        compare >= DXCMP_NEVER && compare <= DXCMP_ALWAYS ? compare : (uint32_t)DXCMP_ALWAYS;
    // Less-or-equal stands three after never, so it becomes 0x0200 + 3 = 0x0203, which is
    // GL_LEQUAL.
    return (uint32_t)GL_NEVER + known - (uint32_t)DXCMP_NEVER;
}

// The names cross over: GL's plain INCR and DECR clamp, as Direct3D's SAT forms do, while
// Direct3D's plain forms wrap around. An unknown operation keeps the stencil value.
uint32_t IGlStencilOp(uint32_t op) {
    switch (op) {
    case DXSTENCILOP_ZERO:
        return GL_ZERO;
    case DXSTENCILOP_REPLACE:
        return GL_REPLACE;
    case DXSTENCILOP_INCRSAT:
        return GL_INCR;
    case DXSTENCILOP_DECRSAT:
        return GL_DECR;
    case DXSTENCILOP_INVERT:
        return GL_INVERT;
    case DXSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case DXSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

} // namespace

// The old values stay in the slots but are no longer believed, so the next setting of each slot is
// sent even if it looks the same. Needed whenever GL's real state may differ from the record, as
// with another context.
void CGlStateCache::Invalidate() {
    for (Slot& slot : m_slots)
        slot.known = false;
}

// True means the caller must now make the GL call: the values are recorded here, before it, and a
// caller that skipped it would leave the record wrong. The four values are compared together, so a
// slot must be given the same kind of values in the same places each time.
bool CGlStateCache::Changed(uint32_t slot, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Slot& held = m_slots[slot];
    const uint32_t values[4] = {a, b, c, d};
    if (held.known && !memcmp(held.values, values, sizeof(values)))
        return false;
    held.known = true;
    memcpy(held.values, values, sizeof(values));
    ++m_calls;
    return true;
}

// A slot not yet known sends its Disable too, since GL's own setting is not assumed.
void CGlStateCache::SetEnabled(uint32_t slot, uint32_t cap, bool on) {
    if (Changed(slot, on ? 1 : 0))
        on ? g_gl.Enable(cap) : g_gl.Disable(cap);
}

// The scissor test is switched off at the end because OpenMasksForClear leaves it on, and a draw
// after a clear would otherwise be cut to the clear's rectangle.
void CGlStateCache::Apply(const uint32_t states[DXRS_COUNT], float depthSteps) {
    ApplyBlend(states);
    ApplyRaster(states);
    ApplyDepth(states, depthSteps);
    ApplyStencil(states);
    SetColorMask(states[DXRS_COLORWRITEENABLE]);
    SetScissorTest(false);
}

void CGlStateCache::ApplyBlend(const uint32_t states[]) {
    const bool on = states[DXRS_ALPHABLENDENABLE] != 0;
    SetEnabled(SLOT_BLEND, GL_BLEND, on);
    // The factors of a disabled blend wait until it is enabled.
    if (!on)
        return;
    const uint32_t src = IGlBlend(states[DXRS_SRCBLEND]);
    const uint32_t dst = IGlBlend(states[DXRS_DESTBLEND]);
    if (Changed(SLOT_BLEND_FUNC, src, dst))
        g_gl.BlendFunc(src, dst);
}

void CGlStateCache::ApplyRaster(const uint32_t states[]) {
    const uint32_t cull = states[DXRS_CULLMODE];
    // Other cull modes turn culling off and leave the face slot alone; the face is compared again
    // once culling returns.
    const bool culling = cull == DXCULL_CW || cull == DXCULL_CCW;
    SetEnabled(SLOT_CULL, GL_CULL_FACE, culling);
    if (culling) {
        // Clockwise on the screen is GL's front (see the top of the file).
        const uint32_t face = cull == DXCULL_CW ? GL_FRONT : GL_BACK;
        if (Changed(SLOT_CULL_FACE, face))
            g_gl.CullFace(face);
    }
    // Multisampled targets resolve their samples only while it is on; a
    // target of one sample ignores it.
    SetEnabled(SLOT_MULTISAMPLE, GL_MULTISAMPLE, states[DXRS_MULTISAMPLEANTIALIAS] != 0);
    const uint32_t fill = states[DXRS_FILLMODE];
    const uint32_t mode = fill == DXFILL_POINT ? GL_POINT : fill == DXFILL_WIREFRAME ? GL_LINE : GL_FILL;
    if (Changed(SLOT_POLYGON_MODE, mode))
        g_gl.PolygonMode(GL_FRONT_AND_BACK, mode);
}

void CGlStateCache::ApplyDepth(const uint32_t states[], float depthSteps) {
    // GL writes no depth without the test, as Direct3D without ZENABLE.
    const bool on = states[DXRS_ZENABLE] != 0;
    SetEnabled(SLOT_DEPTH_TEST, GL_DEPTH_TEST, on);
    if (!on)
        return;
    // Reduced to 0 or 1 first, so that two different nonzero values do not pass for a change.
    const uint32_t write = states[DXRS_ZWRITEENABLE] ? 1 : 0;
    if (Changed(SLOT_DEPTH_MASK, write))
        g_gl.DepthMask((unsigned char)write);
    const uint32_t func = IGlCompare(states[DXRS_ZFUNC]);
    if (Changed(SLOT_DEPTH_FUNC, func))
        g_gl.DepthFunc(func);
    // Direct3D adds its bias to the depth in the depth range's units; GL's
    // offset counts steps of the bound depth buffer.
    const uint32_t bias = states[DXRS_DEPTHBIAS];
    // The bias is tested as raw bits; the bits of 0.0f are zero, so an unset bias turns the offset
    // off.
    SetEnabled(SLOT_POLYGON_OFFSET, GL_POLYGON_OFFSET_FILL, bias != 0);
    float value;
    // The state carries a float's bits in an integer; copying the bytes reads it without
    // converting the number.
    memcpy(&value, &bias, sizeof(value));
    // With 16777215 steps, a bias of 0.0001 becomes about 1678 units.
    const float units = value * depthSteps;
    uint32_t unitBits;
    memcpy(&unitBits, &units, sizeof(unitBits));
    // The slot holds the scaled units and not the bias, so the same bias over a depth buffer with
    // another step count is sent again.
    if (bias != 0 && Changed(SLOT_POLYGON_OFFSET_UNITS, unitBits))
        g_gl.PolygonOffset(0.0f, units);
}

void CGlStateCache::ApplyStencil(const uint32_t states[]) {
    const bool on = states[DXRS_STENCILENABLE] != 0;
    SetEnabled(SLOT_STENCIL_TEST, GL_STENCIL_TEST, on);
    if (!on)
        return;
    const uint32_t func = IGlCompare(states[DXRS_STENCILFUNC]);
    // GL takes the function, reference and mask in one call, so the three share a slot: a new
    // reference alone resends them together.
    if (Changed(SLOT_STENCIL_FUNC, func, states[DXRS_STENCILREF], states[DXRS_STENCILMASK]))
        g_gl.StencilFunc(func, (int)states[DXRS_STENCILREF], states[DXRS_STENCILMASK]);
    const uint32_t fail = IGlStencilOp(states[DXRS_STENCILFAIL]);
    const uint32_t zfail = IGlStencilOp(states[DXRS_STENCILZFAIL]);
    const uint32_t pass = IGlStencilOp(states[DXRS_STENCILPASS]);
    if (Changed(SLOT_STENCIL_OP, fail, zfail, pass))
        g_gl.StencilOp(fail, zfail, pass);
    // This slot is shared with OpenMasksForClear, which may have opened the mask since the last
    // draw.
    if (Changed(SLOT_STENCIL_MASK, states[DXRS_STENCILWRITEMASK]))
        g_gl.StencilMask(states[DXRS_STENCILWRITEMASK]);
}

// Bits 0 to 3 stand for red, green, blue and alpha: 0x7 writes colour and keeps the target's
// alpha. Higher bits are dropped before the comparison, so they cause no call.
void CGlStateCache::SetColorMask(uint32_t mask) {
    if (Changed(SLOT_COLOR_MASK, mask & 0xF))
        g_gl.ColorMask(mask & 1 ? 1 : 0, mask & 2 ? 1 : 0, mask & 4 ? 1 : 0, mask & 8 ? 1 : 0);
}

void CGlStateCache::SetScissorTest(bool on) {
    SetEnabled(SLOT_SCISSOR, GL_SCISSOR_TEST, on);
}

// A GL clear obeys the write masks and the scissor rectangle, so a mask left closed by the last
// draw would keep the clear from its buffer. The rectangle itself is not set here and must come
// from the caller.
void CGlStateCache::OpenMasksForClear() {
    SetColorMask(0xF);
    if (Changed(SLOT_DEPTH_MASK, 1))
        g_gl.DepthMask(1);
    if (Changed(SLOT_STENCIL_MASK, 0xFFFFFFFFu))
        g_gl.StencilMask(0xFFFFFFFFu);
    SetScissorTest(true);
}

// ---------------------------------------------------------------------------
// Samplers

namespace {

// GL folds Direct3D's minifying and mip filters into one setting. Anisotropic ranks above linear
// and so counts as linear here: linear with point mips gives GL_LINEAR_MIPMAP_NEAREST, and without
// mips plain GL_LINEAR.
int IGlMinFilter(const GlSamplerState& state) {
    const bool linear = state.minFilter >= DXTEXF_LINEAR;
    switch (state.mipFilter) {
    case DXTEXF_NONE:
        return linear ? GL_LINEAR : GL_NEAREST;
    case DXTEXF_POINT:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    default:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

// Modes other than mirror and clamp become plain repeat.
int IGlAddress(uint32_t mode) {
    return mode == DXTADDRESS_MIRROR  ? GL_MIRRORED_REPEAT
           : mode == DXTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE
                                      : GL_REPEAT;
}

// Anisotropy works only with the anisotropic minifying filter; without the
// extension that filter is plain linear.
void ISendAnisotropy(uint32_t sampler, float maxAnisotropy, const GlSamplerState& state) {
    if (maxAnisotropy <= 0.0f)
        return;
    // The degree is held between 1 and the context's maximum: 16 asked of a maximum of 8 sends 8,
    // and a stored 0 sends 1.
    float degree = state.minFilter == DXTEXF_ANISOTROPIC ? (float)state.maxAnisotropy : 1.0f;
    degree = degree < 1.0f ? 1.0f : degree > maxAnisotropy ? maxAnisotropy : degree;
    g_gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, degree);
}

float IFloatFromBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

// Compares and stores Direct3D's own values, translating only what goes to GL. The record must
// belong to this sampler object, or needed calls are skipped. False means the state is not one
// handled here, and nothing was changed.
bool IGlSamplerSet(uint32_t sampler, float maxAnisotropy, GlSamplerState* stored, uint32_t state,
                   uint32_t value) {
    static const uint32_t WRAPS[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    switch (state) {
    case DXSAMP_ADDRESSU:
    case DXSAMP_ADDRESSV:
    case DXSAMP_ADDRESSW: {
        // The three address states are consecutive, so the distance from the first indexes both
        // the record and the GL names.
        uint32_t& held = stored->address[state - DXSAMP_ADDRESSU];
        if (held != value)
            g_gl.SamplerParameteri(sampler, WRAPS[state - DXSAMP_ADDRESSU], IGlAddress(value));
        held = value;
        return true;
    }
    case DXSAMP_MAGFILTER:
        if (stored->magFilter != value)
            g_gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                                   value >= DXTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        stored->magFilter = value;
        return true;
    case DXSAMP_MINFILTER:
    case DXSAMP_MIPFILTER: {
        uint32_t& held = state == DXSAMP_MINFILTER ? stored->minFilter : stored->mipFilter;
        if (held == value)
            return true;
        // Stored before the call, because IGlMinFilter reads both filters from the record to build
        // the one GL value.
        held = value;
        g_gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, IGlMinFilter(*stored));
        // Going to or from the anisotropic filter changes the degree in force, so it is sent
        // along.
        if (state == DXSAMP_MINFILTER)
            ISendAnisotropy(sampler, maxAnisotropy, *stored);
        return true;
    }
    case DXSAMP_MAXMIPLEVEL:
        // Applied as the texture's base level when it is bound.
        stored->maxMipLevel = value;
        return true;
    case DXSAMP_MIPMAPLODBIAS:
        if (stored->lodBias != value)
            g_gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, IFloatFromBits(value));
        stored->lodBias = value;
        return true;
    case DXSAMP_MAXANISOTROPY:
        if (stored->maxAnisotropy == value)
            return true;
        stored->maxAnisotropy = value;
        // Under another filter the degree is only remembered; choosing the anisotropic filter
        // later sends it.
        if (stored->minFilter == DXTEXF_ANISOTROPIC)
            ISendAnisotropy(sampler, maxAnisotropy, *stored);
        return true;
    default:
        return false;
    }
}

// Sends everything without comparing, because a new GL sampler starts with other filters than
// these. The values must be what a default GlSamplerState means in GL: IGlSamplerSet skips a value
// equal to the record, so a mismatch would stay.
void IGlSamplerReset(uint32_t sampler, float maxAnisotropy, GlSamplerState* stored) {
    *stored = GlSamplerState{};
    g_gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g_gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    g_gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
    g_gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_REPEAT);
    g_gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, 0.0f);
    ISendAnisotropy(sampler, maxAnisotropy, *stored);
}
