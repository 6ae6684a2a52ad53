// The converter registry and the fast-path converters: one static object per
// common (destination, source, transform) triple, each an unrolled per-vertex
// copy that gives exactly what the generic converter gives.
//
// The registry lives in this file with its converters, so every program that
// converts links all of them.

#include "engine/gr/grfvfint.h"

#include "base/os/core/err.h"

#include <cstring>

namespace {

constexpr uint32_t FVF_SLOT_LIMIT = 1024;

// Built by the first converter that registers and therefore destroyed after
// the last one has taken itself out.
THash<CFvfConverter>& IRegistry() {
    static THash<CFvfConverter> s_registry(LINK_OFFSET_UNINIT, FVF_SLOT_LIMIT);
    return s_registry;
}

uint32_t IHash(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    return (sourceFvf * 2) ^ (destFvf >> 4) ^ transform ^ destFvf;
}

// Byte offset of an element: the size of the elements below its bit.
constexpr uint32_t IOffset(uint32_t fvf, uint32_t bit) {
    return IGrFvfStride(fvf & (bit - 1));
}

constexpr bool IHasSetsFromZero(uint32_t fvf) {
    return (fvf & GR_FVF_TEXCOORD_MASK) == GR_FVF_TEXCOORDS(GR_FVF_TEXCOORD_COUNT(fvf));
}

// A fast path for the layouts the common triples share: the position first
// on both sides, an optional group word, then a normal (copied, rotated,
// dropped or zeroed) or a tangent frame packed from the source's three
// directions, then the texture sets from set 0 up (copied, dropped or
// zeroed). Everything about the layout is resolved at compile time, so the
// loop body is a straight copy of each element.
template <uint32_t DEST, uint32_t SOURCE, bool TRANSFORM>
class TFvfConverter final : public CFvfConverter {
    static constexpr uint32_t DEST_STRIDE = IGrFvfStride(DEST);
    static constexpr uint32_t SOURCE_STRIDE = IGrFvfStride(SOURCE);
    static constexpr bool SOURCE_GROUP = (SOURCE & GR_FVF_GROUP) != 0;
    static constexpr bool SOURCE_NORMAL = (SOURCE & GR_FVF_NORMAL) != 0;
    static constexpr bool DEST_GROUP = (DEST & GR_FVF_GROUP) != 0;
    static constexpr bool DEST_NORMAL = (DEST & GR_FVF_NORMAL) != 0;
    static constexpr bool DEST_FRAME = (DEST & GR_FVF_TANGENT_FRAME) != 0;
    static constexpr uint32_t NORMAL = IOffset(SOURCE, GR_FVF_NORMAL);
    static constexpr uint32_t TANGENT = IOffset(SOURCE, GR_FVF_TANGENT);
    static constexpr uint32_t BITANGENT = IOffset(SOURCE, GR_FVF_BITANGENT);
    static constexpr uint32_t TEXCOORDS = IOffset(SOURCE, GR_FVF_TEXCOORD0);
    static constexpr uint32_t SOURCE_SETS = GR_FVF_TEXCOORD_COUNT(SOURCE);
    static constexpr uint32_t DEST_SETS = GR_FVF_TEXCOORD_COUNT(DEST);
    static constexpr uint32_t COPIED_BYTES = 8 * (SOURCE_SETS < DEST_SETS ? SOURCE_SETS : DEST_SETS);
    static constexpr uint32_t ZEROED_BYTES = 8 * DEST_SETS - COPIED_BYTES;

    static_assert((DEST & GR_FVF_POSITION) && (SOURCE & GR_FVF_POSITION));
    static_assert(!((DEST | SOURCE) & GR_FVF_DIFFUSE));
    static_assert(!(DEST & (GR_FVF_TANGENT | GR_FVF_BITANGENT)) && !(SOURCE & GR_FVF_TANGENT_FRAME));
    static_assert(!DEST_FRAME || ((SOURCE & GR_FVF_FRAME_VECTORS) == GR_FVF_FRAME_VECTORS && !DEST_NORMAL));
    static_assert(!DEST_GROUP || (SOURCE_GROUP && !TRANSFORM));
    static_assert(TRANSFORM || DEST_GROUP || !SOURCE_GROUP);
    static_assert(IHasSetsFromZero(DEST) && IHasSetsFromZero(SOURCE));
    static_assert(DEST_STRIDE == 12 + 4 * DEST_GROUP + 12 * DEST_NORMAL + 12 * DEST_FRAME + 8 * DEST_SETS);

public:
    TFvfConverter() : CFvfConverter(DEST, SOURCE, TRANSFORM) {}

    void Convert(void* destBegin, const void* destTerm, const void* sourceBegin, uint32_t count,
                 const GrMatrix* matrices) const override {
        uint8_t* dest = (uint8_t*)destBegin;
        const uint8_t* source = (const uint8_t*)sourceBegin;
        for (uint32_t vertex = 0; vertex < count; ++vertex, source += SOURCE_STRIDE) {
            const GrMatrix* matrix = nullptr;
            if constexpr (TRANSFORM) {
                matrix = &IGrFvfVertexMatrix(matrices, source, SOURCE_GROUP);
                IGrFvfTransformPoint(dest, source, *matrix);
            } else {
                memcpy(dest, source, 12);
            }
            dest += 12;
            if constexpr (DEST_GROUP) {
                memcpy(dest, source + 12, 4);
                dest += 4;
            }
            if constexpr (DEST_NORMAL) {
                if constexpr (!SOURCE_NORMAL)
                    memset(dest, 0, 12);
                else if constexpr (TRANSFORM)
                    IGrFvfRotateDirection(dest, source + NORMAL, *matrix);
                else
                    memcpy(dest, source + NORMAL, 12);
                dest += 12;
            }
            if constexpr (DEST_FRAME) {
                IGrFvfStoreWord(dest, IGrFvfPackDirection(source + NORMAL, matrix));
                IGrFvfStoreWord(dest + 4, IGrFvfPackDirection(source + TANGENT, matrix));
                IGrFvfStoreWord(dest + 8, IGrFvfPackDirection(source + BITANGENT, matrix));
                dest += 12;
            }
            if constexpr (COPIED_BYTES != 0) {
                memcpy(dest, source + TEXCOORDS, COPIED_BYTES);
                dest += COPIED_BYTES;
            }
            if constexpr (ZEROED_BYTES != 0) {
                memset(dest, 0, ZEROED_BYTES);
                dest += ZEROED_BYTES;
            }
        }
        ASSERT(dest == destTerm);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The registry

CFvfConverter::CFvfConverter(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform)
    : m_destFvf(destFvf), m_sourceFvf(sourceFvf), m_transform(transform) {
    ASSERT(transform <= 1);
    ASSERT(transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP));
    THash<CFvfConverter>& registry = IRegistry();
    // Every converter keeps its link at the same place.
    if (registry.LinkOffset() == LINK_OFFSET_UNINIT)
        registry.SetLinkOffset((uintptr_t)&m_hashLink - (uintptr_t)this);
    ASSERT(!IGrFvfFindConverter(destFvf, sourceFvf, transform));
    registry.Insert(this, IHash(destFvf, sourceFvf, transform));
}

const CFvfConverter* IGrFvfFindConverter(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    return IRegistry().Find(IHash(destFvf, sourceFvf, transform), [&](const CFvfConverter& converter) {
        return converter.m_destFvf == destFvf && converter.m_sourceFvf == sourceFvf &&
               converter.m_transform == transform;
    });
}

const CFvfConverter* IGrFvfFirstConverter() {
    return IRegistry().Head();
}

const CFvfConverter* IGrFvfNextConverter(const CFvfConverter* converter) {
    return IRegistry().Next(converter);
}

// ---------------------------------------------------------------------------
// The converters, in the order they register. Not const: their links change.

namespace {

// Position and normal, no texture sets.
TFvfConverter<0x0001, 0x0005, false> s_converter01;
TFvfConverter<0x0005, 0x0001, false> s_converter02;
TFvfConverter<0x0005, 0x0007, true> s_converter03;
// One to four texture sets: normal dropped, zeroed, transformed.
TFvfConverter<0x0101, 0x0105, false> s_converter04;
TFvfConverter<0x0105, 0x0101, false> s_converter05;
TFvfConverter<0x0105, 0x0105, true> s_converter06;
TFvfConverter<0x0101, 0x0103, true> s_converter07;
TFvfConverter<0x0105, 0x0107, true> s_converter08;
TFvfConverter<0x0301, 0x0305, false> s_converter09;
TFvfConverter<0x0305, 0x0301, false> s_converter10;
TFvfConverter<0x0305, 0x0305, true> s_converter11;
TFvfConverter<0x0305, 0x0307, true> s_converter12;
TFvfConverter<0x0701, 0x0705, false> s_converter13;
TFvfConverter<0x0705, 0x0701, false> s_converter14;
TFvfConverter<0x0705, 0x0705, true> s_converter15;
TFvfConverter<0x0705, 0x0707, true> s_converter16;
TFvfConverter<0x0F01, 0x0F05, false> s_converter17;
TFvfConverter<0x0F05, 0x0F01, false> s_converter18;
TFvfConverter<0x0F05, 0x0F05, true> s_converter19;
TFvfConverter<0x0F05, 0x0F07, true> s_converter20;
// Texture sets dropped, after a group transform for the grouped sources.
TFvfConverter<0x0005, 0x0105, false> s_converter21;
TFvfConverter<0x0005, 0x0305, false> s_converter22;
TFvfConverter<0x0005, 0x0705, false> s_converter23;
TFvfConverter<0x0005, 0x0F05, false> s_converter24;
TFvfConverter<0x0005, 0x0107, true> s_converter25;
TFvfConverter<0x0005, 0x0307, true> s_converter26;
TFvfConverter<0x0005, 0x0707, true> s_converter27;
TFvfConverter<0x0005, 0x0F07, true> s_converter28;
// Texture sets added (zeroed) or dropped, with or without matrix 0.
TFvfConverter<0x0705, 0x0105, false> s_converter29;
TFvfConverter<0x0705, 0x0305, false> s_converter30;
TFvfConverter<0x0105, 0x0305, false> s_converter31;
TFvfConverter<0x0705, 0x0105, true> s_converter32;
TFvfConverter<0x0705, 0x0305, true> s_converter33;
TFvfConverter<0x0105, 0x0305, true> s_converter34;
// Normal, tangent and bitangent packed into a tangent frame.
TFvfConverter<0x0141, 0x0135, false> s_converter35;
TFvfConverter<0x0341, 0x0335, false> s_converter36;
TFvfConverter<0x0341, 0x0337, true> s_converter37;
TFvfConverter<0x0343, 0x0337, false> s_converter38;
TFvfConverter<0x0741, 0x0735, false> s_converter39;
TFvfConverter<0x0741, 0x0737, true> s_converter40;
TFvfConverter<0x0743, 0x0737, false> s_converter41;
TFvfConverter<0x0F41, 0x0F37, true> s_converter42;
TFvfConverter<0x0F43, 0x0F37, false> s_converter43;
TFvfConverter<0x0F41, 0x0F35, false> s_converter44;

} // namespace
