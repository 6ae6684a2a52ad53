; The simpler shine pass: the cube map along the reflection, times the
; shine weight; added to the ground below.
ps_1_1
tex t0
mul r0, t0, v0
