; The richer shine pass: the shiny texture's normal n = 2 texel - 1 (t0)
; turned into the world by the rows of t1 to t3 into m, and the cube map
; (t3) sampled along 2 (m . E) m / (m . m) - E, times the shine weight;
; added to the ground below.
ps_1_1
tex t0
texm3x3pad t1, t0_bx2
texm3x3pad t2, t0_bx2
texm3x3vspec t3, t0_bx2
mul r0, t3, v0
