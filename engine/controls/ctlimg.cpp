// The image control and the image-list image control.
//
// Both hold their own references to what they show, taken before the old
// one is released, so a caller may close its handle right after setting it
// and may set the handle that is already shown.

#include "engine/controls/ctlimg.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "engine/gr/grmath.h"
#include "engine/gr/grtransform.h"

#include "base/os/err.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"

namespace {

constexpr uint32_t IMAGE_LAYER = 2;

template <typename H>
H Duplicate(H handle) {
    return handle ? (H)HandleDuplicate((HHandle)handle) : nullptr;
}

template <typename H>
void Replace(H* held, H handle) {
    const H next = Duplicate(handle);
    HandleCloseSafe((HHandle)*held);
    *held = next;
}

void InvalidateImage(FrameId frameId) {
    FrameInvalidateContentFlags(frameId, 1u << IMAGE_LAYER);
    FrameInvalidateSize(frameId);
}

// ---------------------------------------------------------------------------
// The image control.

struct CImg {
    CtlImgImage image = {};
    TArray<CtlImgTransform> transforms;
};

CImg* ImgOf(const FrameMsgHdr& hdr) {
    CImg* const img = static_cast<CImg*>(FrameMsgInstance(hdr));
    ASSERT(img);
    return img;
}

void SetImage(FrameId frameId, CImg* img, const CtlImgImage* image) {
    Replace(&img->image.material, image ? image->material : nullptr);
    if (image) {
        const HGrMaterial held = img->image.material;
        img->image = *image;
        img->image.material = held;
    }
    InvalidateImage(frameId);
}

void SetTransforms(FrameId frameId, CImg* img, const CtlImgTransforms& transforms) {
    ASSERT(!transforms.count || transforms.entries);
    img->transforms.Assign(transforms.entries, transforms.count);
    FrameInvalidateContentFlags(frameId, 1u << IMAGE_LAYER);
}

FrameRect ImageRect(const CtlImgImage& image, const FrameRect& client) {
    if (image.width <= 0 || image.height <= 0)
        return client;
    const float x = client.x0 + image.offset.x;
    const float y = client.y0 + image.offset.y;
    return {x, y, x + image.width, y + image.height};
}

void ApplyTransforms(HGrModel model, const TArray<CtlImgTransform>& transforms) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    for (uint32_t i = 0; i < transforms.Count(); ++i) {
        GrMatrix matrix;
        for (uint32_t row = 0; row < 3; ++row) {
            for (uint32_t column = 0; column < 4; ++column)
                matrix.m[row][column] = transforms[i].rows[row * 4 + column];
        }
        matrix.flags = transforms[i].flags;
        GrTransformLoadMatrix(GR_TRANSFORM_TEXTURE, &matrix);
        GrModelSetTexTransform(model, i);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void BuildImg(FrameId frameId, const CImg& img, const FrameMsgBuildContent& build) {
    if (!(build.invalidLayers & (1u << IMAGE_LAYER)) || !img.image.material)
        return;
    const float* const t = img.image.texRect;
    HGrModel model = nullptr;
    FrameContentAddMaterial(frameId, ImageRect(img.image, build.client), img.image.material, {t[0], t[1]},
                            {t[2] - t[0], t[3] - t[1]}, IMAGE_LAYER, &model);
    if (model && img.transforms.Count())
        ApplyTransforms(model, img.transforms);
}

int MeasureImg(const CImg& img, const FrameMsgMeasure& measure) {
    if (!measure.result || !img.image.material || img.image.width <= 0 || img.image.height <= 0)
        return 0;
    measure.result->width = img.image.offset.x + img.image.width;
    measure.result->height = img.image.offset.y + img.image.height;
    return 1;
}

int OnImgMessage(const FrameMsgHdr& hdr, CImg* img, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_IMG_MSG_SET_IMAGE:
        SetImage(hdr.frameId, img, static_cast<const CtlImgImage*>(msg));
        return 1;
    case CTL_IMG_MSG_SET_TRANSFORMS:
        ASSERT(msg);
        SetTransforms(hdr.frameId, img, *static_cast<const CtlImgTransforms*>(msg));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

// ---------------------------------------------------------------------------
// The image-list image control.

struct CImageList {
    CtlImageListImage image = {};
};

CImageList* ListOf(const FrameMsgHdr& hdr) {
    CImageList* const list = static_cast<CImageList*>(FrameMsgInstance(hdr));
    ASSERT(list);
    return list;
}

void SetListImage(FrameId frameId, CImageList* list, const CtlImageListImage* image) {
    Replace(&list->image.imageList, image ? image->imageList : nullptr);
    list->image.index = image ? image->index : 0;
    InvalidateImage(frameId);
}

void BuildList(FrameId frameId, const CImageList& list, const FrameMsgBuildContent& build) {
    if (!(build.invalidLayers & (1u << IMAGE_LAYER)) || !list.image.imageList)
        return;
    FrameContentAddImage(frameId, build.client, list.image.imageList, list.image.index, IMAGE_LAYER, nullptr);
}

int MeasureList(const CImageList& list, const FrameMsgMeasure& measure) {
    if (!measure.result || !list.image.imageList)
        return 0;
    Coord2f dims;
    FrameImageListGetImageSize(&dims, list.image.imageList);
    measure.result->width = dims.x;
    measure.result->height = dims.y;
    return 1;
}

int OnListMessage(const FrameMsgHdr& hdr, CImageList* list, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_IMGLIST_MSG_GET_IMAGE:
        ASSERT(reply);
        *static_cast<CtlImageListImage*>(reply) = list->image;
        return 1;
    case CTL_IMGLIST_MSG_GET_INDEX:
        ASSERTMSG(reply, "index");
        *static_cast<uint32_t*>(reply) = list->image.index;
        return 1;
    case CTL_IMGLIST_MSG_SET_INDEX:
        list->image.index = (uint32_t)FrameMsgGetValue(msg);
        FrameInvalidateContentFlags(hdr.frameId, 1u << IMAGE_LAYER);
        return 1;
    case CTL_IMGLIST_MSG_SET_IMAGE:
        SetListImage(hdr.frameId, list, static_cast<const CtlImageListImage*>(msg));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

} // namespace

int CtlImgProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        CImg* const img = new CImg;
        FrameMsgInstance(hdr) = img;
        const auto image =
            reinterpret_cast<const CtlImgImage*>(static_cast<const FrameMsgCreate*>(msg)->data);
        if (image)
            SetImage(hdr.frameId, img, image);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        CImg* const img = ImgOf(hdr);
        HandleCloseSafe((HHandle)img->image.material);
        delete img;
        FrameMsgInstance(hdr) = nullptr;
        return 0;
    }
    case FRAME_MSG_BUILD_CONTENT:
        BuildImg(hdr.frameId, *ImgOf(hdr), *static_cast<const FrameMsgBuildContent*>(msg));
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_MEASURE:
        return MeasureImg(*ImgOf(hdr), *static_cast<const FrameMsgMeasure*>(msg)) ||
               FrameDefProc(hdr, msg, reply);
    default:
        if (hdr.msgId >= FRAME_MSG_EX)
            return OnImgMessage(hdr, ImgOf(hdr), msg, reply);
        return FrameDefProc(hdr, msg, reply);
    }
}

int CtlImageListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        CImageList* const list = new CImageList;
        FrameMsgInstance(hdr) = list;
        const auto image =
            reinterpret_cast<const CtlImageListImage*>(static_cast<const FrameMsgCreate*>(msg)->data);
        if (image)
            SetListImage(hdr.frameId, list, image);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        CImageList* const list = ListOf(hdr);
        HandleCloseSafe((HHandle)list->image.imageList);
        delete list;
        FrameMsgInstance(hdr) = nullptr;
        return 0;
    }
    case FRAME_MSG_BUILD_CONTENT:
        BuildList(hdr.frameId, *ListOf(hdr), *static_cast<const FrameMsgBuildContent*>(msg));
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_MEASURE:
        return MeasureList(*ListOf(hdr), *static_cast<const FrameMsgMeasure*>(msg)) ||
               FrameDefProc(hdr, msg, reply);
    default:
        if (hdr.msgId >= FRAME_MSG_EX)
            return OnListMessage(hdr, ListOf(hdr), msg, reply);
        return FrameDefProc(hdr, msg, reply);
    }
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlImgCreate(FrameId parent, uint32_t childCode, uint32_t styles, const CtlImgImage* image) {
    return FrameCreate(parent, styles, childCode, CtlImgProc, reinterpret_cast<uintptr_t>(image), nullptr);
}

FrameId CtlImageListCreate(FrameId parent, uint32_t childCode, uint32_t styles, HFrameImageList imageList,
                           uint32_t index) {
    const CtlImageListImage image = {imageList, index};
    return FrameCreate(parent, styles, childCode, CtlImageListProc, reinterpret_cast<uintptr_t>(&image),
                       nullptr);
}

void CtlImgSetImage(FrameId frameId, HGrMaterial material, const float texRect[4], float width,
                    float height) {
    CtlImgImage image = {material, {0, 0, 1, 1}, width, height, {0, 0}};
    if (texRect) {
        for (uint32_t i = 0; i < 4; ++i)
            image.texRect[i] = texRect[i];
    }
    CtlImgSetImageEx(frameId, image);
}

void CtlImgSetImageEx(FrameId frameId, const CtlImgImage& image) {
    FrameSendMessage(frameId, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
}

void CtlImgSetTransforms(FrameId frameId, uint32_t count, const CtlImgTransform entries[]) {
    const CtlImgTransforms transforms = {count, entries};
    FrameSendMessage(frameId, CTL_IMG_MSG_SET_TRANSFORMS, &transforms, nullptr);
}

void CtlImageListSetImage(FrameId frameId, HFrameImageList imageList, uint32_t index) {
    const CtlImageListImage image = {imageList, index};
    FrameSendMessage(frameId, CTL_IMGLIST_MSG_SET_IMAGE, &image, nullptr);
}

void CtlImageListGetImage(FrameId frameId, HFrameImageList* outImageList, uint32_t* outIndex) {
    CtlImageListImage image = {};
    FrameSendMessage(frameId, CTL_IMGLIST_MSG_GET_IMAGE, nullptr, &image);
    if (outImageList)
        *outImageList = image.imageList;
    if (outIndex)
        *outIndex = image.index;
}

uint32_t CtlImageListGetIndex(FrameId frameId) {
    uint32_t index = 0;
    FrameSendMessage(frameId, CTL_IMGLIST_MSG_GET_INDEX, nullptr, &index);
    return index;
}

void CtlImageListSetIndex(FrameId frameId, uint32_t index) {
    FrameSendMessage(frameId, CTL_IMGLIST_MSG_SET_INDEX, FrameMsgValue(index), nullptr);
}
