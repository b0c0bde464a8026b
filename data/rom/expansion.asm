; Vantrel expansion ROM (2 KB image at 3000h; 3000h-36FFh is visible to the processor)
;
; A machine-code monitor, started by the system ROM's MON command. It uses nothing of the
; system ROM but its standard entry points (0033h display, 0040h line input), so it runs
; under any ROM that keeps them.
;
; Layout: 3000h "VX", by which the system ROM recognises an expansion ROM of ours; 3002h a
; jump to the command entry, which returns to the caller when the user leaves; 3005h the
; zero-terminated name shown in the banner.
;
; Assembly-time variants (pasmo --equ VARIANT=n), one per expansion slot of the standard
; configurations: 0 the base expansion (display, modify, fill, go), 1 the Hungarian v1
; slot (also copy), 2 the Hungarian v2 slot (also copy and port input and output).
;
; Commands, one a line, numbers in hexadecimal:
;   D [addr]                 display 64 bytes (from where the last display ended)
;   M addr [byte ...]        store the bytes from addr on; without bytes, show addr's byte
;   F first last byte        fill first..last with byte
;   C first last to          copy first..last to to, overlapping or not      (1, 2)
;   G addr                   call addr; a RET comes back here
;   I port                   read a port                                     (2)
;   O port byte              write a port                                    (2)
;   X                        leave

        IF VARIANT > 2
        .ERROR VARIANT must be 0, 1 or 2
        ENDIF

CR              EQU 0Dh
DISPLAY         EQU 0033h           ; A: character to show; keeps BC DE HL
LINE_INPUT      EQU 0040h           ; HL buffer, B most: B typed, carry on BREAK
BUFFER          EQU 41E8h           ; the system's line buffer
LINE_MAX        EQU 63
DUMP_ROWS       EQU 8
DUMP_ROW_BYTES  EQU 8
MON_ADDRESS     EQU 4070h           ; where D goes on (the expansion's RAM: 4070h-407Fh)

        ORG 3000h
        DEFB "VX"
        JP monitor
        IF VARIANT = 0
        DEFB "VANTREL MONITOR", 0
        ENDIF
        IF VARIANT = 1
        DEFB "VANTREL MONITOR V1", 0
        ENDIF
        IF VARIANT = 2
        DEFB "VANTREL MONITOR V2", 0
        ENDIF

; monitor: the command loop; X returns to the caller.
monitor:
        LD HL, msg_commands
        CALL print_string
monitor_line:
        LD A, '#'
        CALL DISPLAY
        LD HL, BUFFER
        LD B, LINE_MAX
        CALL LINE_INPUT
        JR C, monitor_line
        CALL skip_spaces
        CP CR
        JR Z, monitor_line
        CALL upper_case
        INC HL
        LD C, A
        LD DE, command_table
monitor_find:
        LD A, (DE)
        OR A
        JR Z, monitor_error
        INC DE
        CP C
        JR Z, monitor_found
        INC DE
        INC DE
        JR monitor_find
monitor_found:
        PUSH HL
        EX DE, HL
        LD E, (HL)
        INC HL
        LD D, (HL)                      ; DE = the command
        POP HL
        CP 'X'
        RET Z
        PUSH DE
        RET                             ; each command ends at monitor_line or monitor_error
monitor_error:
        LD HL, msg_error
        CALL print_string
        JR monitor_line

command_table:
        DEFB 'D'
        DEFW command_display
        DEFB 'M'
        DEFW command_modify
        DEFB 'F'
        DEFW command_fill
        DEFB 'G'
        DEFW command_go
        IF VARIANT >= 1
        DEFB 'C'
        DEFW command_copy
        ENDIF
        IF VARIANT = 2
        DEFB 'I'
        DEFW command_in
        DEFB 'O'
        DEFW command_out
        ENDIF
        DEFB 'X'
        DEFW 0
        DEFB 0

; ---------------------------------------------------------------------------------------
; Commands: HL points past the command letter.

command_display:
        CALL skip_spaces
        CP CR
        JR Z, display_rows
        CALL hex_argument
        JP C, monitor_error
        CALL end_of_line
        JP NZ, monitor_error
        LD (MON_ADDRESS), DE
display_rows:
        LD HL, (MON_ADDRESS)
        LD C, DUMP_ROWS
display_row:
        CALL print_hex_word
        LD A, ' '
        CALL DISPLAY
        PUSH HL
        LD B, DUMP_ROW_BYTES
display_hex:
        LD A, ' '
        CALL DISPLAY
        LD A, (HL)
        CALL print_hex_byte
        INC HL
        DJNZ display_hex
        POP HL
        LD A, ' '
        CALL DISPLAY
        CALL DISPLAY
        LD B, DUMP_ROW_BYTES
display_text:
        LD A, (HL)
        CP ' '
        JR C, display_dot
        CP 7Fh
        JR C, display_char
display_dot:
        LD A, '.'
display_char:
        CALL DISPLAY
        INC HL
        DJNZ display_text
        LD A, CR
        CALL DISPLAY
        DEC C
        JR NZ, display_row
        LD (MON_ADDRESS), HL
        JP monitor_line

command_modify:
        CALL hex_argument
        JP C, monitor_error
        EX DE, HL                       ; HL = the address, DE = the line
        CALL end_of_line_de
        JR Z, modify_show
modify_next:
        EX DE, HL
        PUSH DE
        CALL hex_byte_argument
        POP DE
        JP C, monitor_error
        EX DE, HL
        LD (HL), A
        INC HL
        CALL end_of_line_de
        JR NZ, modify_next
        JP monitor_line
modify_show:
        CALL print_hex_word
        LD A, ' '
        CALL DISPLAY
        LD A, (HL)
        CALL print_hex_byte
        LD A, CR
        CALL DISPLAY
        JP monitor_line

command_fill:
        CALL range_arguments            ; BC = first, DE = last
        JP C, monitor_error
        PUSH DE
        CALL hex_byte_argument
        POP DE
        JP C, monitor_error
        PUSH AF
        CALL end_of_line
        JR NZ, fill_error
        POP AF
        LD H, B
        LD L, C
fill_next:
        LD (HL), A
        OR A
        SBC HL, DE
        ADD HL, DE
        INC HL
        JR C, fill_next
        JP monitor_line
fill_error:
        POP AF
        JP monitor_error

command_go:
        CALL hex_argument
        JP C, monitor_error
        CALL end_of_line
        JP NZ, monitor_error
        LD HL, monitor_line
        PUSH HL
        EX DE, HL
        JP (HL)

        IF VARIANT >= 1
command_copy:
        CALL range_arguments            ; BC = first, DE = last
        JP C, monitor_error
        PUSH BC
        PUSH DE
        CALL hex_argument               ; DE = to
        JR C, copy_error
        CALL end_of_line
        JR NZ, copy_error
        EX DE, HL                       ; HL = to
        POP DE                          ; last
        EX (SP), HL                     ; HL = first, (SP) = to
        EX DE, HL                       ; HL = last, DE = first
        OR A
        SBC HL, DE
        INC HL
        LD B, H
        LD C, L                         ; BC = the length
        EX DE, HL                       ; HL = first
        POP DE                          ; DE = to
        PUSH HL
        OR A
        SBC HL, DE
        POP HL
        JR C, copy_down                 ; to lies above first: from the end
        LDIR
        JP monitor_line
copy_down:
        ADD HL, BC
        DEC HL
        EX DE, HL
        ADD HL, BC
        DEC HL
        EX DE, HL
        LDDR
        JP monitor_line
copy_error:
        POP DE
        POP BC
        JP monitor_error
        ENDIF

        IF VARIANT = 2
command_in:
        CALL hex_byte_argument
        JP C, monitor_error
        LD C, A
        CALL end_of_line
        JP NZ, monitor_error
        LD A, C
        CALL print_hex_byte
        LD A, ':'
        CALL DISPLAY
        LD A, ' '
        CALL DISPLAY
        IN A, (C)
        CALL print_hex_byte
        LD A, CR
        CALL DISPLAY
        JP monitor_line

command_out:
        CALL hex_byte_argument
        JP C, monitor_error
        LD C, A
        CALL hex_byte_argument
        JP C, monitor_error
        LD B, A
        CALL end_of_line
        JP NZ, monitor_error
        OUT (C), B
        JP monitor_line
        ENDIF

; ---------------------------------------------------------------------------------------
; Arguments

; range_arguments: two addresses. Returns BC = the first, DE = the last, carry when
; either is missing or the last lies below the first. Changes AF, HL past them.
range_arguments:
        CALL hex_argument
        RET C
        LD B, D
        LD C, E
        CALL hex_argument
        RET C
        PUSH HL
        EX DE, HL
        OR A
        SBC HL, BC
        ADD HL, BC
        EX DE, HL
        POP HL
        RET

; hex_byte_argument: a number of at most FFh. Returns A, or carry. Changes DE, HL.
hex_byte_argument:
        CALL hex_argument
        RET C
        LD A, D
        OR A
        SCF
        RET NZ
        LD A, E
        OR A
        RET

; hex_argument: skips spaces, then reads one to four hex digits followed by a space or the
; end of the line. Returns DE and HL past the digits, or carry. Changes AF.
hex_argument:
        CALL skip_spaces
        LD DE, 0
        PUSH BC
        LD B, 0
hex_digit:
        LD A, (HL)
        CALL upper_case
        SUB '0'
        JR C, hex_end
        CP 10
        JR C, hex_value
        SUB 'A' - '0' - 10
        CP 10
        JR C, hex_end
        CP 16
        JR NC, hex_end
hex_value:
        EX DE, HL
        ADD HL, HL
        ADD HL, HL
        ADD HL, HL
        ADD HL, HL
        OR L
        LD L, A
        EX DE, HL
        INC HL
        INC B
        LD A, B
        CP 5
        JR C, hex_digit
hex_end:
        LD A, B
        POP BC
        CP 1
        RET C                           ; no digits
        CP 5
        CCF
        RET C                           ; more than four
        LD A, (HL)
        CP ' '
        RET Z
        CP CR
        RET Z
        SCF
        RET

; end_of_line: Z when only spaces are left of the line at HL. Changes A, HL.
end_of_line:
        CALL skip_spaces
        CP CR
        RET

; end_of_line_de: end_of_line for the line at DE. Changes A, DE.
end_of_line_de:
        EX DE, HL
        CALL end_of_line
        EX DE, HL
        RET

        INCLUDE "text.asm"

; ---------------------------------------------------------------------------------------
; Output

print_string:
        LD A, (HL)
        INC HL
        OR A
        RET Z
        CALL DISPLAY
        JR print_string

; print_hex_word: HL in four hex digits. Changes A.
print_hex_word:
        LD A, H
        CALL print_hex_byte
        LD A, L
; print_hex_byte: A in two hex digits. Changes A.
print_hex_byte:
        PUSH AF
        RRCA
        RRCA
        RRCA
        RRCA
        CALL print_hex_digit
        POP AF
print_hex_digit:
        AND 0Fh
        ADD A, '0'
        CP '9' + 1
        JR C, print_hex_shown
        ADD A, 'A' - '9' - 1
print_hex_shown:
        JP DISPLAY

msg_commands:
        IF VARIANT = 0
        DEFB "MONITOR: D [ADDR], M ADDR [BYTES], F FIRST LAST BYTE,", CR
        DEFB "G ADDR, X TO LEAVE", CR, 0
        ENDIF
        IF VARIANT = 1
        DEFB "MONITOR: D [ADDR], M ADDR [BYTES], F FIRST LAST BYTE,", CR
        DEFB "C FIRST LAST TO, G ADDR, X TO LEAVE", CR, 0
        ENDIF
        IF VARIANT = 2
        DEFB "MONITOR: D [ADDR], M ADDR [BYTES], F FIRST LAST BYTE,", CR
        DEFB "C FIRST LAST TO, I PORT, O PORT BYTE, G ADDR, X TO LEAVE", CR, 0
        ENDIF
msg_error:
        DEFB "?", CR, 0

        IF $ > 3700h
        .ERROR the expansion ROM must end below 3700h
        ENDIF
        DEFS 3800h - $, 0FFh
