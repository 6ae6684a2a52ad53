; Screen-blended bloom, 1 - (1 - b)(1 - scene), written as b (1 - scene) +
; scene: bright parts of the scene take less of the bloom and never clip.
; @const c0 BloomAmount
ps_1_1
tex t0
tex t1
mul_x2 r1, t1, c0
mad r0, r1, 1-t0, t0
