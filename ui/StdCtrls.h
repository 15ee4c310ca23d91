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

class TEdit : public TControl
{
public:
    using TControl::TControl;

    const std::string &Text() const { return text_; }
    void SetText(std::string text);

private:
    std::string text_;
};
