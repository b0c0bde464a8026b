; Line scanning shared by the system ROM's prompt and the expansion ROM's monitor (each
; image includes its own copy).

; skip_spaces: moves HL to the next character that is not a space and returns it in A.
skip_spaces:
        LD A, (HL)
        CP ' '
        RET NZ
        INC HL
        JR skip_spaces

; upper_case: capitals for a-z in A; other characters unchanged. Changes F.
upper_case:
        CP 'a'
        RET C
        CP 'z' + 1
        RET NC
        SUB 20h
        RET
