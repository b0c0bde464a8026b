; A stand-in BASIC ROM that asks for the memory size at power-on, as Level II does, for the
; tests of listings typed at start-up (startup_typing_test.cpp). It shows "MEM SIZE?" and
; asks again after every line but an empty one. Then READY: a line that starts with a digit
; is stored as a program line, LIST shows the stored lines in order, anything else WHAT?.
; The reset (NMI, 0066h) comes back to READY with the lines kept once the memory size has
; been answered, and starts over before that. Keys come only from the emulator's typing
; queue, through the keyboard routine at 002Bh.

VIDEO           EQU 3C00h
VIDEO_ROW       EQU 64
CURSOR          EQU 5000h           ; where the next character goes on the screen
PROGRAM_END     EQU 5002h           ; just past the stored lines
STATE           EQU 5004h           ; ANSWERED once the memory size has been answered
ANSWERED        EQU 0A5h
LINE            EQU 5100h           ; the line being typed, ending in CR
PROGRAM         EQU 6000h           ; the stored lines, each ending in CR
STACK           EQU 7F00h
CR              EQU 0Dh

        ORG 0000h
        DI
        JP cold_start

; The keyboard routine: A = the key typed, 0 for none. The typing hook patches ED 06 00 00 C9
; over it and, once its queue is dry, goes on at 002Dh with A = 0.
        DEFS 002Bh - $, 0
keyboard:
        NOP
        NOP
        XOR A
        RET

        DEFS 0066h - $, 0
reset:
        LD SP, STACK
        LD A, (STATE)
        CP ANSWERED
        JP Z, ready
        JP cold_start

; Clear of the tape traps' patches (0237h-0299h).
        DEFS 0300h - $, 0
cold_start:
        LD SP, STACK
        XOR A
        LD (STATE), A
        LD HL, VIDEO
        LD (CURSOR), HL
        LD DE, VIDEO + 1
        LD BC, 03FFh
        LD (HL), ' '
        LDIR
        LD HL, PROGRAM
        LD (PROGRAM_END), HL
ask_memory_size:
        LD HL, msg_mem_size
        CALL print
        CALL read_line
        LD A, B
        OR A
        JR NZ, ask_memory_size
        LD A, ANSWERED
        LD (STATE), A

ready:
        LD SP, STACK
        CALL new_line_if_needed
        LD HL, msg_ready
        CALL print
prompt:
        LD A, '>'
        CALL put_char
        CALL read_line
        LD A, B
        OR A
        JR Z, prompt
        LD A, (LINE)
        CP '0'
        JR C, command
        CP '9' + 1
        JR NC, command
        LD HL, LINE                     ; a program line, with its CR
        LD DE, (PROGRAM_END)
        LD C, B
        LD B, 0
        INC BC
        LDIR
        LD (PROGRAM_END), DE
        JR prompt

command:
        LD HL, LINE
        LD DE, word_list
        LD B, 5                         ; LIST and its CR
command_compare:
        LD A, (DE)
        CP (HL)
        JR NZ, command_unknown
        INC HL
        INC DE
        DJNZ command_compare
        LD HL, PROGRAM
list_next:
        LD DE, (PROGRAM_END)
        OR A
        SBC HL, DE
        ADD HL, DE                      ; carry while HL is below the end
        JR NC, ready
        LD A, (HL)
        INC HL
        CALL put_char
        JR list_next
command_unknown:
        LD HL, msg_what
        CALL print
        JR ready

; read_line: echoes the keys typed into LINE up to Enter. Returns B = the line's length;
; changes AF, HL.
read_line:
        LD HL, LINE
        LD B, 0
read_key:
        CALL keyboard
        OR A
        JR Z, read_key
        CALL put_char
        LD (HL), A
        CP CR
        RET Z
        INC HL
        INC B
        JR read_key

; print: shows the zero-terminated text at HL. Changes AF, HL.
print:
        LD A, (HL)
        INC HL
        OR A
        RET Z
        CALL put_char
        JR print

; new_line_if_needed: starts a new line unless the cursor is at the start of one. Changes AF.
new_line_if_needed:
        LD A, (CURSOR)
        AND VIDEO_ROW - 1
        RET Z
        LD A, CR
; put_char: shows A at the cursor, CR as a new line; the screen scrolls up at its end. Keeps
; every register.
put_char:
        PUSH HL
        PUSH DE
        PUSH BC
        PUSH AF
        LD HL, (CURSOR)
        CP CR
        JR Z, put_char_new_line
        LD (HL), A
        INC HL
        JR put_char_check_end
put_char_new_line:
        LD A, L
        OR VIDEO_ROW - 1
        LD L, A
        INC HL
put_char_check_end:
        LD A, H
        CP 40h
        JR C, put_char_done
        LD HL, VIDEO + VIDEO_ROW
        LD DE, VIDEO
        LD BC, 1024 - VIDEO_ROW
        LDIR
        LD H, D
        LD L, E
        LD B, VIDEO_ROW
put_char_clear:
        LD (HL), ' '
        INC HL
        DJNZ put_char_clear
        EX DE, HL                       ; the start of the last line
put_char_done:
        LD (CURSOR), HL
        POP AF
        POP BC
        POP DE
        POP HL
        RET

msg_mem_size:
        DEFB "MEM SIZE? ", 0
msg_ready:
        DEFB "READY", CR, 0
msg_what:
        DEFB "WHAT?", CR, 0
word_list:
        DEFB "LIST", CR

        DEFS 3000h - $, 0
