// The sysop's drop to DOS and chat. For now both keys are accepted and do nothing; the
// screen copies they work in are already kept here.
#include "kit/sysop.h"

uint8_t videobuffer[SCREEN_BYTES];
uint8_t chatbuffer[SCREEN_BYTES];
uint8_t scrollbuffer[640];

void TDShell(void)
{
}

void TDChat(void)
{
}

void TDRepaint(const uint8_t *, int16_t, int16_t)
{
}

void TDChatScroll(int16_t)
{
}

void TDChatWrap(const char *, char *word, int16_t)
{
    word[0] = '\0';
}

void TDChatPutch(int16_t)
{
}
