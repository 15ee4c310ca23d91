/*
 * Gives the application's event queue a turn: all pending events, or at most one, depending on the
 * flag.
 */
#include "platform/ui/IdAntiFreeze.h"

#include "platform/ui/Application.h"

void TIdAntiFreeze::Process(bool applicationHasPriority)
{
    // Priority drains the whole queue; otherwise only a single event is handled.
    if (applicationHasPriority)
        Application().ProcessMessages();
    else
        Application().HandleMessage();
}
