// The image control and the image-list image control.
//
// The image control shows part of a material: the texture rectangle
// {u0, v0, u1, v1} of it, width x height frame units large (0 x 0 fills the
// client rectangle), moved by an offset from the client's bottom-left corner,
// with optional texture transforms. It holds its own reference to the
// material. The image-list image control shows one image of a frame image
// list (engine/frame/frapi.h) over its client rectangle and holds its own
// reference to the list. Without an image either draws nothing.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frtree.h"

#include <cstdint>

// CTL_IMG_MSG_SET_IMAGE.
struct CtlImgImage {
    HGrMaterial material; // or null: no image
    float texRect[4];     // u0, v0 (the top-left), u1, v1
    float width;
    float height;
    FramePoint offset;
};

// One texture transform of CTL_IMG_MSG_SET_TRANSFORMS: three rows of four.
struct CtlImgTransform {
    float rows[12];
    uint32_t flags;
};

struct CtlImgTransforms {
    uint32_t count;
    const CtlImgTransform* entries; // count entries (null when count is 0)
};

// CTL_IMGLIST_MSG_GET_IMAGE and CTL_IMGLIST_MSG_SET_IMAGE, and the create parameter (or null).
struct CtlImageListImage {
    HFrameImageList imageList; // or null
    uint32_t index;
};

// The create parameter: a const CtlImgImage*, or null.
int CtlImgProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The create parameter: a const CtlImageListImage*, or null.
int CtlImageListProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

FrameId CtlImgCreate(FrameId parent, uint32_t childCode, uint32_t styles, const CtlImgImage* image);
FrameId CtlImageListCreate(FrameId parent, uint32_t childCode, uint32_t styles, HFrameImageList imageList,
                           uint32_t index);

// The whole texture (rect null: 0..1) at width x height.
void CtlImgSetImage(FrameId frameId, HGrMaterial material, const float texRect[4], float width, float height);
void CtlImgSetImageEx(FrameId frameId, const CtlImgImage& image);
void CtlImgSetTransforms(FrameId frameId, uint32_t count, const CtlImgTransform entries[]);

void CtlImageListSetImage(FrameId frameId, HFrameImageList imageList, uint32_t index);
// Either output may be null; the list is a borrowed handle.
void CtlImageListGetImage(FrameId frameId, HFrameImageList* outImageList, uint32_t* outIndex);
uint32_t CtlImageListGetIndex(FrameId frameId);
void CtlImageListSetIndex(FrameId frameId, uint32_t index);
