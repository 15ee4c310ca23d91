// The simple controls: a push button, a label and a one-line edit.
#pragma once

#include "ui/Controls.h"

class TButton : public TControl
{
public:
    using TControl::TControl;

    const std::string &Caption() const { return caption_; }
    void SetCaption(std::string caption);

    // Runs OnClick as a click does. Errors reach the caller; the backend's event dispatch (see
    // TApplication::HandleEvent) turns them into the error report.
    void Click();

    TNotifyEvent OnClick;

private:
    std::string caption_;
};

class TLabel : public TControl
{
public:
    using TControl::TControl;

    const std::string &Caption() const { return caption_; }
    void SetCaption(std::string caption);

private:
    std::string caption_;
};

// A bar that fills from Min to Max as Position grows, with Text written on it. Max <= Min: how far is
// unknown, and the bar only shows that something is going on.
class TProgressBar : public TControl
{
public:
    using TControl::TControl;

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    const std::string &Text() const { return text_; }
    // Position is kept within Min and Max.
    void SetProgress(int min, int max, int position, std::string text);

private:
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    std::string text_;
};

class TEdit : public TControl
{
public:
    using TControl::TControl;

    const std::string &Text() const { return text_; }
    void SetText(std::string text);

private:
    std::string text_;
};
