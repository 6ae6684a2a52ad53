// The resources of a GL device (dxbindglres.cpp): textures and the
// surfaces of their levels, colour and depth buffers of their own, vertex
// and index buffers, vertex declarations, and the shader objects. The
// device (dxbindgl.cpp) makes them and binds them; only the binding
// includes this header.
#pragma once

#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxbindglint.h"

#include "base/os/core/err.h"

#include <cstdint>

struct SDL_Window;

class CGlResource;

// What a device's resources share with it: its window and context (an
// SDL_GLContext), and the list of live resources a lost device or a reset
// walks.
struct GlShared {
    SDL_Window* window;
    void* context;
    CGlResource* resources;
    bool gone; // the device was released: no GL any more

    void MakeCurrent() const;
};

// A reference-counted object of a device. Default-pool ones must all be
// released before the device resets; managed ones give up their GL storage
// when evicted and take it back from their system-memory copy when used.
class CGlResource {
public:
    CGlResource(GlShared* shared, uint32_t pool);
    CGlResource(const CGlResource&) = delete;
    CGlResource& operator=(const CGlResource&) = delete;

    void AddRef() { ++m_refs; }
    void Unref();
    uint32_t Pool() const { return m_pool; }
    CGlResource* Next() const { return m_next; }
    // GL objects are freed here; after the device went, only memory.
    virtual void FreeGl() = 0;
    void Evict() {
        if (m_pool == DXPOOL_MANAGED)
            FreeGl();
    }
    void Orphan() {
        FreeGl();
        m_shared = nullptr;
    }

protected:
    virtual ~CGlResource();
    bool Live() const { return m_shared && !m_shared->gone; }

    GlShared* m_shared;
    uint32_t m_pool;

private:
    uint32_t m_refs = 1;
    CGlResource* m_prev = nullptr;
    CGlResource* m_next = nullptr;
};

// ---------------------------------------------------------------------------
// Textures

constexpr uint32_t GL_MAX_LEVELS = 16;

// A 2D or cube texture: its levels in system memory (unless it is a render
// target, which lives in GL only) and in one GL texture.
class CGlTextureCore : public CGlResource {
public:
    CGlTextureCore(GlShared* shared, uint32_t pool) : CGlResource(shared, pool) {}

    DxResult Setup(uint32_t type, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                   uint32_t format);

    uint32_t Type() const { return m_type; }
    uint32_t Levels() const { return m_levels; }
    uint32_t Width(uint32_t level) const { return m_width >> level ? m_width >> level : 1; }
    uint32_t Height(uint32_t level) const { return m_height >> level ? m_height >> level : 1; }
    uint32_t Pitch(uint32_t level) const {
        return m_info->blocks ? (Width(level) + 3) / 4 * m_info->bytes : Width(level) * m_info->bytes;
    }
    uint32_t Rows(uint32_t level) const { return m_info->blocks ? (Height(level) + 3) / 4 : Height(level); }
    uint32_t GlTarget() const;
    uint32_t FaceTarget(uint32_t face) const;
    bool IsTarget() const { return m_usage & DXUSAGE_RENDERTARGET; }
    uint32_t Lod() const { return m_lod; }
    uint32_t SetLod(uint32_t lod);
    uint32_t SetPriority(uint32_t priority);

    // Refreshes a rectangle of level 0 and the texels under it on the other
    // levels from the copy.
    DxResult AddDirtyRect(const DxRect* rect);
    DxResult GetLevelDesc(uint32_t level, DxSurfaceDesc* desc) const;
    DxResult Lock(uint32_t face, uint32_t level, DxLockedRect* locked, const DxRect* rect, uint32_t flags);
    DxResult Unlock(uint32_t face, uint32_t level);

    // The GL texture, made and filled from the copy when it has none.
    uint32_t EnsureGl();
    void FreeGl() override;

protected:
    ~CGlTextureCore() override;

private:
    bool IsLocked(uint32_t face, uint32_t level) const { return m_locked[face] & (1u << level); }
    bool AnyLevelLocked() const { return m_locked[0] != 0; }
    uint8_t* LevelBits(uint32_t face, uint32_t level) const {
        return m_bits + face * m_faceBytes + m_offsets[level];
    }
    // Storage for a level, with its contents when there is a copy.
    void Allocate(uint32_t face, uint32_t level);
    // Hands a changed rectangle of a level to GL (the bound texture).
    void Upload(uint32_t face, uint32_t level, const DxRect& rect);
    void UploadDecoded(uint32_t face, uint32_t level);

    const GlTexFormat* m_info = nullptr;
    uint32_t m_type = DXRTYPE_TEXTURE;
    uint32_t m_faces = 1;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_levels = 0;
    uint32_t m_usage = 0;
    bool m_decode = false;
    size_t m_offsets[GL_MAX_LEVELS] = {};
    size_t m_faceBytes = 0;
    uint8_t* m_bits = nullptr;
    uint32_t m_texture = 0;
    uint32_t m_lod = 0;
    uint32_t m_priority = 0;
    uint32_t m_locked[DXCUBEMAP_FACES] = {};
    DxRect m_lockRect[DXCUBEMAP_FACES][GL_MAX_LEVELS] = {};
    uint32_t m_lockFlags[DXCUBEMAP_FACES][GL_MAX_LEVELS] = {};
};

class CGlTexture final : public IDxTexture, public CGlTextureCore {
public:
    explicit CGlTexture(GlShared* shared, uint32_t pool) : CGlTextureCore(shared, pool) {}
    void Release() override { Unref(); }
    uint32_t GetType() override { return DXRTYPE_TEXTURE; }
    uint32_t GetLevelCount() override { return Levels(); }
    uint32_t SetLOD(uint32_t lod) override { return SetLod(lod); }
    uint32_t GetLOD() override { return Lod(); }
    uint32_t SetPriority(uint32_t priority) override { return CGlTextureCore::SetPriority(priority); }
    void PreLoad() override { EnsureGl(); }
    DxResult AddDirtyRect(const DxRect* rect) override { return CGlTextureCore::AddDirtyRect(rect); }
    DxResult GetLevelDesc(uint32_t level, DxSurfaceDesc* desc) override {
        return CGlTextureCore::GetLevelDesc(level, desc);
    }
    DxResult LockRect(uint32_t level, DxLockedRect* locked, const DxRect* rect, uint32_t flags) override {
        return Lock(0, level, locked, rect, flags);
    }
    DxResult UnlockRect(uint32_t level) override { return Unlock(0, level); }
    DxResult GetSurfaceLevel(uint32_t level, IDxSurface** surface) override;
};

class CGlCubeTexture final : public IDxCubeTexture, public CGlTextureCore {
public:
    explicit CGlCubeTexture(GlShared* shared, uint32_t pool) : CGlTextureCore(shared, pool) {}
    void Release() override { Unref(); }
    uint32_t GetType() override { return DXRTYPE_CUBETEXTURE; }
    uint32_t GetLevelCount() override { return Levels(); }
    uint32_t SetLOD(uint32_t lod) override { return SetLod(lod); }
    uint32_t GetLOD() override { return Lod(); }
    uint32_t SetPriority(uint32_t priority) override { return CGlTextureCore::SetPriority(priority); }
    void PreLoad() override { EnsureGl(); }
    DxResult GetLevelDesc(uint32_t level, DxSurfaceDesc* desc) override {
        return CGlTextureCore::GetLevelDesc(level, desc);
    }
    DxResult LockRect(uint32_t face, uint32_t level, DxLockedRect* locked, const DxRect* rect,
                      uint32_t flags) override {
        return Lock(face, level, locked, rect, flags);
    }
    DxResult UnlockRect(uint32_t face, uint32_t level) override { return Unlock(face, level); }
    DxResult GetCubeMapSurface(uint32_t face, uint32_t level, IDxSurface** surface) override;
};

// The core of either kind of texture; null for null.
CGlTextureCore* IGlTextureCore(IDxBaseTexture* texture);

// ---------------------------------------------------------------------------
// Surfaces

enum : uint32_t {
    SURFACE_BACK_BUFFER,
    SURFACE_DEPTH,
    SURFACE_SYSTEM,
    SURFACE_RENDER_TARGET, // a renderbuffer
    SURFACE_TEXTURE,       // a texture's level and face
    SURFACE_DEPTH_BUFFER,  // a depth renderbuffer of its own
};

class CGlSurface final : public IDxSurface, public CGlResource {
public:
    CGlSurface(GlShared* shared, uint32_t kind, const DxSurfaceDesc& desc);
    // A texture's level: the texture lives while the surface does.
    CGlSurface(CGlTextureCore* texture, uint32_t face, uint32_t level);
    void Release() override { Unref(); }
    void GetDesc(DxSurfaceDesc* desc) override { *desc = m_desc; }
    DxResult LockRect(DxLockedRect* locked, const DxRect* rect, uint32_t flags) override;
    void UnlockRect() override;
    void FreeGl() override;

    uint32_t Kind() const { return m_kind; }
    uint32_t Renderbuffer() const { return m_renderbuffer; }
    uint8_t* Bits() { return m_bits; }
    uint32_t Pitch() const { return m_pitch; }
    const DxSurfaceDesc& Desc() const { return m_desc; }
    // Attaches this colour buffer to the bound framebuffer target.
    void Attach(uint32_t framebuffer);

private:
    ~CGlSurface() override;

    uint32_t m_kind;
    DxSurfaceDesc m_desc = {};
    uint8_t* m_bits = nullptr;
    uint32_t m_pitch = 0;
    uint32_t m_renderbuffer = 0;
    CGlTextureCore* m_texture = nullptr;
    uint32_t m_face = 0;
    uint32_t m_level = 0;
};

// ---------------------------------------------------------------------------
// Vertex and index buffers

// A buffer's bytes in system memory and in one GL buffer. Writes reach GL
// on unlock: a discarding lock orphans the GL storage so that draws still
// pending keep theirs, a no-overwrite lock writes without waiting for them.
class CGlBufferCore : public CGlResource {
public:
    CGlBufferCore(GlShared* shared, uint32_t pool) : CGlResource(shared, pool) {}

    DxResult Setup(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t fvf);
    const DxBufferDesc& Desc() const { return m_desc; }
    // The extremes of count 16-bit indices from first (in range: checked).
    uint32_t HighestIndex(uint32_t first, uint32_t count) const { return IndexExtreme(first, count, true); }
    uint32_t LowestIndex(uint32_t first, uint32_t count) const { return IndexExtreme(first, count, false); }
    DxResult Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags);
    DxResult Unlock();
    uint32_t EnsureGl();
    void FreeGl() override;

protected:
    ~CGlBufferCore() override;

private:
    static constexpr uint32_t NOT_LOCKED = ~0u;
    uint32_t IndexExtreme(uint32_t first, uint32_t count, bool highest) const;
    uint32_t Hint() const;

    DxBufferDesc m_desc = {};
    uint8_t* m_bits = nullptr;
    uint32_t m_buffer = 0;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockBytes = 0;
    uint32_t m_lockFlags = NOT_LOCKED;
};

class CGlVertexBuffer final : public IDxVertexBuffer, public CGlBufferCore {
public:
    CGlVertexBuffer(GlShared* shared, uint32_t pool) : CGlBufferCore(shared, pool) {}
    void Release() override { Unref(); }
    void GetDesc(DxBufferDesc* desc) override { *desc = Desc(); }
    DxResult Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) override {
        return CGlBufferCore::Lock(offset, bytes, data, flags);
    }
    DxResult Unlock() override { return CGlBufferCore::Unlock(); }
};

class CGlIndexBuffer final : public IDxIndexBuffer, public CGlBufferCore {
public:
    CGlIndexBuffer(GlShared* shared, uint32_t pool) : CGlBufferCore(shared, pool) {}
    void Release() override { Unref(); }
    void GetDesc(DxBufferDesc* desc) override { *desc = Desc(); }
    DxResult Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) override {
        return CGlBufferCore::Lock(offset, bytes, data, flags);
    }
    DxResult Unlock() override { return CGlBufferCore::Unlock(); }
};

// ---------------------------------------------------------------------------
// Vertex declarations

constexpr uint32_t GL_MAX_ELEMENTS = 16;

struct GlVertexLayout {
    DxVertexElement elements[GL_MAX_ELEMENTS];
    uint32_t count;
};

class CGlDeclaration final : public IDxVertexDeclaration {
public:
    explicit CGlDeclaration(const GlVertexLayout& layout) : m_layout(layout) {}
    void Release() override { delete this; }
    const GlVertexLayout& Layout() const { return m_layout; }

private:
    GlVertexLayout m_layout;
};

struct GlAttribType {
    int size; // GL_BGRA for colours in B, G, R, A byte order
    uint32_t type;
    bool normalized;
    uint32_t bytes;
};

// How GL reads an element type; false for one it has no reading of.
bool IGlAttribType(uint8_t type, GlAttribType* out);
// Checks an element array (ended by DXDECL_END) into a layout.
bool IGlLayoutFromElements(const DxVertexElement elements[], GlVertexLayout* layout);
// The layout of a flexible vertex format with an untransformed or a
// transformed position, or a position with one blend value: a float weight,
// or blend indices in a colour word.
bool IGlLayoutFromFvf(uint32_t fvf, GlVertexLayout* layout);

// ---------------------------------------------------------------------------
// Shader objects: a reference to their stream's shared translation, given
// back when the object goes (or its device does).

template <class TInterface>
class CGlShader final : public TInterface, public CGlResource {
public:
    CGlShader(GlShared* shared, CGlPrograms* programs, GlTranslation* translation)
        : CGlResource(shared, DXPOOL_SYSTEMMEM), m_programs(programs), m_translation(translation) {}
    void Release() override { Unref(); }
    void FreeGl() override {
        if (m_translation && Live()) {
            m_shared->MakeCurrent();
            m_programs->Unref(m_translation);
        }
        m_translation = nullptr;
    }
    GlTranslation* Translation() const { return m_translation; }

private:
    CGlPrograms* m_programs;
    GlTranslation* m_translation;
};

using CGlPixelShader = CGlShader<IDxPixelShader>;
using CGlVertexShader = CGlShader<IDxVertexShader>;
