; The first dome's vertex program: the position at the far plane (depth
; taken from the w row, pulled in a hair so the depth test keeps it), the
; ramps (stages 0 and 2) at the vertex's coordinates, the first clouds
; (stages 1 and 3) moved by their scroll, and the haze as the fog factor:
; the grey level g gives g skyHazeScale.x + skyHazeScale.y.
; @const c0 grWorldViewProj 4
; @const c4 skyCloudScroll1
; @const c5 skyHazeScale
vs_1_1
def c20, 1, 0.99999, 0, 0
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
mov r0.xyz, v0
mov r0.w, c20.x
dp4 oPos.x, r0, c0
dp4 oPos.y, r0, c1
dp4 r1.w, r0, c3
mul oPos.z, r1.w, c20.y
mov oPos.w, r1.w
mov oT0.xy, v2
add oT1.xy, v2, c4
mov oT2.xy, v2
add oT3.xy, v2, c4
mad oFog.x, v1.x, c5.x, c5.y
