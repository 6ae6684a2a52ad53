// A property context for a test: made with every slot the binary's modules
// registered (the game-state modules' records among them), current on the
// test's thread while the scope lives, destroyed after. Its clock is started
// at TEST_PROP_START_SECONDS (seconds since 2001) and millisecond 0, and moves
// only with TimeAdvance.
#pragma once

#include <cstdint>

struct PropContext;

constexpr uint32_t TEST_PROP_START_SECONDS = 800000000;

class CTestPropScope {
public:
    explicit CTestPropScope(uint32_t flags = 1 /* PROP_CONTEXT_INTERACTIVE */);
    ~CTestPropScope();
    CTestPropScope(const CTestPropScope&) = delete;
    CTestPropScope& operator=(const CTestPropScope&) = delete;

    PropContext* Get() const { return m_context; }
    // Makes this context current (another scope's may have been made since).
    void Enter() const;

private:
    PropContext* m_context;
    PropContext* m_previous;
};
