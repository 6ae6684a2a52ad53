#include "tests/support/testbroadcast.h"

#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"

#include <cstring>

namespace {

CTestBroadcastSpy* s_spy;

} // namespace

CTestBroadcastSpy::CTestBroadcastSpy(std::map<uint32_t, uint32_t> sizes) : m_sizes(std::move(sizes)) {
    if (s_spy)
        abort(); // one spy at a time
    s_spy = this;
    FrameComputeScreenSize(1024, 768);
    m_root = IFrameCreateRoot();
    m_frame = FrameCreate(m_root, 0, 0, IProc, 0, nullptr);
    for (const auto& [msgId, bytes] : m_sizes)
        FrameSubscribe(m_frame, msgId);
}

CTestBroadcastSpy::CTestBroadcastSpy(std::map<uint32_t, uint32_t> sizes, FrameId parent)
    : m_sizes(std::move(sizes)) {
    if (s_spy)
        abort(); // one spy at a time
    s_spy = this;
    m_frame = FrameCreate(parent, 0, 0, IProc, 0, nullptr);
    for (const auto& [msgId, bytes] : m_sizes)
        FrameSubscribe(m_frame, msgId);
}

CTestBroadcastSpy::~CTestBroadcastSpy() {
    if (m_root && FrameExists(m_root))
        FrameDestroy(m_root);
    else if (!m_root && m_frame && FrameExists(m_frame))
        FrameDestroy(m_frame);
    s_spy = nullptr;
}

std::vector<TestBroadcast> CTestBroadcastSpy::Take() {
    std::vector<TestBroadcast> seen;
    seen.swap(m_seen);
    return seen;
}

int CTestBroadcastSpy::IProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const auto size = s_spy ? s_spy->m_sizes.find(hdr.msgId) : std::map<uint32_t, uint32_t>::iterator();
    if (!s_spy || size == s_spy->m_sizes.end())
        return FrameDefProc(hdr, msg, reply);
    if (s_spy->onBroadcast)
        s_spy->onBroadcast(hdr.msgId, msg);
    TestBroadcast seen = {hdr.msgId, {}};
    const auto copier = s_spy->m_copiers.find(hdr.msgId);
    if (msg && copier != s_spy->m_copiers.end()) {
        seen.data = copier->second(msg);
    } else if (msg && size->second) {
        const uint8_t* const first = static_cast<const uint8_t*>(msg);
        seen.data.assign(first, first + size->second);
    }
    s_spy->m_seen.push_back(std::move(seen));
    return 0;
}

std::vector<uint8_t> TestBroadcastWords(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    // An empty payload has no storage to copy to.
    if (!bytes.empty())
        memcpy(bytes.data(), words.begin(), bytes.size());
    return bytes;
}
