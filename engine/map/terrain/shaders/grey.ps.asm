; The grey pass of the fixed material (display mode 4): constant grey at
; half weight over the lit ground the pass before drew.
ps_1_1
def c0, 0.5, 0.5, 0.5, 0.5
mov r0, c0
