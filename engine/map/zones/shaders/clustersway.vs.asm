; The swaying clusters' vertex program. Each member's vertices carry its
; world place (a, b) in coordinate set 2 and their sway weight w as the
; squared length of their normal (1 at the tips, 0 at the roots: the
; cluster materials light by the light map, never by normals). For s = a
; and s = b the angle t = znAfs.y s + znAfs.w is brought into [-pi, pi)
; a quarter turn back, u = frac(t / 2pi + 1/4) 2pi - pi, so that the cosine
; polynomial in v = u^2 gives sin t:
;   ((((k4 v + k3) v + k2) v + k1) v - 1/2) v + 1.
; The vertex moves by w (znAfs.x sin ta, znAfs.x sin tb, grZhot.x). Stage
; 0 reads the light map at the view-space position through the cluster's
; texture transform, stage 1 the atlas at the model's own coordinates.
; The driver loads each matrix (view-projection, world-view, texture
; transform 0) as four registers, transposed: their rows.
; @const c0 grModelColor
; @const c1 lightAmbient
; @const c2 lightDiffusePlusAmbient
; @const c3 znAfs
; @const c4 znConst3
; @const c5 znConst1
; @const c6 znConst2
; @const c7 grZhot
; @const c8 grViewProj
; @const c12 grWorldView
; @const c16 grTexTrans0
vs_1_1
def c20, 1, 0, 0, 0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dcl_texcoord2 v3
; the weight
dp3 r0.w, v1, v1
; the two angles, range-reduced
mad r1.xy, v3, c3.y, c3.w
mad r1.xy, r1, c4.x, c4.y
frc r2.xy, r1
mad r1.xy, r2, c5.x, c5.y
; their sines
mul r2.xy, r1, r1
mad r3.xy, r2, c6.x, c6.y
mad r3.xy, r3, r2, c6.z
mad r3.xy, r3, r2, c6.w
mad r3.xy, r3, r2, c5.w
mad r3.xy, r3, r2, c5.z
; the moved vertex
mul r4.xy, r3, c3.x
mov r4.z, c7.x
mad r5.xyz, r4, r0.w, v0
mov r5.w, c20.x
dp4 oPos.x, r5, c8
dp4 oPos.y, r5, c9
dp4 oPos.z, r5, c10
dp4 oPos.w, r5, c11
; the light map's coordinates from the view-space position
dp4 r6.x, r5, c12
dp4 r6.y, r5, c13
dp4 r6.z, r5, c14
mov r6.w, c20.x
dp4 oT0.x, r6, c16
dp4 oT0.y, r6, c17
mov oT1.xy, v2
