// What the path map's tests reset between cases. The program never calls it.
#pragma once

// Lets the walker log its next limit message, which it otherwise does once
// a run.
void IPathResetLimitLogForTest();
