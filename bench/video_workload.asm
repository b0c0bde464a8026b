; Video recording benchmark, as a CMD program: the whole screen rewritten over and over with
; a pattern of every character code that moves on by one code each pass (about one pass a
; frame), so that every recorded frame differs from the one before all over; the cassette
; port flips once a pass, so the sound track is not silent either.
        org 7000h - 4
        db 01h                          ; load record: length (with the address), address
        db code_end - code_start + 2
        dw code_start
code_start:
        di
        ld de, 0                        ; e: the pattern's first code, d: the port level
pass:   ld hl, 3C00h                    ; video RAM, 1024 characters
        ld c, 4
        ld b, 0
        ld a, e
fill:   ld (hl), a                      ; 7
        inc hl                          ; 6
        inc a                           ; 4
        djnz fill                       ; 13: 30 cycles a character
        dec c
        jr nz, fill
        inc e
        ld a, d
        xor 3
        ld d, a
        out (0FFh), a
        jr pass
code_end:
        db 02h, 02h                     ; transfer record
        dw code_start
