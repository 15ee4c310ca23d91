#include "app/ConsoleModes.h"

#include "app/Unit1.h"
#include "common/IdGlobal.h"
#include "platform/ui/Application.h"
#include "platform/ui/ConsoleBackend.h"

namespace
{

// A click as the user makes it: an error goes to the error report. False when it did.
bool UserClick(TButton &button)
{
    return Application().HandleEvent([&] { button.Click(); });
}

bool RunCheck(TForm1 &form, const std::string &, TConsoleBackend &console)
{
    if (!UserClick(form.Button1))
        return false;
    console.WriteLine(form.Label1.Caption());
    return true;
}

// A field of a printed line: its control bytes (TAB and line ends included) as \xNN, so that a
// hostile server can neither break the line format nor drive the terminal.
std::string Field(const std::string &text) { return EscapeControlBytes(text); }

// Connect, then Receive; the mailbox's rows, caption and sub-items separated by TAB.
bool RunList(TForm1 &form, const std::string &, TConsoleBackend &console)
{
    if (!UserClick(form.Button1) || !UserClick(form.Button2))
        return false;
    for (int i = 0; i < form.ListView1.Items.Count(); ++i) {
        const TListItem &row = form.ListView1.Items[i];
        std::string line = Field(row.Caption());
        for (int k = 0; k < row.SubItems.Count(); ++k)
            line += "\t" + Field(row.SubItems[k]);
        console.WriteLine(line);
    }
    return true;
}

// Connect, Receive, select row N (from 1) and View; then the view's fields and the body.
bool RunView(TForm1 &form, const std::string &argument, TConsoleBackend &console)
{
    if (!UserClick(form.Button1) || !UserClick(form.Button2))
        return false;
    const std::int32_t row = StrToIntDef(argument, 0);
    const bool inList = row >= 1 && row <= form.ListView1.Items.Count();
    form.ListView1.SetItemIndex(inList ? row - 1 : -1);
    // Outside the list nothing is selected: View says so, and that ends the mode as a failure.
    if (!UserClick(form.Button4) || !inList)
        return false;
    console.WriteLine("From: " + Field(form.Edit1.Text()));
    console.WriteLine("Date: " + Field(form.Edit2.Text()));
    console.WriteLine("Subject: " + Field(form.Edit3.Text()));
    if (form.ListView2.Items.Count() > 0)
        console.WriteLine("Attachment: " + Field(form.ListView2.Items[0].Caption()));
    console.WriteLine("");
    for (const std::string &line : form.RichEdit1.Lines.Strings())
        console.WriteLine(Field(line));
    return true;
}

} // namespace

const std::vector<TConsoleMode> &ConsoleModes()
{
    static const std::vector<TConsoleMode> modes = {
        { "check", nullptr, "connect and log in (the Connect button), print the status", RunCheck },
        { "list", nullptr, "connect and list the mailbox (Receive), one line per message", RunList },
        { "view", "N", "connect, list, and show message N (View): sender, date, subject, attachment, body", RunView },
    };
    return modes;
}

const TConsoleMode *FindConsoleMode(const std::string &option)
{
    for (const TConsoleMode &mode : ConsoleModes())
        if (option == mode.Option)
            return &mode;
    return nullptr;
}
