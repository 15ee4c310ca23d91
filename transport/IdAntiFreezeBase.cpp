#include "transport/IdAntiFreezeBase.h"

#include "os/System.h"

namespace
{
// Only the main thread registers and pumps, so a plain pointer is enough.
TIdAntiFreezeBase *registered = nullptr;
} // namespace

TIdAntiFreezeBase::TIdAntiFreezeBase() { registered = this; }

TIdAntiFreezeBase::~TIdAntiFreezeBase()
{
    if (registered == this)
        registered = nullptr;
}

TIdAntiFreezeBase *RegisteredAntiFreeze() { return registered; }

bool AntiFreezeActive() { return registered && registered->Active && os::IsMainThread(); }

void AntiFreezeYield(bool idle, bool force)
{
    if (!AntiFreezeActive())
        return;
    if (idle || !registered->OnlyWhenIdle || force)
        registered->Process(registered->ApplicationHasPriority);
}
