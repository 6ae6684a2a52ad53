; The water with its Fresnel term and the sun's highlight: as the Fresnel
; program, with the specular spot (t3, centred on the sun's mirror image)
; added in the specular colour in place of the pattern.
; @const c0 waterAbsorption
; @const c1 waterPattern
; @const c2 waterFresnel
; @const c3 waterSpecularColor
ps_2_0
def c4, 0.03, 2, 0, 1
def c5, 0.99, 0.5, 0, 0
dcl t0.xy
dcl t1
dcl t2
dcl t3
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
rcp r7.w, t3.w
mul_sat r7.xy, t3, r7.w
texld r3, r7, s3
mul r4.x, r2.w, c2.x
mul_sat r4.x, r4.x, c4.y
lrp r5, r4.x, r1, c0
mad r5.xyz, r3.x, c3, r5
mov r5.w, c4.w
mov oC0, r5
