// A server that misbehaves at any point of the conversation must never crash the window, lose its
// state or make it show the password. Each cell of the matrix below strikes one fault at one place
// of the conversation that the window's Connect, Receive and View commands hold with a scripted
// server on loopback, then checks what the window shows (the error box's text, or the correct
// result), that its controls are consistent, that the reader kept no more than a bounded amount of
// input, and that Connect works again against the server's next connection. The whole matrix runs
// with a known password, and nothing the window, the error boxes, the status reports or the
// process's output show may hold it, plain or base64.
//
// The matrix is printed, one line per cell: fault, place, outcome.
//
// The APOP place turns on the POP3 client's APOP, which the window itself leaves off. No cell sets a
// ReadTimeout: every silence ends in a close or in more data, so the window's reads without a time
// limit are what is tested.
//
// Cells left out, and why:
// - a close mid-message where the answer is a single status line (greeting, USER/PASS, APOP, STAT,
//   LIST): there it is the same as a close mid-line, or a close before the next command;
// - "+OK 4294967296", negative or non-numeric sizes in the login's answers: their text is never read;
// - numbers at TOP and in the RETR body or end line: nothing is read there as a number;
// - "-ERR" as the RETR end line: after "+OK" every line up to "." is body text, which the "-ERR in
//   the body" cell covers;
// - the 1000-byte APOP timestamp anywhere but the APOP login: no other step looks at a timestamp;
// - "." split from its CR LF where no end line is read (greeting, logins, STAT, LIST, RETR body).
#include "app/Unit1.h"
#include "common/IdException.h"
#include "pop3/IdHashMessageDigest.h"
#include "support/ScriptedServer.h"
#include "ui/UiTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest-spi.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

using std::chrono::milliseconds;

const char kPassword[] = "Pw-7Qx!secret-2931";
const char kConnected[] = "\xB3\x73\xBD\x75\xA6\xA8\xA5\x5C"; // 連線成功
const char kNoMail[] = "\xAB\x48\xBD\x63\xA4\xBA\xA8\x53\xA6\xB3\xB6\x6C\xA5\xF3"; // 信箱內沒有郵件
const char kSender[] = "\xB1\x48\xA5\xF3\xAA\xCC"; // 寄件者
const char kDate[] = "\xA4\xE9\xB4\xC1"; // 日期
const char kSubject[] = "\xA5\x44\xA6\xAE"; // 主旨
const char kClosed[] = "Connection Closed Gracefully.";
const char kReset[] = "Socket Error # 10054\r\nConnection reset by peer.";
const char kSendAfterClose[] = "Socket Error # 10058\r\nCannot send or receive after socket is closed.";
const char kMaxLine[] = "Max line length exceeded.";
const char kRefused[] = " fault injected\r\n";
const std::string kTimestamp = "<1896.697170952@dbc.mailcom>";
const std::string kLongTimestamp = "<" + std::string(998, 'T') + ">";

enum class Place { Greeting, UserPass, Apop, Stat, Top, List, RetrHeader, RetrBody, RetrEnd };
enum class Fault {
    CloseMidLine,
    CloseMidMessage,
    Reset,
    EndlessLine,
    Drip,
    SilenceThenClose,
    LfOnly,
    Err,
    Huge,
    NegativeSize,
    NonNumericSize,
    Nul,
    LongApopTimestamp,
    SplitDot,
};
enum class Command { Connect, Receive, View };

const char *Name(Place place)
{
    static const char *const names[]
        = { "greeting", "USER/PASS", "APOP", "STAT", "TOP", "LIST", "RETR header", "RETR body", "RETR end line" };
    return names[static_cast<int>(place)];
}

const char *Name(Fault fault)
{
    static const char *const names[] = { "close mid-line", "close mid-message", "reset", "1 GiB without LF",
        "a byte every 10 ms", "silence, then close", "LF-only lines", "-ERR", "+OK 4294967296", "negative size",
        "non-numeric size", "NUL bytes", "APOP timestamp of 1000 bytes", "\".\" split from CR LF" };
    return names[static_cast<int>(fault)];
}

Command CommandOf(Place place)
{
    if (place <= Place::Apop)
        return Command::Connect;
    return place <= Place::List ? Command::Receive : Command::View;
}

// One step of the normal conversation: the command line the server waits for (none for the later
// pieces of one answer), and what it answers.
struct Segment {
    Place place;
    std::string expect;
    std::string answer;
    Command command;
    bool struck = false; // a place of the matrix (USER's answer is not)
};

std::vector<Segment> Conversation(bool apop, const std::string &timestamp)
{
    std::vector<Segment> steps { { Place::Greeting, "", "+OK POP3 ready " + timestamp + "\r\n", Command::Connect,
        true } };
    if (apop) {
        steps.push_back({ Place::Apop, "APOP bob " + TIdHashMessageDigest5::AsHex(timestamp + kPassword), "+OK\r\n",
            Command::Connect, true });
    } else {
        steps.push_back({ Place::UserPass, "USER bob", "+OK\r\n", Command::Connect });
        steps.push_back(
            { Place::UserPass, std::string("PASS ") + kPassword, "+OK logged in\r\n", Command::Connect, true });
    }
    // A server without CAPA and the list of all sizes: Receive asks per message, as the matrix expects.
    steps.push_back({ Place::Stat, "CAPA", "-ERR\r\n", Command::Receive });
    steps.push_back({ Place::Stat, "STAT", "+OK 1 2100\r\n", Command::Receive, true });
    steps.push_back({ Place::Stat, "LIST", "-ERR\r\n", Command::Receive });
    steps.push_back({ Place::Top, "TOP 1 0", "+OK\r\nSubject: hi\r\n\r\n.\r\n", Command::Receive, true });
    steps.push_back({ Place::List, "LIST 1", "+OK 1 2100\r\n", Command::Receive, true });
    steps.push_back({ Place::RetrHeader, "RETR 1", "+OK\r\nSubject: hi\r\n\r\n", Command::View, true });
    steps.push_back({ Place::RetrBody, "", "one\r\n..two\r\n", Command::View, true });
    steps.push_back({ Place::RetrEnd, "", ".\r\n", Command::View, true });
    return steps;
}

std::string FirstLine(const std::string &answer) { return answer.substr(0, answer.find('\r')); }

std::string LfOnly(std::string text)
{
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

// A NUL inside the text the place's answer carries: in a status line, a subject, a body line, or as
// a line ".", NUL that is no end line.
std::string WithNul(Place place, const std::string &answer)
{
    using namespace std::string_literals;
    switch (place) {
    case Place::Top:
    case Place::RetrHeader:
        return "+OK\r\nSubject: h\0i\r\n"s + answer.substr(answer.find("\r\n\r\n") + 2);
    case Place::RetrBody:
        return "o\0ne\r\n..two\r\n"s;
    case Place::RetrEnd:
        return ".\0\r\n.\r\n"s;
    default: // a status line: the NUL goes after its text
        return FirstLine(answer) + "\0 z\r\n"s;
    }
}

// What the window should show after a fault that does not make the command fail.
using ResultCheck = std::function<void(TForm1 &)>;

struct Cell {
    Fault fault;
    Place place;
    // The text of the box the command ends with; empty when it succeeds.
    std::string box;
    // What the window shows afterwards, where that is more than a failed command leaves (which
    // ExpectConsistentAfterFailure checks).
    ResultCheck result;
    // Another text that is just as right, where timing decides between the two.
    std::string orBox = {};
};

void ListedOneRow(TForm1 &form, const std::string &caption, const std::string &size)
{
    ASSERT_EQ(form.ListView1.Items.Count(), 1);
    const TListItem &row = form.ListView1.Items[0];
    EXPECT_EQ(row.Caption(), caption);
    ASSERT_EQ(row.SubItems.Count(), 3);
    EXPECT_EQ(row.SubItems[2], size); // the size column
}

void ShowsMessage(TForm1 &form, const std::string &subject, const std::string &body)
{
    EXPECT_EQ(form.Edit3.Text(), subject);
    EXPECT_EQ(form.RichEdit1.Lines.Text(), body);
}

ResultCheck LoggedIn()
{
    return [](TForm1 &form) {
        EXPECT_EQ(form.Label1.Caption(), kConnected);
        EXPECT_FALSE(form.Button1.Visible());
    };
}
ResultCheck Listed(std::string caption = "hi", std::string size = "2k")
{
    return [=](TForm1 &form) { ListedOneRow(form, caption, size); };
}
ResultCheck Shown(std::string subject = "hi", std::string body = "one\r\n.two\r\n")
{
    return [=](TForm1 &form) { ShowsMessage(form, subject, body); };
}

std::vector<Cell> Matrix()
{
    using namespace std::string_literals;
    const Place all[] = { Place::Greeting, Place::UserPass, Place::Apop, Place::Stat, Place::Top, Place::List,
        Place::RetrHeader, Place::RetrBody, Place::RetrEnd };
    auto correct = [](Place place) -> ResultCheck {
        switch (CommandOf(place)) {
        case Command::Connect:
            return LoggedIn();
        case Command::Receive:
            return Listed();
        case Command::View:
            return Shown();
        }
        return {};
    };
    std::vector<Cell> cells;
    for (Place place : all) {
        const bool login = CommandOf(place) == Command::Connect;
        const bool oneLine = login || place == Place::Stat || place == Place::List;
        cells.push_back({ Fault::CloseMidLine, place, kClosed, {} });
        if (!oneLine)
            cells.push_back({ Fault::CloseMidMessage, place, kClosed, {} });
        // A reset during the login is followed by the login's "QUIT", whose failure is what shows. At
        // the greeting the reset can also come while the connect is still being confirmed, and then
        // it is the connect's own failure.
        cells.push_back(
            { Fault::Reset, place, login ? kSendAfterClose : kReset, {}, place == Place::Greeting ? kReset : "" });
        cells.push_back({ Fault::EndlessLine, place, kMaxLine, {} });
        cells.push_back({ Fault::Drip, place, "", correct(place) });
        cells.push_back({ Fault::SilenceThenClose, place, kClosed, {} });
        cells.push_back({ Fault::LfOnly, place, "", correct(place) });
    }
    for (Place place : { Place::Greeting, Place::UserPass, Place::Apop, Place::Stat, Place::Top, Place::List })
        cells.push_back({ Fault::Err, place, kRefused, {} });
    // A refused RETR is an error with the server's text; the fields are emptied, not filled from the
    // cleared message (whose date 0 would read 30 December 1899).
    cells.push_back({ Fault::Err, Place::RetrHeader, "fault injected.", [](TForm1 &form) {
                         ShowsMessage(form, "", "");
                         EXPECT_EQ(form.Edit1.Text(), "");
                         EXPECT_EQ(form.Edit2.Text(), "");
                     } });
    cells.push_back({ Fault::Err, Place::RetrBody, "", Shown("hi", "-ERR fault injected\r\none\r\n.two\r\n") });

    cells.push_back({ Fault::Huge, Place::Stat, "'4294967296' is not a valid integer value.", {} });
    cells.push_back({ Fault::Huge, Place::List, "", Listed("hi", "0k") });
    cells.push_back({ Fault::Huge, Place::RetrHeader, "", Shown() });
    cells.push_back({ Fault::NegativeSize, Place::Stat, kNoMail,
        [](TForm1 &form) { EXPECT_EQ(form.ListView1.Items.Count(), 0); } });
    // The size divided by 1024, rounded toward zero, as the server gave it.
    cells.push_back({ Fault::NegativeSize, Place::List, "", Listed("hi", "-4k") });
    cells.push_back({ Fault::NonNumericSize, Place::Stat, "'many' is not a valid integer value.", {} });
    cells.push_back({ Fault::NonNumericSize, Place::List, "", Listed("hi", "0k") });

    for (Place place : { Place::Greeting, Place::UserPass, Place::Apop, Place::Stat })
        cells.push_back({ Fault::Nul, place, "", correct(place) });
    // Header values lose their NUL bytes when they are decoded.
    cells.push_back({ Fault::Nul, Place::Top, "", Listed("hi") });
    // A NUL in the size makes it unreadable, which shows as 0k.
    cells.push_back({ Fault::Nul, Place::List, "", Listed("hi", "0k") });
    cells.push_back({ Fault::Nul, Place::RetrHeader, "", Shown("hi") });
    cells.push_back({ Fault::Nul, Place::RetrBody, "", Shown("hi", "o\0ne\r\n.two\r\n"s) });
    cells.push_back({ Fault::Nul, Place::RetrEnd, "", Shown("hi", "one\r\n.two\r\n.\0\r\n"s) });

    cells.push_back({ Fault::LongApopTimestamp, Place::Apop, "", LoggedIn() });

    cells.push_back({ Fault::SplitDot, Place::Top, "", Listed() });
    // The header runs straight into the end line: no body.
    cells.push_back({ Fault::SplitDot, Place::RetrHeader, "", Shown("hi", "") });
    cells.push_back({ Fault::SplitDot, Place::RetrEnd, "", Shown() });
    return cells;
}

// How the connection is left after the struck command.
enum class Left {
    InStep, // open, and the next command's reply is read correctly
    Closed, // closed, so Connect works at once
    Broken, // reset by the server while the client still counts it open: the next command finds out
};

Left LeftAfter(const Cell &cell)
{
    switch (cell.fault) {
    case Fault::CloseMidLine:
    case Fault::CloseMidMessage:
    case Fault::SilenceThenClose:
    case Fault::EndlessLine:
        return Left::Closed;
    case Fault::Reset:
        return CommandOf(cell.place) == Command::Connect ? Left::Closed : Left::Broken;
    case Fault::Err:
        return CommandOf(cell.place) == Command::Connect ? Left::Closed : Left::InStep;
    default:
        return Left::InStep;
    }
}

// Everything the user could see or the process could print, gathered to look for the password.
struct Observed {
    std::string text;
    void Add(std::string_view more)
    {
        text.append(more);
        text += '\n';
    }
};

void CollectWindow(const TForm1 &form, Observed &seen)
{
    seen.Add(form.Caption());
    for (TControl *control : form.Controls()) {
        if (auto *button = dynamic_cast<TButton *>(control))
            seen.Add(button->Caption());
        else if (auto *label = dynamic_cast<TLabel *>(control))
            seen.Add(label->Caption());
        else if (auto *edit = dynamic_cast<TEdit *>(control))
            seen.Add(edit->Text());
        else if (auto *rich = dynamic_cast<TRichEdit *>(control))
            seen.Add(rich->Lines.Text());
        else if (auto *list = dynamic_cast<TListView *>(control)) {
            for (const TListColumn &column : list->Columns())
                seen.Add(column.Caption);
            for (int i = 0; i < list->Items.Count(); ++i) {
                seen.Add(list->Items[i].Caption());
                seen.Add(list->Items[i].SubItems.Text());
            }
        }
    }
}

std::string Base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8)
            | static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kAlphabet[(v >> shift) & 63];
    }
    return out; // whole groups only: the caller wants the part that does not depend on what follows
}

// The password in base64 wherever it starts inside an encoded text: for each of the three
// alignments, the groups that hold only password bytes.
std::vector<std::string> Base64Forms(const std::string &secret)
{
    std::vector<std::string> forms;
    for (std::size_t skip = 0; skip < 3; ++skip) {
        std::string aligned = secret.substr((3 - skip) % 3);
        forms.push_back(Base64(aligned));
    }
    return forms;
}

void ExpectNoPassword(const std::string &seen, const std::string &where)
{
    EXPECT_EQ(seen.find(kPassword), std::string::npos) << "the password shows in " << where;
    for (const std::string &form : Base64Forms(kPassword))
        EXPECT_EQ(seen.find(form), std::string::npos)
            << "the password shows base64-encoded (" << form << ") in " << where;
}

std::string Masked(std::string text)
{
    const std::string password = kPassword;
    for (std::size_t at; (at = text.find(password)) != std::string::npos;)
        text.replace(at, password.size(), "<password>");
    return text;
}

// The bytes of a box for the printed matrix: line ends, NUL and bytes above ASCII escaped.
std::string Printable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (byte < 32 || byte >= 127)
            out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
        else
            out += c;
    }
    return out;
}

class FaultMatrix : public UiTest
{
protected:
    std::unique_ptr<TScriptedServer> server;
    std::unique_ptr<TForm1> form;
    std::atomic<std::uint64_t> generated { 0 };
    Observed seen;

    void Click(TButton &button)
    {
        Application().HandleEvent([&] { button.Click(); });
        CollectWindow(*form, seen);
    }

    // Adds the server's side of the fault where the place's answer would go. Returns whether the
    // rest of the command's normal answers follow (when the command goes on after the fault).
    bool Strike(const Cell &cell, const Segment &segment)
    {
        TScriptedServer &s = *server;
        const std::string &answer = segment.answer;
        switch (cell.fault) {
        case Fault::CloseMidLine:
            s.Send(answer.substr(0, std::max<std::size_t>(FirstLine(answer).size() / 2, 1))).Close();
            return false;
        case Fault::CloseMidMessage:
            // The answer's first line, then nothing more; at the end line, the whole body without it.
            if (segment.place != Place::RetrEnd)
                s.Send(answer.substr(0, answer.find('\n') + 1));
            s.Close();
            return false;
        case Fault::Reset:
            s.Reset();
            return false;
        case Fault::EndlessLine: {
            std::string start = FirstLine(answer).substr(0, 4);
            s.SendGeneratedUntilClientCloses([this, start, sent = std::uint64_t(0)](std::string &chunk) mutable {
                constexpr std::uint64_t kTotal = std::uint64_t(1) << 30;
                if (sent >= kTotal)
                    return false;
                chunk = sent == 0 ? start : std::string();
                chunk.resize(65536, 'x');
                sent += chunk.size();
                generated += chunk.size();
                return true;
            });
            return false;
        }
        case Fault::Drip:
            s.Drip(answer, milliseconds(10));
            return true;
        case Fault::SilenceThenClose:
            s.Stall(milliseconds(150)).Close();
            return false;
        case Fault::LfOnly:
            s.Send(LfOnly(answer));
            return true;
        case Fault::Err:
            if (segment.place == Place::RetrBody)
                s.Send("-ERR fault injected\r\n" + answer);
            else
                s.SendLine("-ERR fault injected");
            return segment.place == Place::RetrBody;
        case Fault::Huge:
            s.SendLine(segment.place == Place::Stat ? "+OK 4294967296 2100"
                    : segment.place == Place::List  ? "+OK 4294967296"
                                                    : "+OK 4294967296 octets");
            if (segment.place == Place::RetrHeader)
                s.Send(answer.substr(answer.find('\n') + 1));
            return true;
        case Fault::NegativeSize:
            s.SendLine(segment.place == Place::Stat ? "+OK -1 0" : "+OK 1 -4096");
            return true;
        case Fault::NonNumericSize:
            s.SendLine(segment.place == Place::Stat ? "+OK many 0" : "+OK 1 big");
            return true;
        case Fault::Nul:
            s.Send(WithNul(segment.place, answer));
            return true;
        case Fault::LongApopTimestamp:
            s.Send(answer); // the greeting carried the long timestamp
            return true;
        case Fault::SplitDot: {
            // The answer up to the end line's dot, a pause, then its CR LF.
            std::string head
                = segment.place == Place::RetrHeader ? "+OK\r\nSubject: hi\r\n." : answer.substr(0, answer.size() - 2);
            s.Send(head).Stall(milliseconds(60)).Send("\r\n");
            return segment.place != Place::RetrHeader;
        }
        }
        return false;
    }

    // The server's script: the normal conversation up to the place, the fault, what follows it in
    // the struck command, then the steps of the recovery.
    void Script(const Cell &cell, Left left)
    {
        const bool apop = cell.place == Place::Apop;
        const std::vector<Segment> steps
            = Conversation(apop, cell.fault == Fault::LongApopTimestamp ? kLongTimestamp : kTimestamp);
        const Command struckCommand = CommandOf(cell.place);
        bool struck = false;
        bool rest = true;
        for (const Segment &step : steps) {
            if (struck && (!rest || step.command != struckCommand))
                break;
            if (!step.expect.empty())
                server->Expect(step.expect);
            if (!struck && step.struck && step.place == cell.place) {
                struck = true;
                const bool more = Strike(cell, step);
                rest = cell.box.empty() && more;
                if (!cell.box.empty() && cell.fault == Fault::Err && struckCommand == Command::Connect)
                    server->Expect("QUIT"); // a refused login closes in order
            } else {
                server->Send(step.answer);
            }
        }
        if (left == Left::InStep) {
            // The same connection answers the next command correctly, then the server goes away.
            // A Receive asks CAPA once per connection, first.
            server->Stat("+OK 0 0", struckCommand == Command::Connect).Expect("STAT").Close();
        }
        server->NextConnection();
        if (apop)
            server->SendLine("+OK " + kTimestamp).Expect(Conversation(true, kTimestamp)[1].expect).SendLine("+OK");
        else
            server->LoginSteps("bob", kPassword);
    }

    // The struck command's effects on the controls, besides its box or result.
    void ExpectConsistentAfterFailure(const Cell &cell)
    {
        switch (CommandOf(cell.place)) {
        case Command::Connect:
            EXPECT_EQ(form->Label1.Caption(), "Label1");
            EXPECT_TRUE(form->Button1.Visible());
            EXPECT_FALSE(form->IdPOP31.IsConnected());
            break;
        case Command::Receive:
            EXPECT_EQ(form->Label1.Caption(), kConnected);
            // The row of the message whose LIST failed stays with the columns filled so far.
            if (cell.place == Place::List) {
                ASSERT_EQ(form->ListView1.Items.Count(), 1);
                EXPECT_EQ(form->ListView1.Items[0].SubItems.Count(), 2);
            } else {
                EXPECT_EQ(form->ListView1.Items.Count(), 0);
            }
            break;
        case Command::View:
            EXPECT_EQ(form->ListView1.Items.Count(), 1);
            EXPECT_TRUE(form->RichEdit1.Lines.Empty());
            EXPECT_EQ(form->Edit1.Text(), kSender);
            EXPECT_EQ(form->Edit2.Text(), kDate);
            EXPECT_EQ(form->Edit3.Text(), kSubject);
            break;
        }
    }

    void ExpectBox(std::size_t index, const std::string &text, const char *what, const std::string &orText = {})
    {
        ASSERT_GT(boxes.size(), index) << "no box " << what;
        if (orText.empty() || boxes[index].Text != orText) {
            EXPECT_EQ(boxes[index].Text, text) << what;
        }
        EXPECT_EQ(boxes[index].Icon, text == kNoMail ? TMsgBoxIcon::None : TMsgBoxIcon::Error) << what;
        EXPECT_EQ(boxes[index].Caption, Application().Title) << what;
    }

    // Runs one cell; returns its outcome for the printed matrix.
    std::string Run(const Cell &cell)
    {
        const Left left = LeftAfter(cell);
        server = std::make_unique<TScriptedServer>();
        server->Timeout = milliseconds(5000);
        generated = 0;
        Script(cell, left);
        server->Start();
        form = std::make_unique<TForm1>();
        form->Settings.MailHost = "127.0.0.1";
        form->Settings.MailPort = server->Port();
        form->Settings.MailUser = "bob";
        form->Settings.MailPassword = kPassword;
        // The matrix strikes the USER/PASS and APOP conversation; auth = auto would ask CAPA first.
        form->Settings.MailAuth = paUser;
        form->IdPOP31.APOP = cell.place == Place::Apop;
        form->IdPOP31.OnStatus
            = [this](TIdBaseComponent *, TIdStatus, const std::string &text) { seen.Add("status: " + text); };
        boxes.clear();

        const Command command = CommandOf(cell.place);
        Click(form->Button1);
        if (command != Command::Connect) {
            EXPECT_TRUE(boxes.empty()) << "the login failed";
            Click(form->Button2);
        }
        if (command == Command::View) {
            EXPECT_TRUE(boxes.empty()) << "the list failed";
            form->ListView1.SetItemIndex(0);
            Click(form->Button4);
        }

        EXPECT_FALSE(form->CommandRunning());
        EXPECT_FALSE(form->Closed());
        // The reader holds at most a line's worth of unread input, whatever the server sent.
        EXPECT_LE(form->IdPOP31.ReceiveBuffer().Size(), form->IdPOP31.MaxLineLength + form->IdPOP31.RecvBufferSize);
        EXPECT_LT(generated.load(), std::uint64_t(64) << 20) << "the reader went on reading an endless line";

        std::string outcome;
        if (cell.box.empty() || cell.box == kNoMail || cell.result) {
            EXPECT_EQ(boxes.size(), cell.box.empty() ? 0u : 1u) << (boxes.empty() ? "" : boxes[0].Text);
            if (!cell.box.empty())
                ExpectBox(0, cell.box, "of the struck command");
            cell.result(*form);
            outcome = cell.box.empty() ? "correct result" : "box \"" + Printable(cell.box) + "\"";
        } else {
            ExpectBox(0, cell.box, "of the struck command", cell.orBox);
            ExpectConsistentAfterFailure(cell);
            outcome = "error \"" + Printable(boxes.empty() ? "(none)" : boxes[0].Text) + "\"";
        }

        // Recovery: the connection is usable, or Connect opens a new one.
        const std::size_t before = boxes.size();
        std::size_t expected = before;
        if (left == Left::InStep) {
            Click(form->Button2);
            ExpectBox(expected++, kNoMail, "of the next Receive on the same connection");
            Click(form->Button2);
            ExpectBox(expected++, kClosed, "of a Receive after the server closed");
        } else if (left == Left::Broken) {
            Click(form->Button2);
            // Before its first command the Receive looks whether anything waits unasked; that look
            // may meet the closed stream first.
            ExpectBox(expected++, kSendAfterClose, "of a Receive on the reset connection", kClosed);
        }
        Click(form->Button3);
        Click(form->Button1);
        EXPECT_EQ(boxes.size(), expected) << (boxes.size() > expected ? boxes[expected].Text : "");
        EXPECT_EQ(form->Label1.Caption(), kConnected);
        EXPECT_FALSE(form->Button1.Visible());
        EXPECT_TRUE(form->IdPOP31.IsConnected());
        const bool reconnected = form->IdPOP31.IsConnected() && boxes.size() == expected;

        for (const TMessageBox &box : boxes) {
            seen.Add(box.Caption);
            seen.Add(box.Text);
        }
        form.reset();
        server->Finish();
        server.reset();
        return outcome + (reconnected ? "; Connect works again" : "; Connect FAILED afterwards");
    }
};

TEST_F(FaultMatrix, EveryFaultAtEveryPlaceLeavesTheWindowUsableAndTheSecretUnseen)
{
    std::vector<std::string> lines;
    const auto started = std::chrono::steady_clock::now();
    for (const Cell &cell : Matrix()) {
        const std::string name = std::string(Name(cell.fault)) + " at " + Name(cell.place);
        SCOPED_TRACE(name);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::string outcome = Run(cell);
        const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        seen.Add(printed);
        seen.Add(out.str());
        seen.Add(err.str());
        ExpectNoPassword(seen.text, name);
        seen.text.clear();
        // What was printed meanwhile (the failures of the cell, if any), without the password.
        std::fputs(Masked(printed).c_str(), stdout);
        lines.push_back(std::string(Name(cell.fault)) + " | " + Name(cell.place) + " | " + outcome);
    }
    const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("fault matrix: fault | place | outcome\n");
    for (const std::string &line : lines)
        std::printf("  %s\n", line.c_str());
    std::printf("fault matrix: %zu cells in %lld ms\n", lines.size(), static_cast<long long>(took.count()));
}

// The check itself must be able to fail: the password put where the matrix looks is found, in
// plain and in base64 at every alignment.
TEST(FaultMatrixSecretCheck, FindsThePasswordPlainAndBase64)
{
    for (std::string prefix : { "", "a", "ab" }) {
        std::string encoded = Base64(prefix + kPassword + "xyz");
        bool found = false;
        for (const std::string &form : Base64Forms(kPassword))
            found = found || encoded.find(form) != std::string::npos;
        EXPECT_TRUE(found) << "prefix of " << prefix.size();
    }
    EXPECT_NONFATAL_FAILURE(ExpectNoPassword(std::string("box: ") + kPassword, "a box"), "the password shows");
}

} // namespace
