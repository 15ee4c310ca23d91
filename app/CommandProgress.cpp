#include "app/CommandProgress.h"

#include "os/System.h"
#include "ui/Application.h"
#include "ui/StdCtrls.h"

#include <algorithm>
#include <cstdint>

namespace
{

// A count as the bar's Text shows it: items as they are, bytes in k as the message list shows sizes.
std::string Shown(std::int64_t count, TCommandProgress::TUnit unit)
{
    return unit == TCommandProgress::puBytes ? std::to_string(count / 1024) + "k" : std::to_string(count);
}

} // namespace

TCommandProgress::TCommandProgress(TProgressBar &bar)
    : Clock(os::CoarseMonotonicMilliseconds)
    , bar_(bar)
{
}

void TCommandProgress::Begin(std::string what, TUnit unit)
{
    running_ = true;
    what_ = std::move(what);
    unit_ = unit;
    start_ = Clock();
    total_ = -1;
    done_ = 0;
    bytesBefore_ = 0;
}

void TCommandProgress::End()
{
    running_ = false;
    bar_.Hide();
}

void TCommandProgress::SetTotal(std::int64_t total)
{
    total_ = total;
    Update(true);
}

void TCommandProgress::SetDone(std::int64_t done)
{
    done_ = done;
    Update(false);
}

void TCommandProgress::Work(std::int64_t count)
{
    if (unit_ == puBytes)
        SetDone(bytesBefore_ + count);
}

void TCommandProgress::WorkEnded(std::int64_t count)
{
    if (unit_ == puBytes)
        bytesBefore_ += count;
}

void TCommandProgress::Tick() { Update(false); }

void TCommandProgress::Update(bool force)
{
    if (!running_)
        return;
    const std::int64_t now = Clock();
    if (now - start_ < ShowAfter)
        return;
    if (bar_.Visible() && !force && now - lastUpdate_ < UpdateEvery)
        return;
    lastUpdate_ = now;
    std::string text = what_ + " " + Shown(done_, unit_);
    if (total_ >= 0)
        text += "/" + Shown(total_, unit_);
    // Totals come from 32-bit counts (STAT, LIST); what was read past a listed size shows as full.
    if (total_ >= 0)
        bar_.SetProgress(0, static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(total_, INT32_MAX))),
            static_cast<int>(std::min(done_, std::min<std::int64_t>(total_, INT32_MAX))), std::move(text));
    else
        bar_.SetProgress(0, 0, 0, std::move(text));
    bar_.Show();
    // The window handles its events only when a wait receives nothing for a slice; while data
    // trickles in steadily it would not repaint the bar for minutes.
    Application().PaintNow(bar_);
}

TCommandProgress::Scope::Scope(TCommandProgress &progress, std::string what, TUnit unit)
    : progress_(progress)
{
    progress_.Begin(std::move(what), unit);
}

TCommandProgress::Scope::~Scope() { progress_.End(); }
