// The image control and the image-list image control.
//
// Both hold their own references to what they show, taken before the old
// one is released, so a caller may close its handle right after setting it
// and may set the handle that is already shown.

#include "engine/controls/ctlimg.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "engine/gr/grmath.h"
#include "engine/gr/grtransform.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"

namespace {

// Used both as the layer number given to the content calls and as a bit position in layer masks:
// 1u << 2 is 4. The setters invalidate the same bit that the build functions test, so a control
// that drew on another layer than it invalidates would not refresh.
constexpr uint32_t IMAGE_LAYER = 2;

// The controls' messages as they are sent and answered.
using ImgSetImageMsg = TFrameMsgDesc<CTL_IMG_MSG_SET_IMAGE, TFramePtr<CtlImgImage>>;
using ImgSetTransformsMsg = TFrameMsgDesc<CTL_IMG_MSG_SET_TRANSFORMS, TFramePtr<CtlImgTransforms>>;
using ImgListGetImageMsg = TFrameMsgDesc<CTL_IMGLIST_MSG_GET_IMAGE, void, CtlImageListImage>;
using ImgListGetIndexMsg = TFrameMsgDesc<CTL_IMGLIST_MSG_GET_INDEX, void, uint32_t>;
using ImgListSetIndexMsg = TFrameMsgDesc<CTL_IMGLIST_MSG_SET_INDEX, TFrameValue<uint32_t>>;
using ImgListSetImageMsg = TFrameMsgDesc<CTL_IMGLIST_MSG_SET_IMAGE, TFramePtr<CtlImageListImage>>;

// Null stays null and never reaches HandleDuplicate, so "no image" needs no special case in the
// callers. The result is a new reference that the holder must close.
template <typename H>
H Duplicate(H handle) {
    return handle ? (H)HandleDuplicate((HHandle)handle) : nullptr;
}

// Leaves *held owning one reference of its own, or null. The caller's handle is not consumed.
template <typename H>
void Replace(H* held, H handle) {
    const H next = Duplicate(handle);
    HandleCloseSafe((HHandle)*held);
    *held = next;
}

// For changes that can alter the measured size as well as the picture. Changes that cannot, such
// as new transforms or a new list index, invalidate the layer alone and spare the layout.
void InvalidateImage(FrameId frameId) {
    FrameInvalidateContentFlags(frameId, 1u << IMAGE_LAYER);
    FrameInvalidateSize(frameId);
}

// ---------------------------------------------------------------------------
// The image control.

struct CImg {
    CImg() = default;
    // The destructor closes the material, so a copied instance would close the same reference
    // twice.
    CImg(const CImg&) = delete;
    CImg& operator=(const CImg&) = delete;
    ~CImg() { HandleCloseSafe((HHandle)image.material); }

    int OnCreate(const FrameCall& call, const FrameMsgCreate& create);
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure);
    int OnSetImage(const FrameCall& call, const CtlImgImage* image);
    int OnSetTransforms(const FrameCall& call, const CtlImgTransforms* transforms);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CImg::OnCreate>, FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CImg::OnBuild>,
        FrameOnMsg<FRAME_MSG_MEASURE, &CImg::OnMeasure>, FrameOn<ImgSetImageMsg, &CImg::OnSetImage>,
        FrameOn<ImgSetTransformsMsg, &CImg::OnSetTransforms>>;

    // The material in here is the control's own reference, not the handle the caller passed. The
    // other fields are plain copies.
    CtlImgImage image = {};
    // Entry i becomes texture transform i of the model. The array is kept apart from the image, so
    // it stays in force when another image is set.
    TArray<CtlImgTransform> transforms;
};

// A null image releases the material but leaves the rectangle, size and offset as they were. That
// has no effect, because building and measuring both test the material first.
void SetImage(FrameId frameId, CImg* img, const CtlImgImage* image) {
    Replace(&img->image.material, image ? image->material : nullptr);
    if (image) {
        // The struct assignment below overwrites the material with the caller's handle. The
        // duplicated reference is saved and put back around it; otherwise the duplicate would leak
        // and the destructor would close a handle the control does not own.
        const HGrMaterial held = img->image.material;
        img->image = *image;
        img->image.material = held;
    }
    InvalidateImage(frameId);
}

void SetTransforms(FrameId frameId, CImg* img, const CtlImgTransforms& transforms) {
    // A count of 0 is the way to drop all transforms, and entries may then be null.
    ASSERT(!transforms.count || transforms.entries);
    img->transforms.Assign(transforms.entries, transforms.count);
    FrameInvalidateContentFlags(frameId, 1u << IMAGE_LAYER);
}

// With a client of {0, 0, 200, 100}, an offset of {10, 5} and a size of 64 x 32 the result is {10,
// 5, 74, 37}. If either dimension is 0 or less the client rectangle is used whole and the offset
// is ignored. The result is not clipped to the client.
FrameRect ImageRect(const CtlImgImage& image, const FrameRect& client) {
    if (image.width <= 0 || image.height <= 0)
        return client;
    const float x = client.x0 + image.offset.x;
    const float y = client.y0 + image.offset.y;
    return {x, y, x + image.width, y + image.height};
}

// The model call takes an index but no matrix, so each matrix has to be loaded on the texture
// stack just before it. The push and pop keep the caller's texture transform as it was.
void ApplyTransforms(HGrModel model, const TArray<CtlImgTransform>& transforms) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    for (uint32_t i = 0; i < transforms.Count(); ++i) {
        GrMatrix matrix;
        for (uint32_t row = 0; row < 3; ++row) {
            // The twelve floats are stored row by row: row 1, column 2 is rows[6].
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
    // Without a material nothing is added, and when the layer is still valid its existing content
    // must not be added a second time.
    if (!(build.invalidLayers & (1u << IMAGE_LAYER)) || !img.image.material)
        return;
    const float* const t = img.image.texRect;
    HGrModel model = nullptr;
    // The texture rectangle is stored as two corners but passed as a corner and an extent: {0.25,
    // 0, 0.75, 1} becomes {0.25, 0} and {0.5, 1}.
    FrameContentAddMaterial(frameId, ImageRect(img.image, build.client), img.image.material, {t[0], t[1]},
                            {t[2] - t[0], t[3] - t[1]}, IMAGE_LAYER, &model);
    if (model && img.transforms.Count())
        ApplyTransforms(model, img.transforms);
}

// Returns 0, with the result untouched, when the image has no size of its own; OnMeasure then
// falls back to the default.
int MeasureImg(const CImg& img, const FrameMsgMeasure& measure) {
    if (!measure.result || !img.image.material || img.image.width <= 0 || img.image.height <= 0)
        return 0;
    // The offset counts toward the size so that the far corner of ImageRect fits: an offset of
    // {10, 5} with 64 x 32 measures 74 x 37.
    measure.result->width = img.image.offset.x + img.image.width;
    measure.result->height = img.image.offset.y + img.image.height;
    return 1;
}

int CImg::OnCreate(const FrameCall& call, const FrameMsgCreate& create) {
    // The create parameter is a pointer carried as an integer. It is read here and not kept, so
    // the caller's record need only last through the creation.
    if (const auto image = reinterpret_cast<const CtlImgImage*>(create.data))
        SetImage(call.Id(), this, image);
    return 0;
}

int CImg::OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
    BuildImg(call.Id(), *this, build);
    // The base procedure gets the message too, after the image has been added.
    return call.Default();
}

int CImg::OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure) {
    // The base procedure is asked only when MeasureImg has no answer. The || turns the outcome
    // into 0 or 1.
    return MeasureImg(*this, measure) || call.Default();
}

int CImg::OnSetImage(const FrameCall& call, const CtlImgImage* value) {
    // A null value is valid here and clears the image.
    SetImage(call.Id(), this, value);
    return 1;
}

int CImg::OnSetTransforms(const FrameCall& call, const CtlImgTransforms* value) {
    // Unlike the image message, this one does not take null: clearing is done with a record whose
    // count is 0.
    ASSERT(value);
    SetTransforms(call.Id(), this, *value);
    return 1;
}

// ---------------------------------------------------------------------------
// The image-list image control.

struct CImageList {
    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    ~CImageList() { HandleCloseSafe((HHandle)image.imageList); }

    int OnCreate(const FrameCall& call, const FrameMsgCreate& create);
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure);
    int OnGetImage(const FrameCall& call, CtlImageListImage* out);
    int OnGetIndex(const FrameCall& call, uint32_t* out);
    int OnSetIndex(const FrameCall& call, uint32_t index);
    int OnSetImage(const FrameCall& call, const CtlImageListImage* value);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CImageList::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CImageList::OnBuild>,
                                    FrameOnMsg<FRAME_MSG_MEASURE, &CImageList::OnMeasure>,
                                    FrameOn<ImgListGetImageMsg, &CImageList::OnGetImage>,
                                    FrameOn<ImgListGetIndexMsg, &CImageList::OnGetIndex>,
                                    FrameOn<ImgListSetIndexMsg, &CImageList::OnSetIndex>,
                                    FrameOn<ImgListSetImageMsg, &CImageList::OnSetImage>>;

    // The list handle is the control's own reference, released by the destructor.
    CtlImageListImage image = {};
};

// Null drops the list and puts the index back to 0. The fields are set one by one, so the caller's
// handle never overwrites the duplicated one.
void SetListImage(FrameId frameId, CImageList* list, const CtlImageListImage* image) {
    Replace(&list->image.imageList, image ? image->imageList : nullptr);
    list->image.index = image ? image->index : 0;
    InvalidateImage(frameId);
}

void BuildList(FrameId frameId, const CImageList& list, const FrameMsgBuildContent& build) {
    if (!(build.invalidLayers & (1u << IMAGE_LAYER)) || !list.image.imageList)
        return;
    // The index is passed on as it was set; nothing in this control checks it against the list.
    FrameContentAddImage(frameId, build.client, list.image.imageList, list.image.index, IMAGE_LAYER, nullptr);
}

int MeasureList(const CImageList& list, const FrameMsgMeasure& measure) {
    if (!measure.result || !list.image.imageList)
        return 0;
    Coord2f dims;
    // The size comes from the list alone and does not depend on the index. This is why OnSetIndex
    // need not invalidate the size.
    FrameImageListGetImageSize(&dims, list.image.imageList);
    measure.result->width = dims.x;
    measure.result->height = dims.y;
    return 1;
}

int CImageList::OnCreate(const FrameCall& call, const FrameMsgCreate& create) {
    if (const auto value = reinterpret_cast<const CtlImageListImage*>(create.data))
        SetListImage(call.Id(), this, value);
    return 0;
}

int CImageList::OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
    BuildList(call.Id(), *this, build);
    return call.Default();
}

int CImageList::OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure) {
    return MeasureList(*this, measure) || call.Default();
}

int CImageList::OnGetImage(const FrameCall&, CtlImageListImage* reply) {
    // The copy carries no reference of its own, so the handle is good only while something else,
    // such as this control, holds the list. A receiver that keeps it longer must duplicate it.
    ASSERT(reply);
    *reply = image;
    return 1;
}

int CImageList::OnGetIndex(const FrameCall&, uint32_t* out) {
    ASSERTMSG(out, "index");
    *out = image.index;
    return 1;
}

int CImageList::OnSetIndex(const FrameCall& call, uint32_t index) {
    image.index = index;
    FrameInvalidateContentFlags(call.Id(), 1u << IMAGE_LAYER);
    return 1;
}

int CImageList::OnSetImage(const FrameCall& call, const CtlImageListImage* value) {
    SetListImage(call.Id(), this, value);
    return 1;
}

} // namespace

int CtlImgProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CImg>::Proc(hdr, msg, reply);
}

int CtlImageListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CImageList>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlImgCreate(FrameId parent, uint32_t childCode, uint32_t styles, const CtlImgImage* image) {
    return FrameCreate(parent, styles, childCode, CtlImgProc, reinterpret_cast<uintptr_t>(image), nullptr);
}

FrameId CtlImageListCreate(FrameId parent, uint32_t childCode, uint32_t styles, HFrameImageList imageList,
                           uint32_t index) {
    // The record lives on this function's stack. That works because OnCreate copies the index and
    // duplicates the handle instead of keeping the pointer.
    const CtlImageListImage image = {imageList, index};
    return FrameCreate(parent, styles, childCode, CtlImageListProc, reinterpret_cast<uintptr_t>(&image),
                       nullptr);
}

void CtlImgSetImage(FrameId frameId, HGrMaterial material, const float texRect[4], float width,
                    float height) {
    // Every call through here resets the offset to {0, 0}; a caller that wants an offset has to
    // use CtlImgSetImageEx.
    CtlImgImage image = {material, {0, 0, 1, 1}, width, height, {0, 0}};
    if (texRect) {
        for (uint32_t i = 0; i < 4; ++i)
            image.texRect[i] = texRect[i];
    }
    CtlImgSetImageEx(frameId, image);
}

void CtlImgSetImageEx(FrameId frameId, const CtlImgImage& image) {
    FrameSendMsg<ImgSetImageMsg>(frameId, &image);
}

void CtlImgSetTransforms(FrameId frameId, uint32_t count, const CtlImgTransform entries[]) {
    // The record only borrows the caller's array; SetTransforms copies the entries while it
    // handles the message.
    const CtlImgTransforms transforms = {count, entries};
    FrameSendMsg<ImgSetTransformsMsg>(frameId, &transforms);
}

void CtlImageListSetImage(FrameId frameId, HFrameImageList imageList, uint32_t index) {
    const CtlImageListImage image = {imageList, index};
    FrameSendMsg<ImgListSetImageMsg>(frameId, &image);
}

void CtlImageListGetImage(FrameId frameId, HFrameImageList* outImageList, uint32_t* outIndex) {
    const CtlImageListImage image = FrameAskMsg<ImgListGetImageMsg>(frameId);
    if (outImageList)
        *outImageList = image.imageList;
    if (outIndex)
        *outIndex = image.index;
}

uint32_t CtlImageListGetIndex(FrameId frameId) {
    return FrameAskMsg<ImgListGetIndexMsg>(frameId);
}

void CtlImageListSetIndex(FrameId frameId, uint32_t index) {
    FrameSendMsg<ImgListSetIndexMsg>(frameId, index);
}
