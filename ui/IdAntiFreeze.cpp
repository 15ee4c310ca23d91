/*
 * Runs while a connection waits: OnProcess first, then the application handles pending window
 * events.
 */
#include "ui/IdAntiFreeze.h"

#include "ui/Application.h"

void TIdAntiFreeze::Process(bool applicationHasPriority)
{
    if (OnProcess)
        OnProcess();
    if (applicationHasPriority)
        Application().ProcessMessages();
    else
        Application().HandleMessage();
}
