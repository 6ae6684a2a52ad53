// A fake binding and graphics-layer callbacks for the driver's tests.
#pragma once

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxint.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmath.h"
#include "engine/gr/grtexop.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// Stands in for a Direct3D 9 runtime and for the graphics layer, so the driver can be tested
// without a GPU. Calls enter through Exec as command records; the driver then calls the binding,
// which creates the device, which creates buffers, textures, shaders and surfaces. Those that need
// it share one FakeState, where tests plant failures beforehand and read recorded calls and live
// counts afterwards. The layer's side is plain functions that read global pointers, so a test must
// set the matching global before the driver runs a callback. The DxDriver fixture installs the
// binding and the basic layer and removes both again.
class CFakeSurface final : public IDxSurface {
public:
    // Each texel gets 4 bytes whatever the format says, so a 16 x 16 surface holds 1024 bytes. The
    // 0x5A fill makes bytes that nobody wrote recognisable.
    explicit CFakeSurface(const DxSurfaceDesc& desc)
        : m_desc(desc), m_bits(desc.width * desc.height * 4, 0x5A) {}
    // There is no reference count: the first Release destroys the object, so each surface handed
    // out must be released exactly once.
    void Release() override { delete this; }
    void GetDesc(DxSurfaceDesc* desc) override { *desc = m_desc; }
    // The rectangle and flags are ignored, so the pointer is the surface's first texel even when a
    // part is asked for.
    DxResult LockRect(DxLockedRect* locked, const DxRect*, uint32_t) override {
        locked->bits = m_bits.data();
        locked->pitch = (int32_t)m_desc.width * 4;
        return DX_OK;
    }
    void UnlockRect() override {}

private:
    DxSurfaceDesc m_desc;
    std::vector<uint8_t> m_bits;
};

// Holds the arguments of one Lock as the driver passed them. A size of 0 stays 0 here, although
// Lock then maps the rest of the buffer.
struct FakeLock {
    uint32_t offset, bytes, flags;
};

// Vertex and index buffers in system memory that record their locks.
template <class Interface>
class CFakeBuffer final : public Interface {
public:
    // The bodies that touch the state stand further down, because FakeState is still incomplete
    // here.
    CFakeBuffer(struct FakeState* state, const DxBufferDesc& desc);
    void Release() override;
    // Returns the description the buffer was created with, including the pool and usage the driver
    // asked for.
    void GetDesc(DxBufferDesc* desc) override { *desc = m_desc; }
    DxResult Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) override;
    DxResult Unlock() override { return DX_OK; }

private:
    struct FakeState* m_state;
    DxBufferDesc m_desc;
    std::vector<uint8_t> m_bits;
};

// One state call the driver made on the fake device.
enum : uint32_t {
    FAKE_STATE_RENDER,
    FAKE_STATE_SAMPLER,
    FAKE_STATE_STAGE,
};
// The three kinds share one record type so that a single list keeps their relative order. The
// defaulted comparison lets a test match calls against the values built by Rs, Samp and Tss.
struct FakeStateCall {
    uint32_t kind;  // FAKE_STATE_...
    uint32_t index; // the sampler or stage; 0 for render states
    uint32_t state;
    uint32_t value;
    bool operator==(const FakeStateCall&) const = default;
};
// Index is 0 here because SetRenderState on the fake device records 0 as well; any other value
// would make the comparison fail.
inline FakeStateCall Rs(uint32_t state, uint32_t value) {
    return {FAKE_STATE_RENDER, 0, state, value};
}
inline FakeStateCall Samp(uint32_t sampler, uint32_t state, uint32_t value) {
    return {FAKE_STATE_SAMPLER, sampler, state, value};
}
inline FakeStateCall Tss(uint32_t stage, uint32_t state, uint32_t value) {
    return {FAKE_STATE_STAGE, stage, state, value};
}

// One draw call: indexed (base vertex, vertex count, first index and
// triangles) or not (first vertex and triangles).
struct FakeDraw {
    bool indexed;
    // This and vertexCount are 0 for a draw without indices, so an expected value must have zeros
    // there to compare equal.
    int32_t baseVertex;
    uint32_t vertexCount;
    uint32_t first;
    uint32_t triangles;
    bool operator==(const FakeDraw&) const = default;
};

// One SetVertexShaderConstantF call: its first register's values, and all
// of them.
struct FakeConstantCall {
    // The count is in registers of four floats, so a call with count 3 leaves 12 floats in the
    // full list.
    uint32_t start, count;
    // Stays all zero when the call had a count of 0.
    std::array<float, 4> values;
    std::vector<float> all;
};

// The binding, device, buffers, textures, shaders and declarations keep a plain pointer to this
// and write to it, some of them while being destroyed. It must therefore outlive every one of
// them. Counts of failures to come are used up one per attempt, while flags and results hold until
// the test changes them.
struct FakeState {
    // Buffers: creations that fail (with bufferFailure) before one succeeds,
    // the pools asked for, the live count and every lock.
    int bufferFailures = 0;
    // The answer given while bufferFailures is above zero; a test can change it to see how the
    // driver treats a different error.
    DxResult bufferFailure = DXERR_OUT_OF_VIDEO_MEMORY;
    // Not counted down: each Lock fails with this value until the test sets it back to DX_OK.
    DxResult lockFailure = DX_OK;
    // Failed attempts are listed too, so a retry in another pool shows up as two entries.
    std::vector<uint32_t> bufferPools;
    int liveBuffers = 0;
    std::vector<FakeLock> locks;
    uint32_t evictions = 0;
    // The adapter the binding names: a chip and a driver of today.
    uint32_t vendorId = 0x10DE;
    uint32_t deviceId = 0x0042;
    uint64_t driverVersion = IDxDriverVersion(31, 0, 15, 0);
    // Vertex formats: declarations fail when asked; the element lists made,
    // the live count, the last FVF and declaration set.
    bool failDeclarations = false;
    // The lists leave out the end marker, so their size is the number of real elements.
    std::vector<std::vector<DxVertexElement>> declarations;
    int liveDeclarations = 0;
    // At most one of this and the declaration is set, since setting either one on the device
    // clears the other.
    uint32_t fvf = 0;
    IDxVertexDeclaration* declaration = nullptr;
    int resetFailures = 0;             // resets that fail before one succeeds
    bool failFullscreenCreate = false; // full-screen present parameters fail
    // Compared for equality with the requested rate. With the default 0, a full-screen request
    // that leaves its refresh rate at 0 is refused.
    uint32_t failRefreshRate = 0;      // full-screen with this refresh rate fails
    bool failSurfaces = false;
    // The clock the binding reports. It moves when a test writes it; sleeping is recorded but does
    // not advance it.
    uint64_t time = 0;
    std::vector<uint32_t> sleeps;
    // Parameters of each Reset in order, refused ones included.
    std::vector<DxPresentParams> resets;
    uint32_t quits = 0;
    uint32_t clears = 0;
    DxViewport viewport = {};
    // Textures: the formats CheckDeviceFormat takes (bit per DXFMT_ value),
    // as textures and as render targets; creations that fail first.
    uint64_t textureFormats = ~0ull;
    uint64_t targetFormats = ~0ull;
    // Used up by 2D and cube textures alike, whichever are created first.
    int textureFailures = 0;
    int liveTextures = 0;
    std::vector<std::pair<uint32_t, bool>> setTextures; // {sampler, a texture}
    // Depth buffers: creations that fail first, those made and those set
    // (their widths, 0 for none).
    int depthFailures = 0;
    // Successful creations only, as {width, height}; an attempt that failed leaves no entry.
    std::vector<std::pair<uint32_t, uint32_t>> depthMade;
    std::vector<uint32_t> depthSet;
    // Render, sampler and stage states, in the order sent.
    std::vector<FakeStateCall> stateCalls;
    // Pixel shaders set, null included.
    std::vector<IDxPixelShader*> pixelShaders;
    // Pixel shader constants as sent: the first register and the values.
    std::vector<std::pair<uint32_t, std::vector<float>>> psConstantCalls;
    // Draws in order, and what the next draws answer (DX_OK, or a failure).
    std::vector<FakeDraw> draws;
    // A draw is recorded before this is returned, so failed draws also appear in the list.
    DxResult drawResult = DX_OK;
    // The last vertex buffer bound, kept as a plain pointer without ownership. Releasing the
    // buffer does not clear it, so compare it but do not follow it afterwards.
    IDxVertexBuffer* stream = nullptr;
    IDxIndexBuffer* indexBuffer = nullptr;
    // Shader creation: every stream offered, in order, whether taken or not;
    // a test's rule refuses some (none: all are taken, as the tokens stand);
    // the shaders made and still alive.
    std::vector<std::vector<uint32_t>> vertexShaderOffers;
    std::vector<std::vector<uint32_t>> pixelShaderOffers;
    // Gets the full token list and returns true to refuse the shader. An empty function refuses
    // nothing.
    std::function<bool(const std::vector<uint32_t>& tokens)> refuseVertexShader;
    std::function<bool(const std::vector<uint32_t>& tokens)> refusePixelShader;
    // Counts successful creations and does not fall on release, unlike liveShaders. Comparing the
    // two shows whether shaders were freed.
    uint32_t vertexShadersMade = 0;
    uint32_t pixelShadersMade = 0;
    int liveShaders = 0;
    // Vertex shaders set (null included), the FVFs set and the vertex-shader
    // constants sent.
    std::vector<IDxVertexShader*> vertexShaders;
    std::vector<uint32_t> fvfCalls;
    std::vector<FakeConstantCall> vsConstantCalls;
};

// A shader of the fake device: the tokens it was made from.
template <class Interface>
class CFakeShader final : public Interface {
public:
    // The constructor and Release move liveShaders up and down together, so a count of 0 at the
    // end means each shader was released.
    CFakeShader(FakeState* state, std::vector<uint32_t> tokens)
        : m_state(state), m_tokens(std::move(tokens)) {
        ++m_state->liveShaders;
    }
    // The count has to fall before the delete, since m_state is a member and is gone afterwards.
    void Release() override {
        --m_state->liveShaders;
        delete this;
    }
    // The reference is into the shader itself and ends with it; copy the tokens if they are needed
    // after a release.
    const std::vector<uint32_t>& Tokens() const { return m_tokens; }

private:
    FakeState* m_state;
    std::vector<uint32_t> m_tokens;
};

// The tokens a shader of the fake device was made from.
inline const std::vector<uint32_t>& FakeShaderTokens(const IDxVertexShader* shader) {
    // The cast is unchecked, so the pointer must be a non-null shader made by CFakeDevice and not
    // yet released.
    return static_cast<const CFakeShader<IDxVertexShader>*>(shader)->Tokens();
}
inline const std::vector<uint32_t>& FakeShaderTokens(const IDxPixelShader* shader) {
    return static_cast<const CFakeShader<IDxPixelShader>*>(shader)->Tokens();
}

// A texture of the fake device: levels of 4 bytes a texel whatever the
// format, and what the driver did with it.
struct FakeTextureCore {
    FakeTextureCore(FakeState* state, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                    uint32_t format, uint32_t pool, uint32_t faces)
        : state(state), width(width), height(height), levels(levels), usage(usage), format(format),
          pool(pool) {
        // Zero levels asks for the full chain. OR keeps the highest bit of the larger side, so
        // counting shifts until nothing is left gives the number of levels: 256 x 64 gives 320,
        // which is still 1 after 8 shifts and 0 after 9, hence 9 levels.
        if (!this->levels) {
            this->levels = 1;
            while ((width | height) >> this->levels)
                ++this->levels;
        }
        // One flat list holds all faces, each with its levels in sequence. Dividing the index by
        // the level count leaves the level as the remainder, which sets the size of that entry.
        bits.resize(faces * this->levels);
        for (uint32_t i = 0; i < bits.size(); ++i)
            bits[i].resize((size_t)Width(i % this->levels) * Height(i % this->levels) * 4);
        ++state->liveTextures;
    }
    ~FakeTextureCore() { --state->liveTextures; }
    // The smaller side of a texture reaches zero before the larger one does, so it is held at 1.
    // For 8 x 2, level 2 is 2 x 1.
    uint32_t Width(uint32_t level) const { return width >> level ? width >> level : 1; }
    uint32_t Height(uint32_t level) const { return height >> level ? height >> level : 1; }
    // Textures in the default pool cannot be locked, which pushes the driver towards a staging
    // copy or another pool. The face is not checked here and must be below the number of faces
    // given to the constructor.
    DxResult Lock(uint32_t face, uint32_t level, DxLockedRect* locked) {
        if (level >= levels || pool == DXPOOL_DEFAULT)
            return DXERR_INVALID_CALL;
        locked->bits = bits[face * levels + level].data();
        locked->pitch = (int32_t)Width(level) * 4;
        // Only successful locks are counted, over all faces and levels together.
        ++locks;
        return DX_OK;
    }
    // Returns the previous value, as Direct3D does. Outside the managed pool the request changes
    // nothing; inside it the value is clamped, so 9 on a texture with 4 levels becomes 3.
    uint32_t SetLod(uint32_t value) {
        const uint32_t old = lod;
        if (pool == DXPOOL_MANAGED)
            lod = value < levels ? value : levels - 1;
        return old;
    }

    FakeState* state;
    uint32_t width, height, levels, usage, format, pool;
    uint32_t lod = 0;
    uint32_t priority = 0;
    uint32_t locks = 0;
    bool preloaded = false;
    // Rectangles in the order reported. A null rectangle is stored as the whole of level 0, so a
    // test need not tell the two forms apart.
    std::vector<DxRect> dirty;
    std::vector<std::vector<uint8_t>> bits; // face * levels + level
};

// Takes the interface from one base and the storage from the other. The inherited constructor lets
// the device pass the face count, which is 1 for this class.
class CFakeTexture final : public IDxTexture, public FakeTextureCore {
public:
    using FakeTextureCore::FakeTextureCore;
    // Deleting the object also runs the FakeTextureCore destructor, which lowers the live count,
    // so no counting is needed here.
    void Release() override { delete this; }
    uint32_t GetType() override { return DXRTYPE_TEXTURE; }
    uint32_t GetLevelCount() override { return levels; }
    uint32_t SetLOD(uint32_t value) override { return SetLod(value); }
    uint32_t GetLOD() override { return lod; }
    // Stores the new priority and hands back the old one in a single step.
    uint32_t SetPriority(uint32_t value) override { return std::exchange(priority, value); }
    void PreLoad() override { preloaded = true; }
    // The description is written even for a level out of range; only the result tells the caller
    // that it is not valid.
    DxResult GetLevelDesc(uint32_t level, DxSurfaceDesc* desc) override {
        *desc = DxSurfaceDesc{format, 0, 0, Width(level), Height(level), usage, pool};
        return level < levels ? DX_OK : DXERR_INVALID_CALL;
    }
    // The rectangle is ignored: the pointer is the start of the level, and a caller that locks a
    // part gets the top left corner.
    DxResult LockRect(uint32_t level, DxLockedRect* locked, const DxRect*, uint32_t) override {
        return Lock(0, level, locked);
    }
    DxResult UnlockRect(uint32_t) override { return DX_OK; }
    // The surface has its own memory filled with 0x5A, so bytes written through it do not reach
    // the texture's levels. The caller owns it and must release it.
    DxResult GetSurfaceLevel(uint32_t level, IDxSurface** surface) override {
        *surface = new CFakeSurface(DxSurfaceDesc{format, 0, 0, Width(level), Height(level), usage, pool});
        return DX_OK;
    }
    DxResult AddDirtyRect(const DxRect* rect) override {
        dirty.push_back(rect ? *rect : DxRect{0, 0, (int32_t)width, (int32_t)height});
        return DX_OK;
    }
};

class CFakeCubeTexture final : public IDxCubeTexture, public FakeTextureCore {
public:
    // The edge serves as both width and height, and the storage gets one chain of levels per face.
    CFakeCubeTexture(FakeState* state, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                     uint32_t pool)
        : FakeTextureCore(state, edge, edge, levels, usage, format, pool, DXCUBEMAP_FACES) {}
    void Release() override { delete this; }
    uint32_t GetType() override { return DXRTYPE_CUBETEXTURE; }
    uint32_t GetLevelCount() override { return levels; }
    uint32_t SetLOD(uint32_t value) override { return SetLod(value); }
    uint32_t GetLOD() override { return lod; }
    uint32_t SetPriority(uint32_t value) override { return std::exchange(priority, value); }
    void PreLoad() override { preloaded = true; }
    DxResult GetLevelDesc(uint32_t level, DxSurfaceDesc* desc) override {
        *desc = DxSurfaceDesc{format, 0, 0, Width(level), Height(level), usage, pool};
        return level < levels ? DX_OK : DXERR_INVALID_CALL;
    }
    DxResult LockRect(uint32_t face, uint32_t level, DxLockedRect* locked, const DxRect*, uint32_t) override {
        return Lock(face, level, locked);
    }
    DxResult UnlockRect(uint32_t, uint32_t) override { return DX_OK; }
    // The face is ignored, because the surface describes a level and all faces have the same
    // sizes.
    DxResult GetCubeMapSurface(uint32_t, uint32_t level, IDxSurface** surface) override {
        *surface = new CFakeSurface(DxSurfaceDesc{format, 0, 0, Width(level), Height(level), usage, pool});
        return DX_OK;
    }
};

// Every method either succeeds at once, records what it was given in the shared state, or fails as
// the test planned. It draws nothing and does not check that calls such as BeginScene and EndScene
// are paired.
class CFakeDevice final : public IDxDevice {
public:
    // The parameters are copied, since the back buffer's size and format are answered from them
    // later.
    CFakeDevice(FakeState* state, const DxPresentParams& params) : m_state(state), m_params(params) {}
    void Release() override { delete this; }
    DxResult TestCooperativeLevel() override { return DX_OK; }
    // The attempt is recorded first, then planned failures are used up, then the full-screen rules
    // are checked. The stored parameters change only on success, so after a failed reset the back
    // buffer still reports the old size.
    DxResult Reset(const DxPresentParams& params) override {
        m_state->resets.push_back(params);
        // With resetFailures at 2, the first two calls report a lost device and the third goes on
        // to the checks below.
        if (m_state->resetFailures > 0) {
            --m_state->resetFailures;
            return DXERR_DEVICE_LOST;
        }
        if (!params.windowed &&
            (m_state->failFullscreenCreate || params.refreshRate == m_state->failRefreshRate))
            return DXERR_INVALID_CALL;
        m_params = params;
        return DX_OK;
    }
    DxResult BeginScene() override { return DX_OK; }
    DxResult EndScene() override { return DX_OK; }
    DxResult Clear(uint32_t, uint32_t, float, uint32_t) override {
        ++m_state->clears;
        return DX_OK;
    }
    DxResult Present() override { return DX_OK; }
    DxResult SetViewport(const DxViewport& viewport) override {
        m_state->viewport = viewport;
        return DX_OK;
    }
    // Makes a new surface on each call, which the caller must release. Two calls therefore give
    // different pointers for the same back buffer.
    DxResult GetBackBuffer(IDxSurface** surface) override {
        *surface =
            new CFakeSurface(DxSurfaceDesc{m_params.format, 0, 0, m_params.width, m_params.height, 0, 0});
        return DX_OK;
    }
    // Answers with the back buffer's size and format, so the surface cannot be told from a colour
    // surface by its description.
    DxResult GetDepthStencilSurface(IDxSurface** surface) override { return GetBackBuffer(surface); }
    DxResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                         IDxSurface** surface) override {
        // Returns without writing the output pointer, whereas the depth, texture, buffer and
        // shader creators set theirs to null before failing.
        if (m_state->failSurfaces)
            return DXERR_INVALID_CALL;
        *surface = new CFakeSurface(DxSurfaceDesc{format, 0, 0, width, height, 0, 0});
        return DX_OK;
    }
    DxResult CreateRenderTarget(uint32_t w, uint32_t h, uint32_t f, IDxSurface** s) override {
        // Sharing the path means failSurfaces makes render targets fail as well as plain surfaces.
        return CreateOffscreenPlainSurface(w, h, f, s);
    }
    DxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                       IDxSurface** surface) override {
        *surface = nullptr;
        // Checked before the size is recorded, so depthMade lists just the buffers that exist.
        // With depthFailures at 1, a driver that tries twice leaves one entry.
        if (m_state->depthFailures > 0) {
            --m_state->depthFailures;
            return DXERR_OUT_OF_VIDEO_MEMORY;
        }
        m_state->depthMade.push_back({width, height});
        *surface = new CFakeSurface(DxSurfaceDesc{format, 0, 0, width, height, 0, 0});
        return DX_OK;
    }
    DxResult SetDepthStencilSurface(IDxSurface* surface) override {
        // Zeroed so that unbinding with a null surface records a width of 0.
        DxSurfaceDesc desc = {};
        if (surface)
            surface->GetDesc(&desc);
        m_state->depthSet.push_back(desc.width);
        return DX_OK;
    }
    DxResult StretchRect(IDxSurface*, IDxSurface*) override { return DX_OK; }
    DxResult GetRenderTargetData(IDxSurface*, IDxSurface*) override { return DX_OK; }
    void SetGammaRamp(const DxGammaRamp&) override {}
    // The caller gets a ramp of all zeros, whatever was set before, because SetGammaRamp keeps
    // nothing.
    void GetGammaRamp(DxGammaRamp* ramp) override { memset(ramp, 0, sizeof(*ramp)); }
    void EvictManagedResources() override { ++m_state->evictions; }
    DxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                           uint32_t pool, IDxTexture** texture) override {
        *texture = nullptr;
        // The same counter serves CreateCubeTexture. The output is already null at this point, so
        // a failed call leaves no stale pointer with the caller.
        if (m_state->textureFailures > 0) {
            --m_state->textureFailures;
            return DXERR_OUT_OF_VIDEO_MEMORY;
        }
        *texture = new CFakeTexture(m_state, width, height, levels, usage, format, pool, 1);
        return DX_OK;
    }
    DxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                               IDxCubeTexture** texture) override {
        *texture = nullptr;
        if (m_state->textureFailures > 0) {
            --m_state->textureFailures;
            return DXERR_OUT_OF_VIDEO_MEMORY;
        }
        *texture = new CFakeCubeTexture(m_state, edge, levels, usage, format, pool);
        return DX_OK;
    }
    DxResult CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                IDxVertexBuffer** buffer) override {
        // Vertex buffers carry their FVF in the description and have no format; index buffers do
        // the reverse. Both then take the same path and share the planned failures.
        return CreateBuffer(DxBufferDesc{DXFMT_UNKNOWN, usage, pool, bytes, fvf}, buffer);
    }
    DxResult CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool,
                               IDxIndexBuffer** buffer) override {
        return CreateBuffer(DxBufferDesc{format, usage, pool, bytes, 0}, buffer);
    }
    // Defined after CFakeDeclaration, whose constructor it needs.
    DxResult CreateVertexDeclaration(const DxVertexElement elements[],
                                     IDxVertexDeclaration** declaration) override;
    DxResult SetRenderTarget(uint32_t, IDxSurface*) override { return DX_OK; }
    // Records whether a texture was given and not which one, so the list stays usable after
    // textures are released.
    DxResult SetTexture(uint32_t sampler, IDxBaseTexture* texture) override {
        m_state->setTextures.push_back({sampler, texture != nullptr});
        return DX_OK;
    }
    DxResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override {
        m_state->stateCalls.push_back({FAKE_STATE_SAMPLER, sampler, state, value});
        return DX_OK;
    }
    // Clears the FVF, as the two are alternative ways to describe vertices. SetFVF does the same
    // to the declaration.
    DxResult SetVertexDeclaration(IDxVertexDeclaration* declaration) override {
        m_state->declaration = declaration;
        m_state->fvf = 0;
        return DX_OK;
    }
    DxResult SetFVF(uint32_t fvf) override {
        m_state->fvfCalls.push_back(fvf);
        m_state->fvf = fvf;
        m_state->declaration = nullptr;
        return DX_OK;
    }
    // Keeps just the buffer; the other arguments are dropped, so tests cannot see them in the
    // state.
    DxResult SetStreamSource(uint32_t, IDxVertexBuffer* buffer, uint32_t, uint32_t) override {
        m_state->stream = buffer;
        return DX_OK;
    }
    DxResult SetIndices(IDxIndexBuffer* buffer) override {
        m_state->indexBuffer = buffer;
        return DX_OK;
    }
    DxResult SetRenderState(uint32_t state, uint32_t value) override {
        m_state->stateCalls.push_back({FAKE_STATE_RENDER, 0, state, value});
        return DX_OK;
    }
    DxResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
        m_state->stateCalls.push_back({FAKE_STATE_STAGE, stage, state, value});
        return DX_OK;
    }
    DxResult CreatePixelShader(const uint32_t tokens[], uint32_t count, IDxPixelShader** shader) override {
        return CreateShader(tokens, count, m_state->pixelShaderOffers, m_state->refusePixelShader,
                            &m_state->pixelShadersMade, shader);
    }
    DxResult CreateVertexShader(const uint32_t tokens[], uint32_t count, IDxVertexShader** shader) override {
        return CreateShader(tokens, count, m_state->vertexShaderOffers, m_state->refuseVertexShader,
                            &m_state->vertexShadersMade, shader);
    }
    DxResult SetPixelShader(IDxPixelShader* shader) override {
        m_state->pixelShaders.push_back(shader);
        return DX_OK;
    }
    DxResult SetVertexShader(IDxVertexShader* shader) override {
        m_state->vertexShaders.push_back(shader);
        return DX_OK;
    }
    // Values come in groups of four floats: a count of 2 copies 8 floats from the caller, whose
    // array may then go away.
    DxResult SetPixelShaderConstantF(uint32_t reg, const float* values, uint32_t count) override {
        m_state->psConstantCalls.push_back({reg, std::vector<float>(values, values + count * 4)});
        return DX_OK;
    }
    DxResult SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count) override {
        FakeConstantCall call = {start, count, {}, std::vector<float>(values, values + count * 4)};
        // With a count of 0 there may be nothing to read, so the first register's values stay
        // zero. Otherwise 16 bytes are copied, and there are at least that many.
        if (count)
            memcpy(call.values.data(), values, sizeof(call.values));
        m_state->vsConstantCalls.push_back(call);
        return DX_OK;
    }
    // The zeros fill the base vertex and vertex count, which have no meaning without indices.
    DxResult DrawPrimitive(uint32_t, uint32_t first, uint32_t triangles) override {
        m_state->draws.push_back(FakeDraw{false, 0, 0, first, triangles});
        return m_state->drawResult;
    }
    DxResult DrawIndexedPrimitive(uint32_t, int32_t baseVertex, uint32_t, uint32_t vertexCount,
                                  uint32_t firstIndex, uint32_t triangles) override {
        m_state->draws.push_back(FakeDraw{true, baseVertex, vertexCount, firstIndex, triangles});
        return m_state->drawResult;
    }
    // Succeeds without leaving a FakeDraw, so draws from user memory are missing from the list and
    // ignore drawResult.
    DxResult DrawPrimitiveUP(uint32_t, uint32_t, const void*, uint32_t) override { return DX_OK; }

private:
    template <class Interface>
    DxResult CreateShader(const uint32_t tokens[], uint32_t count, std::vector<std::vector<uint32_t>>& offers,
                          const std::function<bool(const std::vector<uint32_t>&)>& refuse, uint32_t* made,
                          Interface** shader) {
        *shader = nullptr;
        // Stored before the rule is asked, so a test can follow the driver through each version it
        // offers until one is taken.
        offers.emplace_back(tokens, tokens + count);
        // An empty function converts to false, which skips the rule and takes the shader.
        if (refuse && refuse(offers.back()))
            return DXERR_INVALID_CALL;
        // Comes after the refusal check, so it counts shaders that were really created.
        ++*made;
        *shader = new CFakeShader<Interface>(m_state, offers.back());
        return DX_OK;
    }
    template <class Interface>
    DxResult CreateBuffer(const DxBufferDesc& desc, Interface** buffer) {
        // Recorded before the failure check. With bufferFailures at 1, a driver that retries once
        // leaves two pools here and one live buffer.
        m_state->bufferPools.push_back(desc.pool);
        *buffer = nullptr;
        if (m_state->bufferFailures > 0) {
            --m_state->bufferFailures;
            return m_state->bufferFailure;
        }
        *buffer = new CFakeBuffer<Interface>(m_state, desc);
        return DX_OK;
    }

    FakeState* m_state;
    DxPresentParams m_params;
};

// Keeps none of its elements, which are in the state's declarations list. The object exists to
// give the driver a distinct pointer and to keep the live count.
class CFakeDeclaration final : public IDxVertexDeclaration {
public:
    explicit CFakeDeclaration(FakeState* state) : m_state(state) { ++m_state->liveDeclarations; }
    void Release() override {
        --m_state->liveDeclarations;
        delete this;
    }

private:
    FakeState* m_state;
};

inline DxResult CFakeDevice::CreateVertexDeclaration(const DxVertexElement elements[],
                                                     IDxVertexDeclaration** declaration) {
    *declaration = nullptr;
    if (m_state->failDeclarations)
        return DXERR_INVALID_CALL;
    std::vector<DxVertexElement> list;
    // A stream of 0xFF ends the list, as in Direct3D. There is no other bound, so the caller's
    // array must contain that marker.
    for (uint32_t i = 0; elements[i].stream != 0xFF; ++i)
        list.push_back(elements[i]);
    m_state->declarations.push_back(list);
    *declaration = new CFakeDeclaration(m_state);
    return DX_OK;
}

// The bytes start at zero, so a test can tell written parts from untouched ones as long as the
// data itself is not zero.
template <class Interface>
CFakeBuffer<Interface>::CFakeBuffer(FakeState* state, const DxBufferDesc& desc)
    : m_state(state), m_desc(desc), m_bits(desc.size) {
    ++m_state->liveBuffers;
}

template <class Interface>
void CFakeBuffer<Interface>::Release() {
    --m_state->liveBuffers;
    delete this;
}

template <class Interface>
DxResult CFakeBuffer<Interface>::Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) {
    // Comes first so that failed locks are recorded as well, and with the size still as passed.
    m_state->locks.push_back(FakeLock{offset, bytes, flags});
    if (m_state->lockFailure != DX_OK)
        return m_state->lockFailure;
    // Zero bytes means the rest of the buffer: with a size of 100 and an offset of 40, the range
    // becomes 60 bytes.
    if (!bytes)
        bytes = m_desc.size - offset;
    // The sum is made in 64 bits so that a large offset cannot wrap round and pass. A failed
    // expectation marks the test as failed but still returns the pointer.
    EXPECT_LE((uint64_t)offset + bytes, m_bits.size());
    *data = m_bits.data() + offset;
    return DX_OK;
}

// Answers for a single adapter with one display mode and one window. Adapter numbers and window
// handles passed in are ignored, so tests cannot use it to check that the driver passes the right
// ones.
class CFakeBinding final : public IDxBinding {
public:
    explicit CFakeBinding(FakeState* state) : m_state(state) {}
    uint32_t GetAdapterCount() override { return 1; }
    DxResult GetAdapterIdentifier(uint32_t, DxAdapterIdentifier* id) override {
        *id = {};
        strcpy(id->description, "Fake renderer");
        // The identity is read from the state on each call, so a test can choose another chip or
        // driver version before creating the device.
        id->vendorId = m_state->vendorId;
        id->deviceId = m_state->deviceId;
        id->driverVersion = m_state->driverVersion;
        return DX_OK;
    }
    DxResult GetDeviceCaps(uint32_t, DxCaps* caps) override {
        *caps = {};
        caps->deviceType = DXDEVTYPE_HAL;
        // Fields not set here stay zero from the clearing above, so the driver sees those features
        // as absent or their limits as 0.
        caps->flags = DXCAPS_HW_RASTERIZATION | DXCAPS_HW_TRANSFORM_LIGHT;
        caps->vertexShaderVersion = 0xFFFE0200;
        caps->pixelShaderVersion = 0xFFFF0200;
        caps->maxVertexShaderConst = 64;
        caps->maxTextureBlendStages = 8;
        caps->maxSimultaneousTextures = 8;
        return DX_OK;
    }
    // The one mode is the same as the current display mode below, so a request for any other size
    // finds no exact match.
    uint32_t GetAdapterModeCount(uint32_t, uint32_t) override { return 1; }
    DxResult EnumAdapterModes(uint32_t, uint32_t, uint32_t, DxDisplayMode* mode) override {
        *mode = DxDisplayMode{1024, 768, 60, DXFMT_X8R8G8B8};
        return DX_OK;
    }
    DxResult GetAdapterDisplayMode(uint32_t, DxDisplayMode* mode) override {
        *mode = DxDisplayMode{1024, 768, 60, DXFMT_X8R8G8B8};
        return DX_OK;
    }
    // Reports no multisampling for any request and leaves the output value unwritten.
    bool CheckMultisample(uint32_t, uint32_t, uint32_t*) override { return false; }
    uint64_t GetVideoMemory(uint32_t) override { return 1ull << 28; }
    // The usage picks the mask and the format picks the bit: clearing bit 21 of textureFormats
    // refuses format 21 as a texture while it stays allowed as a render target. Formats must be
    // below 64, the width of the mask.
    DxResult CheckDeviceFormat(uint32_t, uint32_t, uint32_t usage, uint32_t, uint32_t format) override {
        const uint64_t formats =
            (usage & DXUSAGE_RENDERTARGET) ? m_state->targetFormats : m_state->textureFormats;
        return (formats >> format) & 1 ? DX_OK : DXERR_NOT_AVAILABLE;
    }
    DxResult CheckDepthStencilMatch(uint32_t, uint32_t, uint32_t, uint32_t) override { return DX_OK; }
    DxResult CreateDevice(uint32_t, uint32_t, const DxPresentParams& params, IDxDevice** device) override {
        // The same rule as in Reset, so a full-screen mode refused at creation is refused later
        // too. The output pointer is not written on failure.
        if (!params.windowed &&
            (m_state->failFullscreenCreate || params.refreshRate == m_state->failRefreshRate))
            return DXERR_INVALID_CALL;
        *device = new CFakeDevice(m_state, params);
        return DX_OK;
    }
    // The rectangle is kept as the client area for GetClientRect. The handle is a fixed non-zero
    // number, as there is just one window.
    uint32_t CreateGameWindow(const char[], const DxRect& rect, void*) override {
        m_client = rect;
        return 7;
    }
    void DestroyGameWindow(uint32_t) override {}
    void SetWindowTitle(uint32_t, const char[]) override {}
    void SetWindowStyle(uint32_t, uint32_t) override {}
    // Stores the new client area, so the next GetClientRect reports exactly what the driver asked
    // for, with no adjustment for borders.
    void MoveWindow(uint32_t, const DxRect& client) override { m_client = client; }
    void GetClientRect(uint32_t, DxRect* client) override { *client = m_client; }
    // The top border differs from the other three, so a driver that mixes up the sides gets a
    // visibly wrong position.
    void GetFrameBorders(uint32_t, DxRect* borders) override { *borders = DxRect{4, 30, 4, 4}; }
    void ShowWindow(uint32_t, bool) override {}
    bool IsWindowVisible(uint32_t) override { return true; }
    bool IsWindowMinimized(uint32_t) override { return false; }
    void RestoreWindow(uint32_t) override {}
    void ClipCursor(uint32_t, bool) override {}
    uint32_t GetWindowMonitor(uint32_t) override { return 1; }
    // The work area is 28 rows shorter than the monitor (768 against 740), so a test can tell
    // which of the two the driver used.
    bool GetMonitorRects(uint32_t, DxRect* bounds, DxRect* work) override {
        *bounds = DxRect{0, 0, 1024, 768};
        *work = DxRect{0, 0, 1024, 740};
        return true;
    }
    void GetDesktopWorkArea(DxRect* work) override { *work = DxRect{0, 0, 1024, 740}; }
    void PostQuit() override { ++m_state->quits; }
    uint64_t GetFileTime() override { return m_state->time; }
    // Returns at once and notes the duration, so tests of waiting loops do not wait. Code that
    // loops until the clock passes a point needs the test to move the time.
    void SleepMs(uint32_t ms) override { m_state->sleeps.push_back(ms); }

private:
    FakeState* m_state;
    // Empty until a window is created or moved.
    DxRect m_client = {};
};

// The graphics layer's side: metrics per mode and the reports it receives.
struct FakeLayer {
    std::map<std::pair<uint32_t, uint32_t>, int32_t> metrics; // {mode, metric}
    uint32_t mode = GR_MODE_WINDOWED;
    // Counts the driver's calls to deviceNotifyLost.
    uint32_t lostNotices = 0;
    // Kept as {metric, value} without the mode it was set for.
    std::vector<std::pair<uint32_t, int32_t>> dirty; // metrics reported as dirty
};

// The callbacks are plain function pointers with no context argument, so they reach the test's
// data through this. It must be set before any of them runs.
inline FakeLayer* g_layer;

// Looks in the current mode only: a width stored for windowed mode is not found after a switch to
// another mode. A missing metric returns false and leaves the value unwritten.
inline bool FakeGetMetric(uint32_t, uint32_t metric, int32_t* value) {
    const auto found = g_layer->metrics.find({g_layer->mode, metric});
    if (found == g_layer->metrics.end())
        return false;
    *value = found->second;
    return true;
}
inline bool FakeGetMode(uint32_t, uint32_t* mode) {
    *mode = g_layer->mode;
    return true;
}
// Writes to the mode named by the caller, which need not be the current one. Each value is stored,
// but just those flagged dirty are also listed.
inline void FakeSetMetric(uint32_t, uint32_t mode, uint32_t metric, int32_t value, uint32_t dirty) {
    g_layer->metrics[{mode, metric}] = value;
    if (dirty)
        g_layer->dirty.push_back({metric, value});
}
inline void FakeSetMode(uint32_t, uint32_t mode, uint32_t) {
    g_layer->mode = mode;
}
inline void FakeNotifyLost(uint32_t) {
    ++g_layer->lostNotices;
}
inline const char* FakeGetTitle(uint32_t) {
    return "Test";
}

// Starts from all nulls and fills in the device functions. Geometry, texture and material
// callbacks are added by the functions further down, for tests that need them.
inline DdiCallbacks FakeCallbacks() {
    DdiCallbacks calls = {};
    calls.deviceGetMetric = FakeGetMetric;
    calls.deviceGetMode = FakeGetMode;
    calls.deviceSetMetric = FakeSetMetric;
    calls.deviceSetMode = FakeSetMode;
    calls.deviceNotifyLost = FakeNotifyLost;
    calls.deviceGetTitle = FakeGetTitle;
    return calls;
}

// The layer's geosets, dynasets and models as the driver's buffer functions
// read them, and what the driver told the layer back.
struct FakeGeoset {
    uint32_t fvf;
    // Must agree with the bytes in vertices, since the reader gets this count and a bare pointer.
    uint32_t vertexCount;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t usedVertexCount; // vertices the indices use
};
struct FakeDynaset {
    uint32_t fvf;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t softwareTransformed; // what the dynaset answers through the flag
};
struct FakeOutput { // one DdiDynasetOutputVertices call
    uint32_t vertexCount, fvf, indexCount, dynasetId, frustumId, drawFlags;
    // The pointer as passed, not a copy of the matrices. Compare it with the expected address; the
    // matrices may be gone by the time a test looks.
    const GrMatrix* transforms;
    bool indexDest;
};
// A test fills the maps by id and reads back the recorded calls. An id that is not in a map throws
// from at(), which exposes a driver asking for the wrong object.
struct FakeGeometry {
    std::map<uint32_t, FakeGeoset> geosets;
    std::map<uint32_t, FakeDynaset> dynasets;
    std::vector<GrMatrix> transforms; // the submodel's, any model
    std::vector<std::array<float, 4>> planes;
    uint32_t geosetReads = 0;                              // vertex reads of geosets
    std::vector<std::pair<uint32_t, uint32_t>> references; // {type, id}
    std::map<uint32_t, uint32_t> counters;
    std::vector<FakeOutput> outputs;
    std::vector<std::array<uint32_t, 3>> modelQueries; // {frustum or -1 for transforms, model, submodel}
};

// The DxDriver fixture does not set this, so a test that uses the geometry callbacks must point it
// at its own data and clear it afterwards.
inline FakeGeometry* g_geometry;

// The indices point into the geoset's own vector, so they hold until the test changes that vector.
// Reading indices is not counted, unlike reading vertices.
inline void FakeGeosetGetIndices(uint32_t id, uint32_t* count, const uint16_t** indices, uint32_t* used) {
    const FakeGeoset& geoset = g_geometry->geosets.at(id);
    *count = (uint32_t)geoset.indices.size();
    *indices = geoset.indices.data();
    *used = geoset.usedVertexCount;
}
inline void FakeGeosetGetVertices(uint32_t id, uint32_t* count, const void** vertices, uint32_t* fvf) {
    const FakeGeoset& geoset = g_geometry->geosets.at(id);
    // Lets a test check that cached vertices are reused and not read again.
    ++g_geometry->geosetReads;
    *count = geoset.vertexCount;
    *vertices = geoset.vertices.data();
    *fvf = geoset.fvf;
}
inline uint32_t FakeDynasetGetFvf(uint32_t id) {
    return g_geometry->dynasets.at(id).fvf;
}
inline uint32_t FakeDynasetGetIndexCount(uint32_t id) {
    return g_geometry->dynasets.at(id).indexCount;
}
inline uint32_t FakeDynasetGetVertexCount(uint32_t id) {
    return g_geometry->dynasets.at(id).vertexCount;
}
// Byte i of the vertices is the low byte of i + dynaset id; index i is
// (i + 1) % vertexCount.
inline void FakeDynasetOutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t fvf,
                                      uint32_t indexCount, uint16_t* indexDest, uint32_t id,
                                      uint32_t frustumId, const GrMatrix* transforms,
                                      uint32_t* softwareTransformed, uint32_t drawFlags) {
    // Keeps only whether an index destination was given, as the address itself has no value to a
    // test.
    g_geometry->outputs.push_back(
        FakeOutput{vertexCount, fvf, indexCount, id, frustumId, drawFlags, transforms, indexDest != nullptr});
    const uint32_t bytes = vertexCount * GrFvfGetStride(fvf);
    // The pattern depends on the id so that data from two dynasets differs: dynaset 3 writes 3, 4,
    // 5 and so on, wrapping after 255.
    for (uint32_t i = 0; i < bytes; ++i)
        ((uint8_t*)vertexDest)[i] = (uint8_t)(i + id);
    // A null destination skips the loop. When indices are asked for, vertexCount must not be zero
    // because of the remainder; with 4 vertices the indices run 1, 2, 3, 0, 1.
    for (uint32_t i = 0; indexDest && i < indexCount; ++i)
        indexDest[i] = (uint16_t)((i + 1) % vertexCount);
    *softwareTransformed = g_geometry->dynasets.at(id).softwareTransformed;
}
inline void FakeIdReference(uint32_t, uint32_t type, uint32_t id) {
    g_geometry->references.push_back({type, id});
}
inline void FakePerfAddCounter(uint32_t counter, uint32_t amount) {
    // A counter seen for the first time starts at 0, so no setup is needed.
    g_geometry->counters[counter] += amount;
}
inline void FakeModelGetTransforms(uint32_t model, uint32_t submodel, const GrMatrix** transforms) {
    // The ~0u in the frustum's place marks a query for transforms, which keeps both kinds of query
    // in one ordered list.
    g_geometry->modelQueries.push_back({~0u, model, submodel});
    *transforms = g_geometry->transforms.empty() ? nullptr : g_geometry->transforms.data();
}
inline void FakeModelGetEyePositions(uint32_t frustum, uint32_t model, uint32_t submodel,
                                     const float (**planes)[4]) {
    // Each plane is an array of four floats, stored one after another, which is what makes the
    // cast below it work.
    g_geometry->modelQueries.push_back({frustum, model, submodel});
    *planes = (const float(*)[4])g_geometry->planes.data();
}

// The geometry callbacks over g_geometry, with the layer's own vertex
// conversion and plane distances.
inline void FakeGeometryCallbacks(DdiCallbacks* calls) {
    calls->geosetGetIndices = FakeGeosetGetIndices;
    calls->geosetGetVertices = FakeGeosetGetVertices;
    calls->dynasetGetFvf = FakeDynasetGetFvf;
    calls->dynasetGetIndexCount = FakeDynasetGetIndexCount;
    calls->dynasetGetVertexCount = FakeDynasetGetVertexCount;
    calls->dynasetOutputVertices = FakeDynasetOutputVertices;
    // The texture and material sets also write this slot. When several are installed on one table,
    // the last one receives the references and the others' lists stay empty.
    calls->idReference = FakeIdReference;
    calls->perfAddCounter = FakePerfAddCounter;
    calls->modelGetTransforms = FakeModelGetTransforms;
    calls->modelGetEyePositions = FakeModelGetEyePositions;
    // These two are real functions and not fakes, so converted vertices and distances in tests
    // come from the code in normal use.
    calls->convertFvf = DdiConvertFvf;
    calls->fvfPlaneDistances = DdiFvfPlaneDistances;
}

// Builds one record.
template <typename T>
std::vector<uint8_t> Record(uint32_t type, const T& payload) {
    // The buffer is sized from the payload type, because the head stores the total byte count and
    // Exec passes the same size along.
    std::vector<uint8_t> bytes(DdiRecordBytes<T>());
    DdiWriteHead(bytes.data(), (uint32_t)bytes.size(), type);
    DdiWritePayload(bytes.data(), payload);
    return bytes;
}

// For commands without a payload: the record's size is that of the head alone.
inline std::vector<uint8_t> HeadOnly(uint32_t type) {
    std::vector<uint8_t> bytes(DDI_CMD_HEAD_BYTES);
    DdiWriteHead(bytes.data(), DDI_CMD_HEAD_BYTES, type);
    return bytes;
}

// Runs one record and returns the driver's result. The size comes from the vector, so a test can
// also pass a shortened record.
inline uint32_t Exec(const std::vector<uint8_t>& record, uint32_t device = 0) {
    return DxDdiExecute(device, (uint32_t)record.size(), record.data());
}

// A driver over the fake binding, with the fake layer's callbacks.
class DxDriver : public ::testing::Test {
protected:
    // The layer pointer and binding must be in place before the first command, since creating a
    // device uses both. No device exists yet when a test body starts.
    void SetUp() override {
        g_layer = &m_layer;
        IDxBindSetForTest(&m_binding);
        m_calls = FakeCallbacks();
    }
    void TearDown() override {
        // The driver is reset first, while the binding, the layer and the state are still there
        // for the calls it makes while letting go of its objects.
        IDxDdiResetForTest();
        IDxBindSetForTest(nullptr);
        g_layer = nullptr;
    }
    // A failed expectation does not stop the test here, so the result is whatever context number 0
    // is at that point.
    DxContext* Create() {
        EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_CREATE_DEVICE, DdiCmdCreateDevice{0, 0, &m_calls})));
        return IDxContextGet(0);
    }
    // Returns the result unchecked, so tests can also expect a failure.
    uint32_t Apply(uint32_t settings) {
        return Exec(Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{settings}));
    }
    DxContext* CreateWindowed(int32_t width, int32_t height) {
        // Metrics are stored before the device is created and the settings applied, because the
        // driver reads them through FakeGetMetric at that time. Metrics not set here or by the
        // test are answered as missing.
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WIDTH}] = width;
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_HEIGHT}] = height;
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y}] = 100;
        DxContext* const context = Create();
        EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTINGS_ALL));
        return context;
    }

    // Declared before the binding, which takes its address, and so destroyed after it.
    FakeState m_state;
    CFakeBinding m_binding{&m_state};
    FakeLayer m_layer;
    // The create command passes the address of this member, so a test can add more callbacks to it
    // before calling Create.
    DdiCallbacks m_calls = {};
};
// The graphics layer's textures as the driver reads them through the
// callbacks: each id's description, format candidates and level bytes in
// the first candidate's layout (rows of texels, or of 4 x 4 blocks).
struct FakeLayerTexture {
    uint32_t type = DDI_TEXTURE_2D;
    uint32_t width = 0, height = 0, levels = 1, flags = 0;
    std::vector<std::pair<uint32_t, uint32_t>> formats; // {GR_FORMAT_, bits per pixel}
    std::vector<std::vector<uint8_t>> bits;             // per level (cube: face * levels + level)
    // Block formats store 4 x 4 texels together, so a row is the blocks across times 16 texels of
    // bits over 8. A width of 10 at 4 bits gives 3 blocks of 8 bytes, 24 in all; plain 32-bit
    // texels of that width take 40.
    uint32_t rowBytes(uint32_t level) const {
        const uint32_t w = width >> level ? width >> level : 1;
        const uint32_t bits = formats.empty() ? 32 : formats[0].second;
        return formats.size() && formats[0].first >= GR_FORMAT_DXT1 && formats[0].first <= GR_FORMAT_DXTN
                   ? (w + 3) / 4 * bits * 2
                   : w * bits / 8;
    }
};

// Each list records one kind of callback in call order, so a test can see which upload path the
// driver took and for which levels.
struct FakeTextureLayer {
    std::map<uint32_t, FakeLayerTexture> textures;
    std::vector<std::pair<uint32_t, uint32_t>> blts;     // {id, level}
    std::vector<std::pair<uint32_t, uint32_t>> cubeBlts; // {id, face}
    std::vector<std::vector<uint32_t>> bltRects;         // {id, x, y, left, top, right, bottom, levels}
    std::vector<uint32_t> releasedBits;
    std::vector<std::pair<uint32_t, uint32_t>> references; // {type, id}
};

// As with the other layer globals, the test sets this itself before the driver reads a texture.
inline FakeTextureLayer* g_texLayer;

inline uint32_t FakeTextureGetType(uint32_t id) {
    return g_texLayer->textures.at(id).type;
}
inline void FakeTextureGetDims(uint32_t id, DdiDims* dims, uint32_t* levels, uint32_t* flags) {
    const FakeLayerTexture& t = g_texLayer->textures.at(id);
    *dims = DdiDims{t.width, t.height};
    *levels = t.levels;
    *flags = t.flags;
}
inline bool FakeTextureGetFormat(uint32_t id, uint32_t request, uint32_t* format, uint32_t* bits) {
    const FakeLayerTexture& t = g_texLayer->textures.at(id);
    // A caller that counts request up from 0 stops at the first false. The outputs are still
    // written, with GR_FORMATS as a value outside the valid formats.
    if (request >= t.formats.size()) {
        *format = GR_FORMATS;
        *bits = 0;
        return false;
    }
    *format = t.formats[request].first;
    *bits = t.formats[request].second;
    return true;
}
// Copies the stored rows of a level into the driver's memory.
inline void FakeCopyLevel(const FakeLayerTexture& t, uint32_t index, void* dest, uint32_t pitch) {
    // A test may store fewer levels than it declares; the missing ones leave the driver's memory
    // as it was.
    if (index >= t.bits.size())
        return;
    const std::vector<uint8_t>& level = t.bits[index];
    // For cubes the index also counts faces, and the remainder brings it back to the level. With 3
    // levels, index 7 is level 1 of face 2.
    const uint32_t rowBytes = t.rowBytes(index % t.levels);
    // The number of rows follows from the stored size: 64 bytes with 16 a row make 4 rows. The
    // size must be a whole number of rows, since each copy takes a full one. The source is packed,
    // while the destination advances by the driver's pitch.
    for (size_t row = 0; row * rowBytes < level.size(); ++row)
        memcpy((uint8_t*)dest + row * pitch, level.data() + row * rowBytes, rowBytes);
}
// The stored bytes, or the alpha of stored ARGB 8888 texels as A 8.
inline void FakeTextureBlt(uint32_t id, void* dest, uint32_t format, uint32_t pitch, uint32_t level) {
    g_texLayer->blts.push_back({id, level});
    const FakeLayerTexture& t = g_texLayer->textures.at(id);
    // Conversion is done for one case only; any other request gets the bytes as stored, even if
    // the driver asked for another format.
    if (format != GR_FORMAT_A8 || t.formats[0].first != GR_FORMAT_ARGB8888 || level >= t.bits.size()) {
        FakeCopyLevel(t, level, dest, pitch);
        return;
    }
    const uint32_t w = std::max(t.width >> level, 1u);
    // Alpha is the highest byte of a little-endian ARGB texel, so it is byte 3 of 4. With a width
    // of 4, texel 6 is read from byte 27 and written to row 1, column 2.
    for (size_t i = 0; i * 4 < t.bits[level].size(); ++i)
        ((uint8_t*)dest)[i / w * pitch + i % w] = t.bits[level][i * 4 + 3];
}
inline void FakeTextureCubeBlt(uint32_t id, uint32_t face, void* dest, uint32_t, uint32_t pitch,
                               uint32_t level) {
    // The level is left out, so a full upload of one face lists the same pair once for each level.
    g_texLayer->cubeBlts.push_back({id, face});
    const FakeLayerTexture& t = g_texLayer->textures.at(id);
    FakeCopyLevel(t, face * t.levels + level, dest, pitch);
}
// Copies the rectangle of every level (texel formats only) to the same
// place of the driver's levels.
inline void FakeTextureBltLevels(uint32_t id, void* const dest[], uint32_t, const uint32_t pos[2],
                                 const uint32_t dims[2], const uint32_t pitches[], const uint32_t rect[4],
                                 uint32_t levels) {
    // The position goes into the record only; the copy takes its place from the rectangle for both
    // source and destination.
    g_texLayer->bltRects.push_back({id, pos[0], pos[1], rect[0], rect[1], rect[2], rect[3], levels});
    const FakeLayerTexture& t = g_texLayer->textures.at(id);
    const uint32_t texel = t.formats[0].second / 8;
    for (uint32_t level = 0; level < levels && level < t.bits.size(); ++level) {
        // The rectangle is halved for each level and kept at least one texel wide and high. Left 4
        // and right 5 at level 2 both become 1, so the right side is raised to 2 and one texel is
        // copied.
        const uint32_t x0 = rect[0] >> level, y0 = rect[1] >> level;
        const uint32_t x1 = std::max(rect[2] >> level, x0 + 1), y1 = std::max(rect[3] >> level, y0 + 1);
        // The stored rows are packed, so the step from row to row in the source is the level's
        // full width and not the rectangle's.
        const uint32_t w = std::max(dims[0] >> level, 1u);
        for (uint32_t y = y0; y < y1; ++y)
            memcpy((uint8_t*)dest[level] + (size_t)y * pitches[level] + x0 * texel,
                   t.bits[level].data() + ((size_t)y * w + x0) * texel, (x1 - x0) * texel);
    }
}
inline void FakeTextureReleaseBits(uint32_t id) {
    g_texLayer->releasedBits.push_back(id);
}
inline void FakeTextureIdReference(uint32_t, uint32_t type, uint32_t id) {
    g_texLayer->references.push_back({type, id});
}

// Adds to a table that already has the device callbacks and replaces its idReference, so
// references land in g_texLayer.
inline void FakeAddTextureCallbacks(DdiCallbacks* calls) {
    calls->textureGetType = FakeTextureGetType;
    calls->textureGetDims = FakeTextureGetDims;
    calls->textureGetFormat = FakeTextureGetFormat;
    calls->textureBlt = FakeTextureBlt;
    calls->textureCubeBlt = FakeTextureCubeBlt;
    calls->textureBltLevels = FakeTextureBltLevels;
    calls->textureReleaseBits = FakeTextureReleaseBits;
    calls->idReference = FakeTextureIdReference;
}

// The layer's materials as the driver reads them through slot 23: per
// material its passes, per pass the plans the layer's planner offers from
// the most records down (the first that fits the room asked for is
// returned), and every request the driver made.
struct FakeMaterialPass {
    // Order matters, as the first plan that fits is taken. A short plan placed ahead of a longer
    // one would hide the longer one.
    std::vector<std::vector<DdiStageDef>> plans;
    uint32_t shaderFlags = 0;
};
struct FakePassRequest {
    uint32_t shaderId, pass, room;
    bool operator==(const FakePassRequest&) const = default;
};
// Passes are found by their place in the material's vector, and the last place is what marks the
// last pass.
struct FakeMaterialLayer {
    std::map<uint32_t, std::vector<FakeMaterialPass>> materials;
    std::vector<FakePassRequest> requests;
    std::vector<std::pair<uint32_t, uint32_t>> references; // {type, id}
};

inline FakeMaterialLayer* g_materials;

inline bool FakeMaterialGetPassState(uint32_t shaderId, uint32_t pass, uint32_t passStates[],
                                     DdiStageDef stageDefs[], uint32_t* shaderFlags, bool* isLastPass) {
    // On entry passStates[pass] is the room the driver has for records, and on success it becomes
    // the number written. It is saved here before that happens, and before any check, so failed
    // requests are listed too.
    g_materials->requests.push_back({shaderId, pass, passStates[pass]});
    const auto found = g_materials->materials.find(shaderId);
    // An unknown material or a pass past the end returns false and leaves the outputs as they
    // were.
    if (found == g_materials->materials.end() || pass >= found->second.size())
        return false;
    const FakeMaterialPass& entry = found->second[pass];
    for (const std::vector<DdiStageDef>& plan : entry.plans) {
        // With plans of 6, 4 and 2 records and room for 4, the first is skipped and the second is
        // returned. This also keeps the copy within the driver's array.
        if (plan.size() > passStates[pass])
            continue;
        std::copy(plan.begin(), plan.end(), stageDefs);
        passStates[pass] = (uint32_t)plan.size();
        *shaderFlags = entry.shaderFlags;
        *isLastPass = pass + 1 == found->second.size();
        return true;
    }
    // Reached when each plan is larger than the room, or the pass has none.
    return false;
}
inline void FakeMaterialIdReference(uint32_t, uint32_t type, uint32_t id) {
    g_materials->references.push_back({type, id});
}

// Takes over idReference as well, so install this after the geometry or texture set if the
// references are to land in g_materials.
inline void FakeAddMaterialCallbacks(DdiCallbacks* calls) {
    calls->materialGetPassState = FakeMaterialGetPassState;
    calls->idReference = FakeMaterialIdReference;
}

// Stage records as the layer's planner writes them.
inline DdiStageDef FakeStage(uint32_t colorOp, uint32_t alphaOp, uint32_t argFlags, int32_t texLayer,
                             uint32_t texFlags = 0, int32_t texArray = 0, int32_t texTransform = -1) {
    // The fields are filled by position, and the argument flags come first, ahead of the two
    // operations. The parameters of this function are in a different order.
    return DdiStageDef{argFlags, colorOp,      alphaOp,        texFlags,      texLayer,
                       texArray, texTransform, DDI_INVALID_ID, DDI_INVALID_ID};
}
// A closing record carries the blend mode where other records have their colour operation.
// GR_TEXOPS in the alpha place and a texture layer of -1 set it apart from an ordinary stage.
inline DdiStageDef FakeClosing(uint32_t blendMode, uint32_t texFlags = 0) {
    return DdiStageDef{0, blendMode, GR_TEXOPS, texFlags, -1, 0, -1, DDI_INVALID_ID, DDI_INVALID_ID};
}

// The layer's precompiled materials as the driver reads them through slots
// 26 and 29: per material its effect chunk (as the file holds it), its
// flags and its texture-transform table. A material without an entry is not
// precompiled.
struct FakeBinaryMaterial {
    std::vector<uint8_t> chunk; // empty: the file holds no effect for this driver
    uint32_t flags = 0;
    // Handed to the driver as a pointer and a count, so it must not change while the driver may
    // still read it.
    std::vector<uint32_t> transforms;
};
struct FakeBinaryLayer {
    std::map<uint32_t, FakeBinaryMaterial> materials;
};

inline FakeBinaryLayer* g_binaryMaterials;

// Asks by presence alone: an entry with an empty chunk still counts as precompiled, which lets a
// test cover a material without an effect for this driver.
inline bool FakeMaterialIsBinary(uint32_t shaderId) {
    return g_binaryMaterials->materials.count(shaderId) != 0;
}
inline const uint8_t* FakeMaterialGetBinaryShader(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                                                  uint32_t* texTransformCount, const uint32_t** texTransforms,
                                                  uint32_t* chunkBytes) {
    // Throws for an id without an entry, so the driver has to ask FakeMaterialIsBinary first.
    const FakeBinaryMaterial& material = g_binaryMaterials->materials.at(shaderId);
    *shaderFlags = material.flags;
    *texTransformCount = (uint32_t)material.transforms.size();
    *texTransforms = material.transforms.data();
    *chunkBytes = (uint32_t)material.chunk.size();
    EXPECT_EQ(0x53395844u, chunkId) << "DX9S";
    // An empty chunk is answered with null and a byte count of 0, while the flags and transforms
    // are still filled in.
    return material.chunk.empty() ? nullptr : material.chunk.data();
}

// Leaves idReference alone, so it can be combined with any of the other sets in either order.
inline void FakeAddBinaryMaterialCallbacks(DdiCallbacks* calls) {
    calls->materialIsBinary = FakeMaterialIsBinary;
    calls->materialGetBinaryShader = FakeMaterialGetBinaryShader;
}
