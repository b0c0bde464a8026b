; A cassette bit reader for tape_signal_test.cpp, written from the description of the
; cassette input alone, not from any ROM: the input is a latch that a pulse on the tape
; sets and any write to port FFh clears, read in bit 7 of port FFh. Each 2 ms bit cell
; starts with a clock pulse; a 1 has a data pulse 1 ms after it.
;
; The test loads this at 6000h, sets COUNT and jumps to 6000h. The reader runs the motor,
; finds the sync byte A5h after a leader of 0 bits, reads COUNT bytes to DATA and stops in
; the loop at DONE. The delays count T-states at about 1.77 MHz.

DATA    EQU 6200h
MOTOR   EQU 04h                         ; port FFh: motor on, output level 0
LEADER_MIN EQU 64                       ; 0 bits in a row that make a leader

        ORG 6000h
        JP start
DONE:   JR DONE                         ; 6003h: the test stops here
COUNT:  DW 0                            ; 6005h: bytes to read after the sync byte
LEADER: DW 0                            ; 6007h: the 0 bits in a row before the sync byte
SYNCED: DB 0                            ; 6009h: 1 once the sync byte has gone by

start:
        DI
        LD SP, 6000h
        LD A, MOTOR
        OUT (0FFh), A
        LD HL, 0                        ; 0 bits in a row
        LD DE, 0                        ; the last run of LEADER_MIN or more
        LD C, 0                         ; the last eight bits
search:
        CALL read_bit
        RL C
        BIT 0, C
        JR NZ, search_one
        INC HL
        JR search
search_one:
        LD A, H
        OR A
        JR NZ, long_run
        LD A, L
        CP LEADER_MIN
        JR C, short_run
long_run:
        EX DE, HL
short_run:
        LD HL, 0
        LD A, C
        CP 0A5h
        JR NZ, search
        LD A, D                         ; A5h only counts after a leader
        OR E
        JR Z, search
        LD (LEADER), DE
        LD A, 1
        LD (SYNCED), A

        LD HL, DATA
        LD DE, (COUNT)
next_byte:
        LD A, D
        OR E
        JR Z, finished
        LD B, 8
next_bit:
        PUSH BC
        CALL read_bit
        POP BC
        RL C
        DJNZ next_bit
        LD (HL), C
        INC HL
        DEC DE
        JR next_byte
finished:
        XOR A                           ; motor off
        OUT (0FFh), A
        JP DONE

; read_bit: the next bit in carry. Changes AF and B.
read_bit:
        IN A, (0FFh)                    ; a clock pulse
        RLA
        JR NC, read_bit
        LD B, 47                        ; 0.35 ms: the whole pulse has passed
wait_clock:
        DJNZ wait_clock
        LD A, MOTOR
        OUT (0FFh), A                   ; clear
        LD B, 156                       ; to 1.5 ms after the clock pulse
wait_data:
        DJNZ wait_data
        IN A, (0FFh)                    ; set by a data pulse: a 1
        RLA
        PUSH AF
        LD B, 41                        ; 0.3 ms more: the data pulse has passed
wait_rest:
        DJNZ wait_rest
        LD A, MOTOR
        OUT (0FFh), A                   ; clear for the next clock pulse
        POP AF
        RET
