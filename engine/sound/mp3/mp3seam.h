// The decoder's test seam: forces the portable variant of the kernels, so
// that tests compare it with the vector variant on the same streams.
#pragma once

// Takes effect at once and for every later frame; false returns to the
// variant the processor probe chose.
void IMp3ForcePlainKernels(bool plain);
