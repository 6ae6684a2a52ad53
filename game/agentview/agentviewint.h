// What the stand-in's files share: the report of a call to the test's
// procedure, when one is set.
#pragma once

#include <cstdint>

using AgentId = uint32_t;

void IAvReport(const char call[], AgentId agent, const uint32_t values[], uint32_t count);
void IAvReportF(const char call[], AgentId agent, const double values[], uint32_t count);
