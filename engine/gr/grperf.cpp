// Performance counters, frame snapshots and performance graphs.

#include "engine/gr/grperf.h"

#include "engine/gr/grint.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/str.h"

namespace {

constexpr uint32_t SECOND_MS = 1000;
constexpr uint32_t FRAMES_CHUNK = 64;
constexpr uint32_t TOGGLES_MAX = 32;
constexpr uint32_t PERF_GRAPH_KEY = HandleMakeKey("grpg");

struct CFrameSnapshot {
    uint32_t counter[GR_COUNTERS];
    uint32_t time; // millisecond clock at the frame's end
};

// The snapshots from the oldest kept (head) to the newest (tail). Dropped
// heads stay in the array until they are compacted away, so a steady frame
// rate allocates nothing.
class CFrameList {
public:
    CFrameList() : m_items(FRAMES_CHUNK) {}

    uint32_t Count() const { return m_items.Count() - m_head; }
    // Reads without a check, so the list must hold a snapshot. CPerfState ensures that by
    // appending one on each restart, and DropHead by asserting that another remains.
    const CFrameSnapshot* Head() const { return &m_items[m_head]; }
    const CFrameSnapshot* Tail() const { return &m_items.Last(); }
    // The snapshot after the head, null when the head is the tail.
    const CFrameSnapshot* Next() const { return Count() > 1 ? &m_items[m_head + 1] : nullptr; }
    // The one before the tail, null when the tail is the only one.
    const CFrameSnapshot* Prev() const { return Count() > 1 ? &m_items[m_items.Count() - 2] : nullptr; }

    void Append(const uint32_t counters[GR_COUNTERS], uint32_t time) {
        CFrameSnapshot snapshot;
        memcpy(snapshot.counter, counters, sizeof(snapshot.counter));
        snapshot.time = time;
        m_items.Add(snapshot);
    }

    void Clear() {
        m_items.SetCount(0);
        m_head = 0;
    }

    // Compacts once at least 64 heads are dropped and they fill half the array or more: with 130
    // snapshots, when m_head reaches 65. The copy then moves no more snapshots than were dropped,
    // which keeps the cost per frame low. Pointers taken from the list earlier are stale after a
    // compaction.
    void DropHead() {
        ASSERT(Count() > 1);
        if (++m_head < FRAMES_CHUNK || m_head * 2 < m_items.Count())
            return;
        const uint32_t kept = Count();
        memmove(m_items.Data(), m_items.Data() + m_head, kept * sizeof(CFrameSnapshot));
        m_items.SetCount(kept);
        m_head = 0;
    }

private:
    TArray<CFrameSnapshot> m_items;
    uint32_t m_head = 0;
};

// The live sums keep running, and each snapshot is a copy of them at a frame's end. Values per
// period are differences between copies, so nothing has to be zeroed between frames.
struct CPerfState {
    uint32_t live[GR_COUNTERS] = {};
    CFrameList frames;

    CPerfState() { Restart(); }

    // Zeroes the sums before taking the first snapshot, so that both agree on the frame count, as
    // IGrPerfFrameStep asserts at its next call.
    void Restart() {
        memset(live, 0, sizeof(live));
        frames.Clear();
        frames.Append(live, IGrGetMs());
    }
};

CPerfState& State() {
    static CPerfState s_state;
    return s_state;
}

char16_t* DupOrEmpty(const char16_t text[]) {
    return StrDup(text ? text : u"");
}

} // namespace

// ---------------------------------------------------------------------------
// Counters

void IGrPerfAdd(uint32_t counter, uint32_t amount) {
    ASSERT(counter < GR_COUNTERS);
    State().live[counter] += amount;
}

// Takes only the counters named in the assert. GR_COUNTER_FRAMES, for one, must not be raised
// here, or the frame check in IGrPerfFrameStep would fail.
void GrPerfAddCounter(uint32_t counter, uint32_t amount) {
    ASSERT((counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) ||
           (counter == GR_COUNTER_MATERIAL_PASSES) || (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) ||
           (counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || (counter == GR_COUNTER_VIDMEM_RESOURCES) ||
           (counter == GR_COUNTER_VIDMEM_TOTAL));
    State().live[counter] += amount;
}

// The unsigned differences stay right when a sum wraps between two snapshots: head 0xFFFFFFFB and
// tail 5 give 10.
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period) {
    ASSERT(counter < GR_COUNTERS);
    ASSERT(period < GR_PERIODS);
    const CPerfState& state = State();
    const CFrameSnapshot* head = state.frames.Head();
    const CFrameSnapshot* tail = state.frames.Tail();
    switch (period) {
    case GR_PERIOD_AVERAGE: {
        const uint32_t window = tail->counter[counter] - head->counter[counter];
        const uint32_t frames = tail->counter[GR_COUNTER_FRAMES] - head->counter[GR_COUNTER_FRAMES];
        // Needs at least one ended frame since the start or the last reset; until then head and
        // tail are the same snapshot.
        ASSERT(frames);
        // Adding half the divisor rounds to nearest: 100 draw calls over 60 frames give (100 + 30)
        // / 60 = 2.
        return (window + frames / 2) / frames;
    }
    case GR_PERIOD_CURRENT:
        return state.live[counter] - tail->counter[counter];
    case GR_PERIOD_LAST_FRAME: {
        const CFrameSnapshot* prev = state.frames.Prev();
        return prev ? tail->counter[counter] - prev->counter[counter] : 0;
    }
    case GR_PERIOD_SECOND:
        return tail->counter[counter] - head->counter[counter];
    case GR_PERIOD_TOTAL:
        // Stops at the last ended frame, so amounts added during the frame in progress are not in
        // it yet.
        return tail->counter[counter];
    default:
        ASSERT_SWITCH_DEFAULT(period);
    }
}

void IGrPerfFrameStep() {
    CPerfState& state = State();
    uint32_t* const counter = state.live;
    const CFrameList& m_frameList = state.frames;
    ++counter[GR_COUNTER_FRAMES];
    ASSERT(counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1);

    const uint32_t now = IGrGetMs();
    state.frames.Append(counter, now);
    // Keep the newest snapshot that is at least a second old as the head, so
    // the window spans just over one second.
    for (;;) {
        // Fetched anew on each turn, because DropHead changes the head and may move the array.
        const CFrameSnapshot* next = state.frames.Next();
        ASSERT(next);
        // With snapshots at 0, 500 and 1000 and now at 1500, the one at 500 is exactly 1000 ms
        // old, so 0 is dropped and 500 becomes the head. The signed difference also survives a
        // clock wrap. The loop ends at the new snapshot at the latest, whose age is 0, so at least
        // two remain.
        if ((int32_t)(now - next->time) < (int32_t)SECOND_MS)
            break;
        state.frames.DropHead();
    }
}

void IGrPerfReset() {
    State().Restart();
}

void GrPerfLogMissingBlitter(const char[], int, const char[], uint32_t, uint32_t, uint32_t) {}

// ---------------------------------------------------------------------------
// Graphs

class CIGrPerfGraph : public CIGrIdObject {
public:
    CIGrPerfGraph(const char16_t title[], uint32_t seriesCount, const char16_t* const seriesNames[],
                  const uint32_t seriesColors[], const float range[2], uint32_t toggleCount,
                  const char16_t* const toggleNames[])
        : CIGrIdObject(DDI_ID_PERF_GRAPH) {
        m_title = DupOrEmpty(title);
        // The three series arrays grow together, so index i means the same series in each. A
        // missing name becomes an empty string, a missing colour 0, and samples read 0 until the
        // first IGrPerfGraphAddSample.
        for (uint32_t i = 0; i < seriesCount; ++i) {
            m_seriesNames.Add(DupOrEmpty(seriesNames ? seriesNames[i] : nullptr));
            m_seriesColors.Add(seriesColors ? seriesColors[i] : 0);
            m_samples.Add(0.0f);
        }
        if (range) {
            m_range[0] = range[0];
            m_range[1] = range[1];
        }
        for (uint32_t i = 0; i < toggleCount; ++i)
            m_toggleNames.Add(DupOrEmpty(toggleNames ? toggleNames[i] : nullptr));
    }

    ~CIGrPerfGraph() override {
        MemFree(m_title);
        for (char16_t* name : m_seriesNames)
            MemFree(name);
        for (char16_t* name : m_toggleNames)
            MemFree(name);
    }

    char16_t* m_title = nullptr;
    TArray<char16_t*> m_seriesNames;
    TArray<uint32_t> m_seriesColors;
    float m_range[2] = {};
    TArray<char16_t*> m_toggleNames;
    // One bit per toggle, which is why GrPerfGraphCreate allows at most 32. All bits start set.
    uint32_t m_toggleState = 0xFFFFFFFFu;
    TArray<float> m_samples;
};

// Unlike GrPerfGraphCreate, this makes no argument checks and returns a raw pointer instead of a
// handle. The reference taken here belongs to the caller, who gives it up through
// IGrPerfGraphRelease.
CIGrPerfGraph* IGrPerfGraphCreate(const char16_t title[], uint32_t seriesCount,
                                  const char16_t* const seriesNames[], const uint32_t seriesColors[],
                                  const float range[2], uint32_t toggleCount,
                                  const char16_t* const toggleNames[]) {
    CIGrPerfGraph* const graph =
        new CIGrPerfGraph(title, seriesCount, seriesNames, seriesColors, range, toggleCount, toggleNames);
    graph->IncRef();
    return graph;
}

HGrPerfGraph GrPerfGraphCreate(const char16_t title[], uint32_t seriesCount,
                               const char16_t* const seriesNames[], const uint32_t seriesColors[],
                               const float range[2], uint32_t toggleCount,
                               const char16_t* const toggleNames[]) {
    ASSERT(title);
    ASSERT(seriesCount);
    for (uint32_t i = 0; i < seriesCount; ++i) {
        const char16_t* const seriesName = seriesNames ? seriesNames[i] : nullptr;
        ASSERT(seriesName);
    }
    const uint32_t* const seriesColor = seriesColors;
    ASSERT(seriesColor);
    ASSERT(toggleCount <= 32);
    static_assert(TOGGLES_MAX == 32);
    CIGrPerfGraph* const graph =
        new CIGrPerfGraph(title, seriesCount, seriesNames, seriesColors, range, toggleCount, toggleNames);
    return (HGrPerfGraph)HandleCreate(graph, "HGrPerfGraph", PERF_GRAPH_KEY, nullptr, nullptr);
}

void IGrPerfGraphRelease(CIGrPerfGraph* graph) {
    IGrIdObjectRelease(graph);
}

void IGrPerfGraphAddSample(CIGrPerfGraph* graph, const float samples[]) {
    // Copies as many bytes as the graph's own array holds, so the caller must supply one float per
    // series. It comes before the device check, so the graph keeps the newest values even without
    // a default device.
    memcpy(graph->m_samples.Data(), samples, graph->m_samples.Bytes());
    const uint32_t deviceId = IGrDeviceGetDefaultId();
    if (deviceId == DDI_INVALID_ID)
        return;
    // The driver reads the samples at the submission: several samples before
    // it all show the latest values.
    constexpr uint32_t bytes = DdiRecordBytes<DdiCmdPerfGraphSample>();
    void* const record = IGrDeviceAllocCommand(deviceId, GR_QUEUE_DRAW, bytes);
    DdiWriteHead(record, bytes, DDI_CMD_PERF_GRAPH_SAMPLE);
    // The record carries the address of m_samples, not the values. The array is not resized after
    // the constructor, so the address is the same in every record of this graph.
    DdiWritePayload(record, DdiCmdPerfGraphSample{graph->GetId(), 0, graph->m_samples.Data()});
}

void GrPerfGraphAddSample(HGrPerfGraph graph, const float samples[]) {
    // The key is the one given to HandleCreate, which is what makes the cast to CIGrPerfGraph
    // valid.
    CIGrPerfGraph* const ptr = static_cast<CIGrPerfGraph*>(HandleGet((HHandle)graph, PERF_GRAPH_KEY));
    ASSERT(ptr);
    IGrPerfGraphAddSample(ptr, samples);
}

namespace {

// Tests the id before looking it up, so an id the table doesn't hold gives null.
CIGrPerfGraph* FindGraph(uint32_t graphId) {
    if (!IdMgrIsValid(IGrIdGetTable(DDI_ID_PERF_GRAPH), graphId))
        return nullptr;
    return static_cast<CIGrPerfGraph*>(IGrIdGetObject(DDI_ID_PERF_GRAPH, graphId));
}

} // namespace

void DdiPerfGraphGet(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                     const char16_t* const** seriesNames, const uint32_t** seriesColors, const float** range,
                     uint32_t* toggleCount, const char16_t* const** toggleNames, uint32_t* toggleState) {
    const CIGrPerfGraph* const graph = FindGraph(graphId);
    // For an unknown graph only the two counts are written, so the caller must check them before
    // using the other outputs. For a known one the pointers lead into the graph's own storage and
    // last no longer than the graph.
    if (!graph) {
        *seriesCount = 0;
        *toggleCount = 0;
        return;
    }
    *title = graph->m_title;
    *seriesCount = graph->m_seriesNames.Count();
    *seriesNames = graph->m_seriesNames.Data();
    *seriesColors = graph->m_seriesColors.Data();
    *range = graph->m_range;
    *toggleCount = graph->m_toggleNames.Count();
    *toggleNames = graph->m_toggleNames.Data();
    *toggleState = graph->m_toggleState;
}

// Replaces the whole mask, so flipping one toggle means passing the state from DdiPerfGraphGet
// with that bit changed.
void DdiPerfGraphSetToggle(uint32_t graphId, uint32_t toggleState) {
    static_cast<CIGrPerfGraph*>(IGrIdGetObject(DDI_ID_PERF_GRAPH, graphId))->m_toggleState = toggleState;
}
