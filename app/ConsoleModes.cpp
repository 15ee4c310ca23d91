#include "app/ConsoleModes.h"

#include "app/Unit1.h"
#include "common/IdGlobal.h"
#include "ui/Application.h"
#include "ui/ConsoleBackend.h"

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

// Printed lines, handed to the console in batches of many lines: a line at a time cost a write and
// a character conversion per line, more than the lines themselves. The console prints a batch
// exactly as it prints its lines one by one, because each line is made of Fields: no line ends or
// other control bytes but the TAB between fields.
class LineBatch
{
public:
    explicit LineBatch(TConsoleBackend &console)
        : console_(console)
    {
    }

    void Add(std::string_view line)
    {
        text_ += line;
        text_ += '\n';
        if (text_.size() >= kBatchSize)
            Flush();
    }

    void Flush()
    {
        if (!text_.empty())
            console_.WriteLine(text_);
        text_.clear();
    }

private:
    static constexpr std::size_t kBatchSize = 1 << 16;
    TConsoleBackend &console_;
    std::string text_;
};

// Connect, then Receive; the mailbox's rows, caption and sub-items separated by TAB.
bool RunList(TForm1 &form, const std::string &, TConsoleBackend &console)
{
    if (!UserClick(form.Button1))
        return false;
    // A Receive that fails at message i still leaves rows 1 to i-1 in the window, so they are
    // printed too; the error has gone to stderr and the exit status says the list is incomplete.
    const bool received = UserClick(form.Button2);
    LineBatch batch(console);
    std::string line;
    for (int i = 0; i < form.ListView1.Items.Count(); ++i) {
        const TListItem &row = form.ListView1.Items[i];
        line = Field(row.Caption());
        for (int k = 0; k < row.SubItems.Count(); ++k)
            line += "\t" + Field(row.SubItems[k]);
        batch.Add(line);
    }
    batch.Flush();
    return received;
}

// Connect, Receive, select row N (from 1) and View; then the view's fields and the body.
bool RunView(TForm1 &form, const std::string &argument, TConsoleBackend &console)
{
    if (!UserClick(form.Button1) || !UserClick(form.Button2))
        return false;
    // Decimal digits (checked with the command line); a number too large for the conversion is 0,
    // outside the list like any other.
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
    LineBatch batch(console);
    for (const std::string &line : form.RichEdit1.Lines.Strings())
        batch.Add(Field(line));
    batch.Flush();
    return true;
}

// A message number as the user types it: decimal digits only. The integer conversion would also
// take a sign, blanks and hexadecimal ("0x1", "$1"), which on a command line are more likely a
// mistake than a message number.
bool IsDecimalNumber(const std::string &argument)
{
    return !argument.empty() && argument.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

const std::vector<TConsoleMode> &ConsoleModes()
{
    static const std::vector<TConsoleMode> modes = {
        { "check", nullptr, "connect and log in (the Connect button), print the status", RunCheck },
        { "list", nullptr, "connect and list the mailbox (Receive), one line per message", RunList },
        { "view", "N", "connect, list, and show message N (View): sender, date, subject, attachment, body", RunView,
            IsDecimalNumber, "a message number in decimal digits" },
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
