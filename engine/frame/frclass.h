// Typed frame classes: the kit every frame class is written with.
//
// A class is a C++ type T. The kit's procedure, TFrameClass<T>::Proc, is what
// joins a frame's chain: it makes the T of the frame on FRAME_MSG_CREATE,
// keeps it in the class's instance slot, hands every message to the member
// function the class names for it, and retires the T after
// FRAME_MSG_DESTROY (the frame system frees it once no handler runs any
// more, so a handler that destroyed its own frame may finish). A message the
// class does not name passes down the chain.
//
// A message reaches its handler as its own record. Each message id is tied
// to its record once, by a descriptor (TFrameMsgDesc): the frame system's
// messages below in TFrameMsgOf, a control's messages beside its message
// numbers. The handler's parameters follow from the descriptor and are
// checked by the compiler:
//   - no block:           int OnX(const FrameCall& call)
//   - a value (TFrameValue<V>): int OnX(const FrameCall& call, V value)
//   - data by address, maybe null (TFramePtr<V>): int OnX(const FrameCall& call, const V* data)
//   - a record B:         int OnX(const FrameCall& call, const B& msg)
//   - with a reply R:     the same with R* reply last (null when the sender gave none)
// Senders of a control's messages use FrameSendMsg<Desc>, so that a value
// never reaches a handler that reads a record: ids that two classes give
// two meanings have two descriptors.
//
// A class names:
//   static FrameProc BaseProc();          its base class, or nullptr (optional)
//   using Handlers = TFrameHandlers<FrameOn<Desc, &T::OnX>, ...>;
// and may name static void OnBaseClass(const FrameMsgGetBaseClass&) to
// change the new frame's styles or the base's data while the chain is built,
// and int OnUnhandled(const FrameCall&) for the messages its table does not
// name (a class that hands them on to another frame; by default they pass
// down the chain).
// T is made with its default constructor; its create handler, if it names
// one, reads the create data.
#pragma once

#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/core/err.h"

#include <cstdint>
#include <type_traits>

// ---------------------------------------------------------------------------
// Descriptors.

// The frame system's own messages; a message without an entry has no handler.
template <uint32_t Id>
struct TFrameMsgOf;

template <>
struct TFrameMsgOf<FRAME_MSG_CONTENT> : TFrameMsgDesc<FRAME_MSG_CONTENT, FrameMsgContent> {};
template <>
struct TFrameMsgOf<FRAME_MSG_ACTIVATE> : TFrameMsgDesc<FRAME_MSG_ACTIVATE, TFrameValue<uint32_t>> {};
template <>
struct TFrameMsgOf<FRAME_MSG_CHAR> : TFrameMsgDesc<FRAME_MSG_CHAR, FrameMsgChar> {};
template <>
struct TFrameMsgOf<FRAME_MSG_CLOSE_QUERY> : TFrameMsgDesc<FRAME_MSG_CLOSE_QUERY, void, uint32_t> {};
template <>
struct TFrameMsgOf<FRAME_MSG_BUILD_CONTENT> : TFrameMsgDesc<FRAME_MSG_BUILD_CONTENT, FrameMsgBuildContent> {};
template <>
struct TFrameMsgOf<FRAME_MSG_CREATE> : TFrameMsgDesc<FRAME_MSG_CREATE, FrameMsgCreate> {};
template <>
struct TFrameMsgOf<FRAME_MSG_CREATED> : TFrameMsgDesc<FRAME_MSG_CREATED> {};
template <>
struct TFrameMsgOf<FRAME_MSG_DESTROY> : TFrameMsgDesc<FRAME_MSG_DESTROY> {};
template <>
struct TFrameMsgOf<FRAME_MSG_ENABLE> : TFrameMsgDesc<FRAME_MSG_ENABLE, TFrameValue<uint32_t>> {};
template <>
struct TFrameMsgOf<FRAME_MSG_DEVICE_MODE> : TFrameMsgDesc<FRAME_MSG_DEVICE_MODE> {};
template <>
struct TFrameMsgOf<FRAME_MSG_MARGINS> : TFrameMsgDesc<FRAME_MSG_MARGINS, void, FrameMargins> {};
template <>
struct TFrameMsgOf<FRAME_MSG_HITTEST> : TFrameMsgDesc<FRAME_MSG_HITTEST, FrameMsgHitTest> {};
template <>
struct TFrameMsgOf<FRAME_MSG_HITTEST_NONCLIENT>
    : TFrameMsgDesc<FRAME_MSG_HITTEST_NONCLIENT, FrameMsgHitTest> {};
template <>
struct TFrameMsgOf<FRAME_MSG_IME_CANDIDATE_UPDATE>
    : TFrameMsgDesc<FRAME_MSG_IME_CANDIDATE_UPDATE, FrameMsgImeCandidates> {};
template <>
struct TFrameMsgOf<FRAME_MSG_IME_CANDIDATE_CLOSE> : TFrameMsgDesc<FRAME_MSG_IME_CANDIDATE_CLOSE> {};
template <>
struct TFrameMsgOf<FRAME_MSG_IME_CANDIDATE_OPEN>
    : TFrameMsgDesc<FRAME_MSG_IME_CANDIDATE_OPEN, FrameMsgImeCandidates> {};
template <>
struct TFrameMsgOf<FRAME_MSG_IME_STATE> : TFrameMsgDesc<FRAME_MSG_IME_STATE, FrameMsgImeState> {};
template <>
struct TFrameMsgOf<FRAME_MSG_IME_READING_CLOSE> : TFrameMsgDesc<FRAME_MSG_IME_READING_CLOSE> {};
template <>
struct TFrameMsgOf<FRAME_MSG_IME_READING> : TFrameMsgDesc<FRAME_MSG_IME_READING, FrameMsgImeReading> {};
template <>
struct TFrameMsgOf<FRAME_MSG_IME_SELECTION> : TFrameMsgDesc<FRAME_MSG_IME_SELECTION, FrameMsgImeSelection> {};
template <>
struct TFrameMsgOf<FRAME_MSG_IME_COMPOSITION>
    : TFrameMsgDesc<FRAME_MSG_IME_COMPOSITION, FrameMsgImeComposition> {};
template <>
struct TFrameMsgOf<FRAME_MSG_KEY_DOWN> : TFrameMsgDesc<FRAME_MSG_KEY_DOWN, FrameMsgKey> {};
template <>
struct TFrameMsgOf<FRAME_MSG_FOCUS> : TFrameMsgDesc<FRAME_MSG_FOCUS, TFrameValue<uint32_t>> {};
template <>
struct TFrameMsgOf<FRAME_MSG_KEY_UP> : TFrameMsgDesc<FRAME_MSG_KEY_UP, FrameMsgKey> {};
template <>
struct TFrameMsgOf<FRAME_MSG_OPACITY> : TFrameMsgDesc<FRAME_MSG_OPACITY, float> {};
template <>
struct TFrameMsgOf<FRAME_MSG_MOUSE_DOWN> : TFrameMsgDesc<FRAME_MSG_MOUSE_DOWN, FrameMsgMouse> {};
template <>
struct TFrameMsgOf<FRAME_MSG_MOUSE_OVER> : TFrameMsgDesc<FRAME_MSG_MOUSE_OVER, TFrameValue<uint32_t>> {};
template <>
struct TFrameMsgOf<FRAME_MSG_DRAG_END> : TFrameMsgDesc<FRAME_MSG_DRAG_END, FrameMsgDragSource> {};
template <>
struct TFrameMsgOf<FRAME_MSG_DRAG_MOVE> : TFrameMsgDesc<FRAME_MSG_DRAG_MOVE, FrameMsgDragSource> {};
template <>
struct TFrameMsgOf<FRAME_MSG_DROP> : TFrameMsgDesc<FRAME_MSG_DROP, FrameMsgDragTarget> {};
template <>
struct TFrameMsgOf<FRAME_MSG_DRAG_OVER> : TFrameMsgDesc<FRAME_MSG_DRAG_OVER, TFrameValue<uint32_t>> {};
template <>
struct TFrameMsgOf<FRAME_MSG_DRAG_QUERY> : TFrameMsgDesc<FRAME_MSG_DRAG_QUERY, FrameMsgDragTarget> {};
template <>
struct TFrameMsgOf<FRAME_MSG_NONCLIENT_STATE>
    : TFrameMsgDesc<FRAME_MSG_NONCLIENT_STATE, FrameMsgNonClientState> {};
template <>
struct TFrameMsgOf<FRAME_MSG_MOUSE_MOVE> : TFrameMsgDesc<FRAME_MSG_MOUSE_MOVE, FrameMsgMouse> {};
template <>
struct TFrameMsgOf<FRAME_MSG_MOUSE_MOVE_RELATIVE>
    : TFrameMsgDesc<FRAME_MSG_MOUSE_MOVE_RELATIVE, FrameMsgMouse> {};
template <>
struct TFrameMsgOf<FRAME_MSG_MOUSE_UP> : TFrameMsgDesc<FRAME_MSG_MOUSE_UP, FrameMsgMouse> {};
template <>
struct TFrameMsgOf<FRAME_MSG_MOUSE_WHEEL> : TFrameMsgDesc<FRAME_MSG_MOUSE_WHEEL, FrameMsgMouse> {};
template <>
struct TFrameMsgOf<FRAME_MSG_NOTIFY> : TFrameMsgDesc<FRAME_MSG_NOTIFY, FrameMsgNotify> {};
// The reply: non-zero when the frame consumed its own notification.
template <>
struct TFrameMsgOf<FRAME_MSG_NOTIFY_SELF> : TFrameMsgDesc<FRAME_MSG_NOTIFY_SELF, FrameMsgNotify, uint32_t> {};
template <>
struct TFrameMsgOf<FRAME_MSG_RECT_CHANGED> : TFrameMsgDesc<FRAME_MSG_RECT_CHANGED, FrameMsgRectChanged> {};
template <>
struct TFrameMsgOf<FRAME_MSG_CACHE_INVALID> : TFrameMsgDesc<FRAME_MSG_CACHE_INVALID, FrameMsgCacheInvalid> {};
template <>
struct TFrameMsgOf<FRAME_MSG_SHOW> : TFrameMsgDesc<FRAME_MSG_SHOW, TFrameValue<uint32_t>> {};
template <>
struct TFrameMsgOf<FRAME_MSG_LAYOUT> : TFrameMsgDesc<FRAME_MSG_LAYOUT, FrameMsgLayout> {};
template <>
struct TFrameMsgOf<FRAME_MSG_MEASURE> : TFrameMsgDesc<FRAME_MSG_MEASURE, FrameMsgMeasure> {};
template <>
struct TFrameMsgOf<FRAME_MSG_TEXT_STYLE> : TFrameMsgDesc<FRAME_MSG_TEXT_STYLE> {};
template <>
struct TFrameMsgOf<FRAME_MSG_TEXT> : TFrameMsgDesc<FRAME_MSG_TEXT, FrameMsgTextDecoded> {};
template <>
struct TFrameMsgOf<FRAME_MSG_TIMER> : TFrameMsgDesc<FRAME_MSG_TIMER, FrameMsgTimer> {};
template <>
struct TFrameMsgOf<FRAME_MSG_MOVE_BEGIN> : TFrameMsgDesc<FRAME_MSG_MOVE_BEGIN> {};
template <>
struct TFrameMsgOf<FRAME_MSG_MOVE_END> : TFrameMsgDesc<FRAME_MSG_MOVE_END> {};
template <>
struct TFrameMsgOf<FRAME_MSG_SIZE_BEGIN> : TFrameMsgDesc<FRAME_MSG_SIZE_BEGIN> {};
template <>
struct TFrameMsgOf<FRAME_MSG_SIZE_END> : TFrameMsgDesc<FRAME_MSG_SIZE_END> {};
template <>
struct TFrameMsgOf<FRAME_MSG_UPDATE> : TFrameMsgDesc<FRAME_MSG_UPDATE, FrameMsgUpdate> {};
template <>
struct TFrameMsgOf<FRAME_MSG_STEP_BEGIN> : TFrameMsgDesc<FRAME_MSG_STEP_BEGIN, FrameMsgStepBegin> {};
template <>
struct TFrameMsgOf<FRAME_MSG_IME_LANGUAGE> : TFrameMsgDesc<FRAME_MSG_IME_LANGUAGE, FrameMsgImeLanguage> {};
template <>
struct TFrameMsgOf<FRAME_MSG_KEY_MAP_CHANGED> : TFrameMsgDesc<FRAME_MSG_KEY_MAP_CHANGED> {};
template <>
struct TFrameMsgOf<FRAME_MSG_FONT_SET_CHANGED>
    : TFrameMsgDesc<FRAME_MSG_FONT_SET_CHANGED, FrameMsgFontSetChanged> {};
template <>
struct TFrameMsgOf<FRAME_MSG_MOUSE_OVER_CHANGED>
    : TFrameMsgDesc<FRAME_MSG_MOUSE_OVER_CHANGED, FrameMsgMouseOverChanged> {};
template <>
struct TFrameMsgOf<FRAME_MSG_ASYNC_RESULT> : TFrameMsgDesc<FRAME_MSG_ASYNC_RESULT, FrameMsgAsyncResult> {};
template <>
struct TFrameMsgOf<FRAME_MSG_RENDER> : TFrameMsgDesc<FRAME_MSG_RENDER, FrameMsgRender> {};
template <>
struct TFrameMsgOf<FRAME_MSG_RENDER_DONE> : TFrameMsgDesc<FRAME_MSG_RENDER_DONE> {};
template <>
struct TFrameMsgOf<FRAME_MSG_SCREEN_SIZE> : TFrameMsgDesc<FRAME_MSG_SCREEN_SIZE> {};

// ---------------------------------------------------------------------------
// A call of a handler: the message as the dispatcher built it.

struct FrameCall {
    FrameId Id() const { return hdr.frameId; }
    uint32_t Styles() const { return hdr.styles; }
    // Passes the message on down the chain, as it came.
    int Default() const { return FrameDefProc(hdr, msg, reply); }

    const FrameMsgHdr& hdr;
    const void* msg;
    void* reply;
};

// ---------------------------------------------------------------------------
// Handlers.

namespace IFrameKit {

template <class B>
struct TIsValue : std::false_type {};
template <class V>
struct TIsValue<TFrameValue<V>> : std::true_type {};
template <class B>
struct TIsPtr : std::false_type {};
template <class V>
struct TIsPtr<TFramePtr<V>> : std::true_type {};

// The member function type a handler of Desc in class T must have.
template <class T, class Block, class Reply>
struct THandlerType {
    using Type = int (T::*)(const FrameCall&, const Block&, Reply*);
};
template <class T>
struct THandlerType<T, void, void> {
    using Type = int (T::*)(const FrameCall&);
};
template <class T, class Reply>
struct THandlerType<T, void, Reply> {
    using Type = int (T::*)(const FrameCall&, Reply*);
};
template <class T, class V>
struct THandlerType<T, TFrameValue<V>, void> {
    using Type = int (T::*)(const FrameCall&, V);
};
template <class T, class V, class Reply>
struct THandlerType<T, TFrameValue<V>, Reply> {
    using Type = int (T::*)(const FrameCall&, V, Reply*);
};
template <class T, class V>
struct THandlerType<T, TFramePtr<V>, void> {
    using Type = int (T::*)(const FrameCall&, const V*);
};
template <class T, class V, class Reply>
struct THandlerType<T, TFramePtr<V>, Reply> {
    using Type = int (T::*)(const FrameCall&, const V*, Reply*);
};
template <class T, class Block>
struct THandlerType<T, Block, void> {
    using Type = int (T::*)(const FrameCall&, const Block&);
};

template <class V>
V ValueOf(const void* msg) {
    return (V)FrameMsgGetValue(msg);
}

} // namespace IFrameKit

// One entry of a class's handler table: the message of Desc goes to Fn.
template <class Desc, auto Fn>
struct FrameOn {
    static constexpr uint32_t id = Desc::id;
    using Block = typename Desc::BlockType;
    using Reply = typename Desc::ReplyType;

    template <class T>
    static int Call(T& self, const FrameCall& call) {
        static_assert(std::is_same_v<decltype(Fn), typename IFrameKit::THandlerType<T, Block, Reply>::Type>,
                      "the handler's parameters are not those of its message");
        Reply* const reply = static_cast<Reply*>(call.reply);
        if constexpr (std::is_void_v<Block>) {
            if constexpr (std::is_void_v<Reply>)
                return (self.*Fn)(call);
            else
                return (self.*Fn)(call, reply);
        } else if constexpr (IFrameKit::TIsValue<Block>::value) {
            const auto value = IFrameKit::ValueOf<typename Block::Type>(call.msg);
            if constexpr (std::is_void_v<Reply>)
                return (self.*Fn)(call, value);
            else
                return (self.*Fn)(call, value, reply);
        } else if constexpr (IFrameKit::TIsPtr<Block>::value) {
            const auto* const data = static_cast<const typename Block::Type*>(call.msg);
            if constexpr (std::is_void_v<Reply>)
                return (self.*Fn)(call, data);
            else
                return (self.*Fn)(call, data, reply);
        } else {
            ASSERTMSG(call.msg, "msg");
            const Block& block = *static_cast<const Block*>(call.msg);
            if constexpr (std::is_void_v<Reply>)
                return (self.*Fn)(call, block);
            else
                return (self.*Fn)(call, block, reply);
        }
    }
};

// A frame-system message's entry: FrameOnMsg<FRAME_MSG_TIMER, &T::OnTimer>.
template <uint32_t Id, auto Fn>
using FrameOnMsg = FrameOn<TFrameMsgOf<Id>, Fn>;

// A class's handler table; the compiler holds it to one handler per message.
template <class... Entries>
struct TFrameHandlers {
    static constexpr bool Distinct() {
        constexpr uint32_t ids[] = {Entries::id..., 0};
        for (uint32_t a = 0; a < sizeof...(Entries); ++a) {
            for (uint32_t b = a + 1; b < sizeof...(Entries); ++b) {
                if (ids[a] == ids[b])
                    return false;
            }
        }
        return true;
    }
    static_assert(Distinct(), "two handlers for one message");

    // True when the table names the message, its answer in *result.
    template <class T>
    static bool Dispatch([[maybe_unused]] T& self, [[maybe_unused]] const FrameCall& call,
                         [[maybe_unused]] int* result) {
        return ((call.hdr.msgId == Entries::id ? (*result = Entries::Call(self, call), true) : false) || ...);
    }
};

// ---------------------------------------------------------------------------
// Senders.

// What FrameSendMsg takes for a block and a reply of each kind.
template <class Block>
struct TFrameBlockArg {
    using Type = const Block&;
    static const void* Pass(const Block& block) { return &block; }
};
template <class V>
struct TFrameBlockArg<TFrameValue<V>> {
    using Type = V;
    static const void* Pass(V value) { return FrameMsgValue((uintptr_t)value); }
};
template <class V>
struct TFrameBlockArg<TFramePtr<V>> {
    using Type = const V*;
    static const void* Pass(const V* data) { return data; }
};
// Messages without a block take none; this only keeps the overloads well formed.
struct FrameNoBlock {};
template <>
struct TFrameBlockArg<void> {
    using Type = FrameNoBlock;
};
template <class Reply>
struct TFrameReplyArg {
    using Type = Reply*;
};
struct FrameNoReply {};
template <>
struct TFrameReplyArg<void> {
    using Type = FrameNoReply;
};

template <class Desc>
constexpr bool FrameMsgHasBlock = !std::is_void_v<typename Desc::BlockType>;

namespace IFrameKit {

template <class Desc>
int Send(FrameId frameId, const void* msg, typename TFrameReplyArg<typename Desc::ReplyType>::Type reply) {
    static_assert(Desc::id >= FRAME_MSG_EX, "the frame system sends its own messages");
    void* replyCell = nullptr;
    if constexpr (!std::is_void_v<typename Desc::ReplyType>)
        replyCell = reply;
    return FrameSendMessage(frameId, Desc::id, msg, replyCell);
}

} // namespace IFrameKit

// Sends a control's message with its block and reply as its descriptor
// names them: FrameSendMsg<CtlListSelectMsg>(list, row).
template <class Desc>
requires FrameMsgHasBlock<Desc>
int FrameSendMsg(FrameId frameId, typename TFrameBlockArg<typename Desc::BlockType>::Type block,
                 typename TFrameReplyArg<typename Desc::ReplyType>::Type reply = {}) {
    return IFrameKit::Send<Desc>(frameId, TFrameBlockArg<typename Desc::BlockType>::Pass(block), reply);
}
template <class Desc>
requires(!FrameMsgHasBlock<Desc>) int FrameSendMsg(
    FrameId frameId, typename TFrameReplyArg<typename Desc::ReplyType>::Type reply = {}) {
    return IFrameKit::Send<Desc>(frameId, nullptr, reply);
}

// A question: the reply's value, initial when no class answered it (or the
// frame is gone).
template <class Desc>
requires FrameMsgHasBlock<Desc>
typename Desc::ReplyType FrameAskMsg(FrameId frameId,
                                     typename TFrameBlockArg<typename Desc::BlockType>::Type block,
                                     typename Desc::ReplyType initial = {}) {
    typename Desc::ReplyType value = initial;
    FrameSendMsg<Desc>(frameId, block, &value);
    return value;
}
template <class Desc>
requires(!FrameMsgHasBlock<Desc>) typename Desc::ReplyType
    FrameAskMsg(FrameId frameId, typename Desc::ReplyType initial = {}) {
    typename Desc::ReplyType value = initial;
    FrameSendMsg<Desc>(frameId, &value);
    return value;
}

// Passes a message of Desc down the chain below the class handling call,
// in place of the message call carries: a class whose own message means one
// of its base's (a text button's colour is its text's colour) answers it so.
template <class Desc>
requires FrameMsgHasBlock<Desc>
int FramePassMsg(const FrameCall& call, typename TFrameBlockArg<typename Desc::BlockType>::Type block,
                 typename TFrameReplyArg<typename Desc::ReplyType>::Type reply = {}) {
    FrameMsgHdr down = call.hdr;
    down.msgId = Desc::id;
    void* replyCell = nullptr;
    if constexpr (!std::is_void_v<typename Desc::ReplyType>)
        replyCell = reply;
    return FrameDefProc(down, TFrameBlockArg<typename Desc::BlockType>::Pass(block), replyCell);
}

// ---------------------------------------------------------------------------
// The class procedure.

template <class T>
class TFrameClass {
public:
    static int Proc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
        switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE_CLASS:
            return OnGetBaseClass(*static_cast<const FrameMsgGetBaseClass*>(msg));
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_EXIT:
            return 0;
        case FRAME_MSG_CREATE:
            return OnCreate(hdr, msg, reply);
        case FRAME_MSG_DESTROY:
            return OnDestroy(hdr, msg, reply);
        default:
            break;
        }
        T* const self = static_cast<T*>(FrameMsgInstance(hdr));
        ASSERT(self);
        const FrameCall call = {hdr, msg, reply};
        int result = 0;
        if (T::Handlers::Dispatch(*self, call, &result))
            return result;
        if constexpr (requires { self->OnUnhandled(call); })
            return self->OnUnhandled(call);
        else
            return FrameDefProc(hdr, msg, reply);
    }

private:
    static int OnGetBaseClass(const FrameMsgGetBaseClass& block) {
        if constexpr (requires { T::BaseProc(); })
            *block.baseProc = T::BaseProc();
        if constexpr (requires { T::OnBaseClass(block); })
            T::OnBaseClass(block);
        return 0;
    }

    static int OnCreate(const FrameMsgHdr& hdr, const void* msg, void* reply) {
        ASSERT(!FrameMsgInstance(hdr));
        T* const self = new T;
        FrameMsgInstance(hdr) = self;
        const FrameCall call = {hdr, msg, reply};
        int result = 0;
        T::Handlers::Dispatch(*self, call, &result);
        return result;
    }

    static int OnDestroy(const FrameMsgHdr& hdr, const void* msg, void* reply) {
        T* const self = static_cast<T*>(FrameMsgInstance(hdr));
        if (!self)
            return 0;
        const FrameCall call = {hdr, msg, reply};
        int result = 0;
        T::Handlers::Dispatch(*self, call, &result);
        FrameMsgInstance(hdr) = nullptr;
        FrameRetireInstance(self, [](void* instance) { delete static_cast<T*>(instance); });
        return result;
    }
};
