// Code page 437 for a terminal without 8-bit characters: each byte above
// 127 as one plain ASCII character, the nearest look-alike (an accented
// letter as its letter, box lines as - | +, shades and blocks as #).
#pragma once

// The ASCII stand-in of code page 437 byte |byte|: the byte itself below
// 128, otherwise one printable ASCII character (never a control byte, a "~"
// or a backquote), so a line keeps its width.
char cp437_ascii(unsigned char byte);
