// The door kit, as a door program includes it.
#ifndef KIT_TDOOR_H
#define KIT_TDOOR_H

#include "kit/ansi.h"
#include "kit/callrec.h"
#include "kit/comm.h"
#include "kit/detect.h"
#include "kit/display.h"
#include "kit/doorcfg.h"
#include "kit/dropfile.h"
#include "kit/input.h"
#include "kit/lowlevel.h"
#include "kit/output.h"
#include "kit/readers.h"
#include "kit/slice.h"
#include "kit/startup.h"
#include "kit/status.h"
#include "kit/sysop.h"
#include "kit/textui.h"
#include "kit/video.h"

#endif
