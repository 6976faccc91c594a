// The line and file helpers that the configuration reader and the drop-file readers stand on.
#include "kit/readers.h"

#include <cstdarg>
#include <cstring>

#include "kit/callrec.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/dosstdio.h"
#include "pc/dos/rtlib.h"

char *TDReadLine(DFILE *file, char *buffer, int16_t size) {
    if (!file || !buffer || size < 2 || dos_feof(file))
        return nullptr;
    int16_t n = 0;
    bool ended_line = false;
    while (n < size - 1) {
        int c = dos_fgetc(file);
        if (c == EOF)
            break;
        buffer[n++] = (char)c;
        if (c == '\n') {
            ended_line = true;
            break;
        }
    }
    if (n == 0)
        return nullptr;
    // A line that fills the buffer exactly still comes back as one line: its line end goes
    // with it instead of arriving as an empty line of its own.
    if (!ended_line && n == size - 1) {
        int c = dos_fgetc(file);
        if (c != '\n' && c != EOF)
            dos_ungetc(c, file);
    }
    buffer[n] = '\0';
    if (buffer[n - 1] == '\n')
        buffer[n - 1] = '\0';
    return buffer;
}

char *TDNextLine(void) {
    if (!TDReadLine(gfile, gline, TD_LINE))
        td_fatal("\376 Error reading file: %s!\n\a\a", gfilename);
    return gline;
}

int16_t TDFileExists(const char *name) { return dos_access(name) == 0 ? 1 : 0; }

void TDTrim(char *text) {
    size_t lead = 0;
    while (text[lead] == ' ')
        ++lead;
    if (lead)
        std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    size_t len = std::strlen(text);
    while (len > 1 && text[len - 1] == ' ')
        text[--len] = '\0';
}

void td_copy(char *field, const char *value, int size) {
    if (size > 0)
        rt_strlcpy(field, value ? value : "", (size_t)size);
}

void td_fatal(const char *format, ...) {
    va_list args;
    va_start(args, format);
    dos_vprintf(format, args);
    va_end(args);
    dos_exit(1);
}
