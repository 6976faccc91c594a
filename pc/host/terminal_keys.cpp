// What a key on the sysop's terminal is on the PC's keyboard: the character and scan code
// that interrupt 16h function 00h reports for it, as a US keyboard gives them.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "pc/host/host.h"

namespace {

// Scan codes of the ASCII characters 20h-7Eh on a US keyboard.
const uint8_t ascii_scan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C, // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,       // x y z { | } ~
};

struct function_key {
    int code;
    uint8_t ch, scan;
};

// Keys without a character report character 0 and their scan code; the gray keys of an
// enhanced keyboard report the keypad's codes through function 00h.
const function_key function_keys[] = {
    {KEY_F(1), 0, 0x3B},   {KEY_F(2), 0, 0x3C},  {KEY_F(3), 0, 0x3D},      {KEY_F(4), 0, 0x3E},
    {KEY_F(5), 0, 0x3F},   {KEY_F(6), 0, 0x40},  {KEY_F(7), 0, 0x41},      {KEY_F(8), 0, 0x42},
    {KEY_F(9), 0, 0x43},   {KEY_F(10), 0, 0x44}, {KEY_HOME, 0, 0x47},      {KEY_A1, 0, 0x47},
    {KEY_FIND, 0, 0x47},   {KEY_UP, 0, 0x48},    {KEY_PPAGE, 0, 0x49},     {KEY_A3, 0, 0x49},
    {KEY_LEFT, 0, 0x4B},   {KEY_RIGHT, 0, 0x4D}, {KEY_END, 0, 0x4F},       {KEY_C1, 0, 0x4F},
    {KEY_SELECT, 0, 0x4F}, {KEY_DOWN, 0, 0x50},  {KEY_NPAGE, 0, 0x51},     {KEY_C3, 0, 0x51},
    {KEY_IC, 0, 0x52},     {KEY_DC, 0, 0x53},    {KEY_BACKSPACE, 8, 0x0E}, {KEY_ENTER, 13, 0x1C},
    {KEY_BTAB, 0, 0x0F}, // Shift+Tab
};

// A control character: Ctrl with the key that gives it.
host_bios_key control_key(uint32_t c) {
    switch (c) {
    case 0: return {1, true, 0, 0x03};   // Ctrl+2
    case 8: return {1, true, 8, 0x0E};   // Backspace
    case 9: return {1, true, 9, 0x0F};   // Tab
    case 10: return {1, true, 10, 0x1C}; // Ctrl+Enter
    case 13: return {1, true, 13, 0x1C}; // Enter
    case 27: return {1, true, 27, 0x01}; // Esc
    case 28: return {1, true, 28, 0x2B}; // Ctrl+Backslash
    case 29: return {1, true, 29, 0x1B}; // Ctrl+]
    case 30: return {1, true, 30, 0x07}; // Ctrl+6
    case 31: return {1, true, 31, 0x0C}; // Ctrl+-
    case 127: return {1, true, 8, 0x0E}; // a terminal's DEL is the Backspace key
    default: break;
    }
    return {1, true, (uint8_t)c, ascii_scan['A' + c - 1 - 0x20]}; // Ctrl+A..Ctrl+Z
}

// Alt with a letter or digit key: character 0 and the key's scan code (the digit row's
// Alt codes are 78h-83h). Other Alt keys give nothing through function 00h.
bool alt_key(uint32_t c, host_bios_key *out) {
    uint8_t scan = 0;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        scan = ascii_scan[c - 0x20];
    else if (c >= '1' && c <= '9')
        scan = (uint8_t)(0x78 + (c - '1'));
    else if (c == '0')
        scan = 0x81;
    else if (c == '-')
        scan = 0x82;
    else if (c == '=')
        scan = 0x83;
    if (scan == 0)
        return false;
    out->ch = 0;
    out->scan = scan;
    out->valid = true;
    return true;
}

// A character typed on the terminal as the PC's code page has it (0 when it has none).
uint8_t unicode_to_cp437(uint32_t c) {
    if (c < 0x80)
        return (uint8_t)c;
    for (int b = 0x80; b < 0x100; b++) {
        if (cp437_to_unicode((uint8_t)b) == c)
            return (uint8_t)b;
    }
    return 0;
}

} // namespace

uint8_t host_ascii_scan(uint8_t c) {
    if (c < 0x20 || c > 0x7E)
        return 0;
    return ascii_scan[c - 0x20];
}

host_bios_key host_key_decode(const host_key_input *in, int n, bool meta8) {
    host_bios_key none = {n > 0 ? 1 : 0, false, 0, 0};
    if (n <= 0)
        return none;
    const host_key_input &k = in[0];
    if (k.function) {
        for (const function_key &f : function_keys) {
            if ((uint32_t)f.code == k.code)
                return {1, true, f.ch, f.scan};
        }
        return none;
    }
    uint32_t c = k.code;
    // The terminal sends Alt+key as ESC and the key.
    if (c == 27 && n > 1 && !in[1].function) {
        host_bios_key alt = {2, false, 0, 0};
        if (alt_key(in[1].code, &alt))
            return alt;
    }
    if (c < 0x20 || c == 127)
        return control_key(c);
    if (c < 0x7F)
        return {1, true, (uint8_t)c, ascii_scan[c - 0x20]};
    if (meta8 && c >= 0x80 && c < 0x100) {
        host_bios_key alt = {1, false, 0, 0};
        if (alt_key(c & 0x7F, &alt))
            return alt;
    }
    uint8_t b = unicode_to_cp437(c);
    if (b == 0)
        return none;
    return {1, true, b, 0};
}
