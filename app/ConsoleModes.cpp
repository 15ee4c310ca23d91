#include "app/ConsoleModes.h"

#include "app/Unit1.h"
#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "ui/Application.h"
#include "ui/ConsoleBackend.h"

#include <optional>

namespace
{

// A click as the user makes it: an error goes to the error report. False when it did.
bool UserClick(TButton &button)
{
    return Application().HandleEvent([&] { button.Click(); });
}

void Warn(const Exception &error)
{
    Application().MessageBox(ErrorReportText(error.Message()), Application().Title, TMsgBoxIcon::Warning);
}

// A click whose command did all it had to, but could show something only in part (a header as
// received because it could not be decoded, a damaged part as far as it could be read): the
// window's error box becomes a warning, and the mode goes on.
bool ClickWarningOfUndecoded(TButton &button)
{
    std::optional<EViewWarning> undecoded;
    const bool done = Application().HandleEvent([&] {
        try {
            button.Click();
        } catch (const EViewWarning &error) {
            undecoded = error;
        }
    });
    if (undecoded)
        Warn(*undecoded);
    return done;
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
std::string Field(std::string_view text) { return EscapeControlBytes(text); }

// Printed lines, handed to the console in batches of many lines: a line at a time cost a write and
// a character conversion per line, more than the lines themselves. The console prints a batch
// exactly as it prints its lines one by one, because each line is one field, escaped as Field
// escapes it: no line ends or other control bytes, which the console so need not look for again.
class LineBatch
{
public:
    explicit LineBatch(TConsoleBackend &console)
        : console_(console)
    {
    }

    // The field as a line of its own.
    void Add(std::string_view field)
    {
        AppendEscapedControlBytes(text_, field);
        text_ += '\n';
        if (text_.size() >= kBatchSize)
            Flush();
    }

    void Flush()
    {
        if (!text_.empty())
            console_.WriteEscapedLines(text_);
        text_.clear();
    }

private:
    static constexpr std::size_t kBatchSize = 1 << 16;
    TConsoleBackend &console_;
    std::string text_;
};

// Prints the rows of the list as the window shows them, caption and sub-items separated by TAB,
// each once: the complete ones as soon as they are, all of them with Finish.
class RowPrinter
{
public:
    RowPrinter(const TListView &list, TConsoleBackend &console)
        : list_(list)
        , console_(console)
        , subItems_(static_cast<int>(list.Columns().size()) - 1)
    {
    }

    void PrintComplete() { Print(false); }
    void Finish() { Print(true); }

private:
    void Print(bool all)
    {
        const TListItems &rows = list_.Items;
        for (; printed_ < rows.Count() && (all || rows[printed_].SubItems.Count() >= subItems_); ++printed_) {
            const TListItem &row = rows[printed_];
            std::string line = Field(row.Caption());
            for (int k = 0; k < row.SubItems.Count(); ++k)
                line += "\t" + Field(row.SubItems[k]);
            console_.WriteLine(line);
        }
    }

    const TListView &list_;
    TConsoleBackend &console_;
    const int subItems_;
    int printed_ = 0;
};

// Connect, then Receive; the mailbox's rows, each printed as soon as Receive has made it, so that a
// long list shows from its start and a list that stops has shown what it had.
bool RunList(TForm1 &form, const std::string &, TConsoleBackend &console)
{
    if (!UserClick(form.Button1))
        return false;
    RowPrinter printer(form.ListView1, console);
    console.OnChanged = [&](TObject &changed) {
        if (&changed == &form.ListView1)
            printer.PrintComplete();
    };
    // A Receive that fails at message i still leaves rows 1 to i-1 in the window, so they are
    // printed too; the error has gone to stderr and the exit status says the list is incomplete.
    const bool received = ClickWarningOfUndecoded(form.Button2);
    console.OnChanged = nullptr;
    printer.Finish();
    return received;
}

// "There is no message 9: the mailbox holds 5 messages." The number as the user typed it, digits
// only, so that one too large for the conversion is not shown as another.
std::string NoSuchMessageText(const std::string &argument, int count)
{
    const std::string holds = count == 0 ? "no messages"
        : count == 1                     ? "1 message"
                                         : std::to_string(count) + " messages";
    return "There is no message " + argument + ": the mailbox holds " + holds + ".";
}

// Connect, Receive, select row N (from 1) and View; then the view's fields and the body.
bool RunView(TForm1 &form, const std::string &argument, TConsoleBackend &console)
{
    if (!UserClick(form.Button1))
        return false;
    // A Receive that fails at a message keeps the rows before it, and the window lets the user view
    // any of them; so does this mode, with the Receive's error as a warning.
    std::optional<Exception> receiveError;
    const bool received = Application().HandleEvent([&] {
        try {
            form.Button2.Click();
        } catch (const Exception &error) {
            receiveError = error;
        }
    });
    if (!received)
        return false;
    // Decimal digits (checked with the command line); a number too large for the conversion is 0,
    // outside the list like any other.
    const std::int32_t row = StrToIntDef(argument, 0);
    const bool inList = row >= 1 && row <= form.ListView1.Items.Count();
    if (receiveError) {
        if (!inList) {
            Application().ShowException(*receiveError);
            return false;
        }
        Warn(*receiveError);
    }
    if (!inList) {
        // The window would say to select a message first, which a command line cannot do: say
        // what the mailbox holds instead.
        Application().ShowException(Exception(NoSuchMessageText(argument, form.ListView1.Items.Count())));
        return false;
    }
    form.ListView1.SetItemIndex(row - 1);
    if (!ClickWarningOfUndecoded(form.Button4))
        return false;
    console.WriteLine("From: " + Field(form.Edit1.Text()));
    console.WriteLine("Date: " + Field(form.Edit2.Text()));
    console.WriteLine("Subject: " + Field(form.Edit3.Text()));
    for (int i = 0; i < form.ListView2.Items.Count(); ++i)
        console.WriteLine("Attachment: " + Field(form.ListView2.Items[i].Caption()));
    console.WriteLine("");
    LineBatch batch(console);
    for (std::string_view line : form.RichEdit1.Lines.Strings())
        batch.Add(line);
    batch.Flush();
    return true;
}

// Runs a mode, then ends the session with "QUIT", so that the server sees a session that ended
// rather than a connection that dropped. What the mode printed and its result stand: a connection
// that breaks at this last step changes nothing of them, so its error is not reported.
template <bool (*Run)(TForm1 &, const std::string &, TConsoleBackend &)>
bool EndingWithQuit(TForm1 &form, const std::string &argument, TConsoleBackend &console)
{
    const bool done = Run(form, argument, console);
    try {
        form.IdPOP31.CloseConnection();
    } catch (const Exception &) {
    }
    return done;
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
        { "check", nullptr, "connect and log in (the Connect button), print the status", EndingWithQuit<RunCheck> },
        { "list", nullptr, "connect and list the mailbox (Receive), one line per message", EndingWithQuit<RunList> },
        { "view", "N", "connect, list, and show message N (View): sender, date, subject, attachment, body",
            EndingWithQuit<RunView>, IsDecimalNumber, "a message number in decimal digits" },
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
