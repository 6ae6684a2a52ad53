; The water with its Fresnel term: the reflection (t1, projected) looked up
; where the perturbation (t0, two signed channels) moves it, mixed into the
; water's own colour by the Fresnel texture's alpha (t2, the view's slope
; across the surface) times twice the Fresnel strength, with the scrolling
; pattern (t3) added in the pattern colour.
; @const c0 waterAbsorption
; @const c1 waterPattern
; @const c2 waterFresnel
ps_2_0
def c4, 0.03, 2, 0, 1
def c5, 0.99, 0.5, 0, 0
dcl t0.xy
dcl t1
dcl t2
dcl t3.xy
dcl_2d s0
dcl_2d s1
dcl_2d s2
dcl_2d s3
texld r0, t0, s0
mul r0.xy, r0, c4.x
mul r0.xy, r0, t1.w
add r1.xy, t1, r0
mov r1.zw, t1
texldp r1, r1, s1
rcp r6.w, t2.w
mul r6.x, t2.x, r6.w
min r6.x, r6.x, c5.x
mov r6.y, c5.y
texld r2, r6, s2
texld r3, t3, s3
mul r4.x, r2.w, c2.x
mul_sat r4.x, r4.x, c4.y
lrp r5, r4.x, r1, c0
mad r5.xyz, r3, c1, r5
mov r5.w, c4.w
mov oC0, r5
