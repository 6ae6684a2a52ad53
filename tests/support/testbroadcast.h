// The broadcast spy: a frame under a root of its own that subscribes to the
// UI broadcasts a test names and copies each payload as it arrives (the
// payload lives only for the broadcast), sized by the table the test gives:
// the payload record of each number as its owning module's header defines it.
// One spy at a time.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

struct TestBroadcast {
    uint32_t msgId;
    std::vector<uint8_t> data; // empty for a broadcast without data
    bool operator==(const TestBroadcast& other) const = default;
};

class CTestBroadcastSpy {
public:
    // Broadcast number -> payload bytes (0: broadcast without data).
    explicit CTestBroadcastSpy(std::map<uint32_t, uint32_t> sizes);
    // The same, listening from a frame under parent in a tree the test
    // already has (a frame system holds one root).
    CTestBroadcastSpy(std::map<uint32_t, uint32_t> sizes, FrameId parent);
    ~CTestBroadcastSpy();
    CTestBroadcastSpy(const CTestBroadcastSpy&) = delete;
    CTestBroadcastSpy& operator=(const CTestBroadcastSpy&) = delete;

    // The broadcasts seen since the last call, in order.
    std::vector<TestBroadcast> Take();

    // Called with each broadcast of the table while it lasts, before it is
    // copied: to read what its pointers point at, or to answer through them
    // as a receiver would.
    std::function<void(uint32_t msgId, const void* msg)> onBroadcast;

    // For a payload that points at what lives only for the broadcast (a
    // text): the bytes to keep of it, made while the broadcast runs, in place
    // of the payload's own.
    using Copier = std::function<std::vector<uint8_t>(const void* msg)>;
    void CopyWith(uint32_t msgId, Copier copier) { m_copiers[msgId] = std::move(copier); }

private:
    static int IProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

    std::map<uint32_t, uint32_t> m_sizes;
    std::map<uint32_t, Copier> m_copiers;
    std::vector<TestBroadcast> m_seen;
    FrameId m_root = 0;
    FrameId m_frame = 0;
};

// One payload of 32-bit words, as the modules lay their payloads out.
std::vector<uint8_t> TestBroadcastWords(std::initializer_list<uint32_t> words);
