; The distortion: the 40 x 40 grid moved by three travelling waves, one
; round the screen centre and two along the diagonals, while every vertex
; keeps the texture coordinates of its resting place, so the picture warps.
; With p = v - 0.5, r = |p|, n = p / r and A, F, T = DistortAFT.xyz:
;   s0 = A sin(F r + T), s1 = A sin(F sqrt2 (p.x + p.y) + T),
;   s2 = A sin(F sqrt2 (p.y - p.x) + T)
;   offset = (n.x s0 + sqrt2 (s1 - s2), n.y s0 + sqrt2 (s1 + s2))
; The waves fade over the outer tenth of the screen (weight e, 0 below
; 1/1000) so that the edges stay put; the vertex moves by offset e / 3.
; The program has no sine: each angle is brought into [-pi, pi) by the
; fraction of angle / 2 pi + 1/2 and its sine taken by the Taylor
; polynomial to x^11, whose error there stays below 3e-5.
; @const c0 ScreenDimsInv
; @const c1 DistortAFT
vs_1_1
def c8, 2, -2, 0, 1
def c9, -1, 1, 0, 0
def c10, 0.5, 0.5, 0.125, 0.125
def c11, 0.15915494, 0.5, 6.2831853, -3.1415927
def c12, 1.4142136, -0.5, 10, 1
def c13, -0.16666667, 0.0083333333, -0.00019841270, 0.0000027557319
def c14, -0.000000025052108, 0.001, 0.33333333, 0
dcl_position v0
; the texture coordinates of the resting vertex, as the combines have them
mov r1, c0
mad oT0.xy, r1, c10.xy, v0
mad oT1.xy, r1, c10.zw, v0
; p, r and n
add r0.xy, v0, c12.y
mul r1.xy, r0, r0
add r1.x, r1.x, r1.y
rsq r1.y, r1.x
mul r2.xy, r0, r1.y
mul r1.x, r1.x, r1.y
; the three angles F (r, sqrt2 (p.x + p.y), sqrt2 (p.y - p.x)) + T
add r1.z, r0.x, r0.y
add r1.w, r0.y, -r0.x
mul r1.zw, r1, c12.x
mov r3, c1
mul r1.xzw, r1, r3.y
add r1.xzw, r1, r3.z
; into [-pi, pi)
mad r1.xzw, r1, c11.x, c11.y
frc r4.xy, r1.xz
frc r5.y, r1.w
mov r4.z, r5.y
mad r4.xyz, r4, c11.z, c11.w
; the sines, times A
mul r5.xyz, r4, r4
mov r6.xyz, c14.x
mad r6.xyz, r6, r5, c13.w
mad r6.xyz, r6, r5, c13.z
mad r6.xyz, r6, r5, c13.y
mad r6.xyz, r6, r5, c13.x
mad r6.xyz, r6, r5, c12.w
mul r6.xyz, r6, r4
mul r6.xyz, r6, r3.x
; the offset
add r7.x, r6.y, -r6.z
add r7.y, r6.y, r6.z
mul r7.xy, r7, c12.x
mad r7.xy, r2, r6.x, r7
; the edge weight
add r8.xy, -v0, c12.w
min r8.xy, r8, v0
mul r8.xy, r8, c12.z
min r8.xy, r8, c12.w
mul r8.x, r8.x, r8.y
sge r8.y, r8.x, c14.y
mul r8.x, r8.x, r8.y
mul r8.x, r8.x, c14.z
; the moved vertex, onto the screen
mad r0.xy, r7, r8.x, v0
mov r0.zw, c8
mul r0, r0, c8
add oPos, r0, c9
