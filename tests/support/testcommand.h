// Running standard tools as black-box oracles from tests and benchmarks (a
// reference decoder, for one).
#pragma once

#include <string>
#include <vector>

// Runs a program found on PATH with its arguments and waits for it: its
// exit code, or -1 when it cannot start or does not end normally.
int TestRunCommand(const std::vector<std::string>& argv);
