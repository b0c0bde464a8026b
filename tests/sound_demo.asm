; Sound for the tests, as a CMD program: half a second of beeping through the cassette
; port, then a scale of eight notes on channel A of the sound chip, a quarter of a second
; each, then silence. The cycle counts in the comments give the pitches and durations the
; test expects.
        org 7000h - 4
        db 01h                          ; load record: length (with the address), address
        db code_end - code_start + 2
        dw code_start
code_start:
        di
        ld hl, 1000                     ; half periods
        ld e, 0
beep:   ld a, e                         ; 4
        xor 3                           ; 7
        ld e, a                         ; 4
        out (0FFh), a                   ; 11
        ld b, 64                        ; 7
beep_wait:
        djnz beep_wait                  ; 13 x 63 + 8
        dec hl                          ; 6
        ld a, h                         ; 4
        or l                            ; 4
        jp nz, beep                     ; 10: 884 cycles per half period
        xor a
        out (0FFh), a
        ld a, 7                         ; mixer: the tone of channel A only
        out (1Fh), a
        ld a, 3Eh
        out (1Eh), a
        ld a, 8                         ; channel A at full volume
        out (1Fh), a
        ld a, 0Fh
        out (1Eh), a
        ld a, 1                         ; coarse period 0
        out (1Fh), a
        xor a
        out (1Eh), a
        ld hl, notes
note:   ld a, (hl)                      ; 7
        or a                            ; 4
        jr z, done                      ; 7
        ld c, a                         ; 4
        xor a                           ; 4
        out (1Fh), a                    ; 11: fine period
        ld a, c                         ; 4
        out (1Eh), a                    ; 11
        inc hl                          ; 6
        ld de, 17058                    ; 10
note_wait:
        dec de                          ; 6
        ld a, d                         ; 4
        or e                            ; 4
        jr nz, note_wait                ; 12, 7: 26 x 17058 - 5
        jr note                         ; 12: 443,583 cycles a note
done:   ld a, 8
        out (1Fh), a
        xor a
        out (1Eh), a                    ; volume 0: silence
stop:   jr stop
notes:  db 212, 189, 168, 159, 141, 126, 112, 106, 0   ; C D E F G A B C, from C5
code_end:
        db 02h, 02h                     ; transfer record
        dw code_start
