/*
 * Opens a log queue reader for the capture's lifetime and copies messages from it on demand. Every
 * query first drains the queue into m_lines, which only grows; m_taken marks how many of those
 * lines the Take methods have handed out. Text and CountLines look at all lines and leave that
 * mark alone, so they can be mixed freely with the Take methods.
 */
#include "tests/support/testlog.h"

#include "tests/support/testsupport.h"

#include "base/rtl/core/log.h"

CTestLogCapture::CTestLogCapture() : m_reader(LogQueueOpen(0)) {}

CTestLogCapture::~CTestLogCapture() {
    LogQueueClose(m_reader);
}

void CTestLogCapture::Collect() {
    int severity = LOG_SEVERITY_NONE;
    while (const char16_t* const text = LogQueueRead(m_reader, &severity))
        m_lines.emplace_back(severity, TestNarrow(text));
}

std::string CTestLogCapture::Text() {
    Collect();
    std::string text;
    for (const auto& line : m_lines)
        text += line.second + "\n";
    return text;
}

std::vector<std::pair<int, std::string>> CTestLogCapture::TakeLines() {
    Collect();
    // Copies only the lines past the mark, which then moves to the end, so a second call with
    // nothing new logged returns an empty list.
    std::vector<std::pair<int, std::string>> lines(m_lines.begin() + (ptrdiff_t)m_taken, m_lines.end());
    m_taken = m_lines.size();
    return lines;
}

std::vector<std::string> CTestLogCapture::TakeTexts() {
    std::vector<std::string> texts;
    for (const auto& line : TakeLines())
        texts.push_back(line.second);
    return texts;
}

std::string CTestLogCapture::TakeText() {
    std::string text;
    for (const auto& line : TakeLines())
        text += line.second + "\n";
    return text;
}

size_t CTestLogCapture::CountLines(const std::string& piece) {
    Collect();
    size_t count = 0;
    for (const auto& line : m_lines)
        count += line.second.find(piece) != std::string::npos;
    return count;
}
