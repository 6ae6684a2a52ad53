// Descriptor rules and record layout.
//
// The layout is that of a C structure of the fields: each field at the next
// offset aligned to its alignment (at most 4), a repeat's groups at the
// stride of their structure. Sizes are figured in 64 bits and capped at
// SIZE_CAP, so that counts of up to 2^24 in every word of a long descriptor
// cannot wrap before the registration's size test refuses them.

#include "net/msg/msgint.h"

#include "base/os/core/err.h"

#include <algorithm>

namespace {

constexpr uint64_t SIZE_CAP = (uint64_t)1 << 40;

bool IIsIntWidth(uint32_t count) {
    return count == 1 || count == 2 || count == 4;
}

// The rules of the fields [first, end); inRepeat for a repeat's group.
const char* ICheckGroup(const MsgField* first, const MsgField* end, bool inRepeat) {
    for (const MsgField* cmd = first; cmd < end; ++cmd) {
        const uint32_t count = MsgFieldGetCount(*cmd);
        switch (MsgFieldGetType(*cmd)) {
        case MSG_TYPE_U32:
        case MSG_TYPE_FLOAT:
        case MSG_TYPE_POINT:
            break;
        case MSG_TYPE_INT:
            if (!IIsIntWidth(count))
                return "an int field is 1, 2 or 4 bytes wide";
            break;
        case MSG_TYPE_BLOCK:
        case MSG_TYPE_WSTR:
            if (!count)
                return "a block or string field has a count";
            break;
        case MSG_TYPE_ARRAY:
            if (!count || MsgFieldGetShift(*cmd) > 2)
                return "an array has a count and elements of 1, 2 or 4 bytes";
            break;
        case MSG_TYPE_COUNT16:
            if (!count || cmd + 1 == end || MsgFieldGetType(cmd[1]) != MSG_TYPE_ARRAY ||
                MsgFieldGetCount(cmd[1]) != count || MsgFieldGetShift(cmd[1]) > 2)
                return "a count16 field is followed by its array of the same count";
            ++cmd;
            break;
        case MSG_TYPE_REPEAT:
            if (inRepeat)
                return "a repeat holds no repeat";
            if (!count || count > MSG_REPEAT_MAX || cmd + 1 == end)
                return "a repeat has a count of 1 to 255 and fields to repeat";
            return ICheckGroup(cmd + 1, end, true);
        default:
            return "a field type is not known";
        }
    }
    return nullptr;
}

} // namespace

const char* IMsgDescCheck(const MsgField desc[], uint32_t count) {
    if (!desc || !count)
        return "a descriptor holds its id";
    return ICheckGroup(desc + 1, desc + count, false);
}

IMsgFieldInfo IMsgFieldGetInfo(const MsgField* cmd) {
    IMsgFieldInfo info{};
    info.type = MsgFieldGetType(*cmd);
    info.count = MsgFieldGetCount(*cmd);
    info.align = 4;
    info.end = cmd + 1;
    switch (info.type) {
    case MSG_TYPE_U32:
    case MSG_TYPE_FLOAT:
        info.bytes = 4;
        break;
    case MSG_TYPE_POINT:
        info.bytes = 8;
        break;
    case MSG_TYPE_INT:
        info.elemBytes = info.count;
        info.bytes = 4;
        break;
    case MSG_TYPE_BLOCK:
        info.elemBytes = 1;
        info.align = 1;
        info.bytes = info.count;
        break;
    case MSG_TYPE_ARRAY:
        info.elemBytes = 1u << MsgFieldGetShift(*cmd);
        info.align = info.elemBytes;
        info.bytes = (uint64_t)info.count * info.elemBytes;
        break;
    case MSG_TYPE_WSTR:
        info.elemBytes = 2;
        info.align = 2;
        info.bytes = (uint64_t)info.count * 2;
        break;
    case MSG_TYPE_COUNT16:
        // The count word, then the elements: aligned already, as they are at
        // most 4 bytes wide.
        info.elemBytes = 1u << MsgFieldGetShift(cmd[1]);
        info.bytes = 4 + (uint64_t)info.count * info.elemBytes;
        info.end = cmd + 2;
        break;
    case MSG_TYPE_REPEAT:
        info.bytes = 4;
        break;
    default:
        ASSERT_SWITCH_DEFAULT(info.type);
    }
    return info;
}

IMsgGroupLayout IMsgGroupMeasure(const MsgField* first, const MsgField* end) {
    IMsgGroupLayout layout{0, 1};
    for (const MsgField* cmd = first; cmd < end;) {
        const IMsgFieldInfo info = IMsgFieldGetInfo(cmd);
        uint64_t bytes = info.bytes;
        if (info.type == MSG_TYPE_REPEAT) {
            const IMsgGroupLayout group = IMsgGroupMeasure(cmd + 1, end);
            layout.align = std::max(layout.align, group.align);
            bytes += (uint64_t)info.count * IMsgGroupGetStride(group);
            cmd = end;
        } else {
            cmd = info.end;
        }
        layout.align = std::max(layout.align, info.align);
        layout.bytes = std::min(IMsgAlignUp(layout.bytes, info.align) + bytes, SIZE_CAP);
    }
    return layout;
}

uint64_t IMsgGroupGetStride(const IMsgGroupLayout& layout) {
    return IMsgAlignUp(layout.bytes, layout.align);
}

uint64_t IMsgDescGetRecordBytes(const MsgField desc[], uint32_t count) {
    // The fields follow the id word at offset 4, where every alignment holds.
    const IMsgGroupLayout fields = IMsgGroupMeasure(desc + 1, desc + count);
    return IMsgAlignUp(4 + fields.bytes, 4);
}
