; Sound benchmark, as a CMD program: the cassette port toggled as fast as a loop can (every
; 30 cycles, 59,136 level changes a second), while all three channels of the sound chip play
; with noise on every channel and channel A following the repeating triangle envelope.
        org 7000h - 4
        db 01h                          ; load record: length (with the address), address
        db code_end - code_start + 2
        dw code_start
code_start:
        di
        ld hl, registers
        ld c, 0
setup:  ld a, c                         ; registers 0-13 from the table
        out (1Fh), a
        ld a, (hl)
        out (1Eh), a
        inc hl
        inc c
        ld a, c
        cp 14
        jr nz, setup
        xor a
toggle: xor 3                           ; 7
        out (0FFh), a                   ; 11
        jr toggle                       ; 12
registers:
        db 64, 0                        ; channel A: period 64, 1,733 Hz
        db 150, 0                       ; channel B: 739 Hz
        db 0, 1                         ; channel C: period 256, 433 Hz
        db 7                            ; noise period 7
        db 0                            ; mixer: every tone and every noise on
        db 10h, 0Fh, 0Ch                ; A by the envelope, B and C fixed
        db 0, 8                         ; envelope period 0800h
        db 0Eh                          ; triangle, repeating
code_end:
        db 02h, 02h                     ; transfer record
        dw code_start
