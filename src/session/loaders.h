// Program loaders: the autostart, which picks the way in by the file's extension and types
// the commands that start the program through the ROM's own command interpreter, and the
// Load or type BAS/TXT command.
#pragma once

#include <string>

struct Session;

// The autostart: CMD, CAS, DSK/CGD, VTS, BAS/TXT by extension (any letter case). Shows
// "Autoloaded: PATH" when the file was taken in, else says why not, and returns which. A
// tape's commands and a listing are typed at the READY prompt: a start-up prompt such as
// Level II's "MEM SIZE?" is answered first.
bool autostart(Session& session, const std::string& path);

// The Load or type BAS/TXT command: a tokenized file becomes a tape loaded with CLOAD (not
// run), any other is typed in. False, with a message, when the file cannot be read.
bool load_or_type_basic(Session& session, const std::string& path);
