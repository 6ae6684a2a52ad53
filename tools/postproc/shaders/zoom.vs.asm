; The zoom feedback: the source sampled about the screen centre, scaled by
; MotionBlur.y = 2 - zoom and moved by MotionBlur.x = (zoom - 1) / 2, so
; that a zoom above 1 shows the central part of the last frame enlarged.
; @const c0 ScreenDimsInv
; @const c1 MotionBlur
vs_1_1
def c8, 2, -2, 0, 1
def c9, -1, 1, 0, 0
def c10, 0.5, 0.5, 0, 0
dcl_position v0
mul r0, v0, c8
add oPos, r0, c9
mov r1, c0
mad r0, r1, c10, v0
mov r1, c1
mad oT0.xy, r0, r1.y, r1.x
