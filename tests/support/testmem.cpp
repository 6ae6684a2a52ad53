/*
 * Counts heap requests by installing an observer for the object's lifetime and keeping the one it
 * replaced. Each observed request is tallied, then passed on to that earlier observer, so nested
 * counts both see it. The destructor puts the earlier observer back, so counts must end in the
 * reverse of the order they began.
 */
#include "tests/support/testmem.h"

#include "base/os/core/memseam.h"

#include <cstring>

CTestMemCount::CTestMemCount() {
    m_previous = IMemSetAllocObserver(Observe, this, &m_previousParam);
}

CTestMemCount::~CTestMemCount() {
    IMemSetAllocObserver(m_previous, m_previousParam, nullptr);
}

size_t CTestMemCount::RequestsFrom(const std::string& sourceFile) const {
    size_t count = 0;
    for (const char* file : m_files) {
        const size_t length = strlen(file);
        // A path shorter than the suffix is ruled out first, as the pointer below would otherwise
        // start before its text.
        if (length >= sourceFile.size() &&
            sourceFile.compare(0, std::string::npos, file + length - sourceFile.size()) == 0)
            ++count;
    }
    return count;
}

void CTestMemCount::Observe(void* param, size_t bytes, const char sourceFile[], int line) {
    // Noting the request allocates too: the thread's observer is off until
    // this one and the counts around it are done.
    void* installedParam = nullptr;
    const MemAllocObserver installed = IMemSetAllocObserver(nullptr, nullptr, &installedParam);
    CTestMemCount* const count = static_cast<CTestMemCount*>(param);
    ++count->m_requests;
    count->m_bytes += bytes;
    count->m_files.push_back(sourceFile ? sourceFile : "");
    if (count->m_previous)
        count->m_previous(count->m_previousParam, bytes, sourceFile, line);
    IMemSetAllocObserver(installed, installedParam, nullptr);
}
