// The drawn scene the game controls' benchmarks share: the interface's art
// read from a copy of the data archive, one recording device that keeps no
// records and a 1024 x 1024 client area, made once per run.
#pragma once

void UiCtlBenchOpenScene();

// One frame step: layout, content and drawing on the recording driver.
void UiCtlBenchRunStep();
