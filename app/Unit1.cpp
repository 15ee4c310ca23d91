#include "app/Unit1.h"

#include "app/AttachmentFiles.h"
#include "app/DateFormat.h"
#include "app/Settings.h"
#include "common/IdException.h"
#include "common/IdGlobal.h"
#include "message/MessageView.h"
#include "os/Charset.h"
#include "os/CharsetDecoder.h"
#include "os/File.h"
#include "os/Keyring.h"
#include "os/SecretMemory.h"
#include "os/TempFiles.h"
#include "pop3/IdPOP3HeaderCache.h"
#include "pop3/IdPOP3Listing.h"
#include "transport/IdIOHandlerTLS.h"
#include "ui/Application.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace
{

// The window's texts are Big5 bytes, shown through the code page.
const char kSubject[] = "\xA5\x44\xA6\xAE"; // 主旨
const char kSender[] = "\xB1\x48\xA5\xF3\xAA\xCC"; // 寄件者
const char kDate[] = "\xA4\xE9\xB4\xC1"; // 日期
const char kSize[] = "\xA4\x6A\xA4\x70"; // 大小
const char kContent[] = "\xAB\x48\xA5\xF3\xA4\xBA\xAE\x65"; // 信件內容
const char kConnect[] = "\xB3\x73\xBD\x75"; // 連線
const char kReceive[] = "\xA6\xAC\xAB\x48"; // 收信
const char kView[] = "\xAC\x64\xBE\x5C\xA4\xBA\xAE\x65"; // 查閱內容
const char kConnected[] = "\xB3\x73\xBD\x75\xA6\xA8\xA5\x5C"; // 連線成功
// 上一個指令尚未完成，請稍候再試 (the previous command has not finished; please try again shortly)
const char kCommandRunning[] = "\xA4\x57\xA4\x40\xAD\xD3\xAB\xFC\xA5\x4F\xA9\x7C\xA5\xBC\xA7\xB9\xA6\xA8\xA1\x41"
                               "\xBD\xD0\xB5\x79\xAD\xD4\xA6\x41\xB8\xD5";
const char kNoMail[] = "\xAB\x48\xBD\x63\xA4\xBA\xA8\x53\xA6\xB3\xB6\x6C\xA5\xF3"; // 信箱內沒有郵件
const char kDownload[] = "\xA4\x55\xB8\xFC"; // 下載
const char kAllFiles[] = "\xA5\xFE\xB3\xA1\xC0\xC9\xAE\xD7|*.*"; // 全部檔案|*.*
const char kSelectFirst[] = "\xBD\xD0\xA5\xFD\xBF\xEF\xBE\xDC\xA4\x40\xAB\xCA\xB6\x6C\xA5\xF3"; // 請先選擇一封郵件
const char kListFont[] = "\xB7\x4C\xB3\x6E\xA5\xBF\xB6\xC2\xC5\xE9"; // 微軟正黑體
const char kSansSerif[] = "MS Sans Serif";
const char kRemember[] = "\xB0\x4F\xA6\xED\xB1\x4B\xBD\x58"; // 記住密碼 (remember the password)

// A Big5 text of the window's, in the code page the program runs with.
std::string Big5(const char *text) { return os::Big5ToCodePage(text); }
// 警告：此連線未加密，密碼將以明文傳送到 (warning: this connection is not encrypted; the password goes
// in plaintext to) the host, then 。建議改用 TLS（security = tls 或 stls）。 (use TLS instead).
const char kCleartextWarning[] = "\xC4\xB5\xA7\x69\xA1\x47\xA6\xB9\xB3\x73\xBD\x75\xA5\xBC\xA5\x5B\xB1\x4B\xA1\x41\xB1"
                                 "\x4B\xBD\x58\xB1\x4E\xA5\x48\xA9\xFA\xA4\xE5\xB6\xC7\xB0\x65\xA8\xEC ";
const char kUseTLS[] = "\xA1\x43\xAB\xD8\xC4\xB3\xA7\xEF\xA5\xCE"
                       " TLS\xA1\x5D"
                       "security = tls \xA9\xCE"
                       " stls\xA1\x5E\xA1\x43";

// A wait in seconds as a person reads it: seconds up to two minutes, then whole minutes (rounded up,
// so that waiting that long is enough).
std::string WaitText(std::int64_t seconds)
{
    if (seconds < 120)
        return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    return std::to_string((seconds + 59) / 60) + " minutes";
}

} // namespace

TForm1::TForm1()
{
    SetCaption("Form1");
    SetInitialBounds({ 372, 195, 979, 563 }, 971, 529);
    SetWindowState(TWindowState::wsMinimized);
    SetColor(TColor::clBtnFace);
    SetFont({ kSansSerif, -11, TFontCharset::DEFAULT_CHARSET });
    SetPixelsPerInch(96);

    ListView1.SetBounds(144, 24, 419, 113);
    ListView1.SetViewStyle(TViewStyle::vsReport);
    for (const std::string &caption : { Big5(kSubject), Big5(kSender), Big5(kDate), Big5(kSize) })
        ListView1.AddColumn({ caption, true, 50 });
    ListView1.SetColumnClick(false);
    ListView1.SetAnchors({ true, true, true, false });
    ListView1.SetFont({ Big5(kListFont), -15, TFontCharset::CHINESEBIG5_CHARSET });
    ListView1.SetTabOrder(0);

    ListView2.SetBounds(144, 376, 250, 38);
    ListView2.SetViewStyle(TViewStyle::vsList);
    ListView2.OnDblClick = [this](TObject *sender) { down(sender); };
    ListView2.SetTabOrder(1);

    RichEdit1.SetBounds(144, 232, 249, 129);
    RichEdit1.Lines.Add(Big5(kContent));
    RichEdit1.SetScrollBars(TScrollStyle::ssHorizontal);
    RichEdit1.SetFont({ kSansSerif, -11, TFontCharset::CHINESEBIG5_CHARSET });
    RichEdit1.SetTabOrder(2);

    // The commands that use the connection run one at a time (TForm::Command); Button3 only shows
    // a button, so it works while a command waits.
    const struct {
        TButton &button;
        TBounds bounds;
        std::string caption;
        void (TForm1::*click)(TObject *);
        bool command;
    } buttons[] = {
        { Button1, { 592, 40, 75, 25 }, Big5(kConnect), &TForm1::Button1Click, true },
        { Button2, { 816, 200, 75, 25 }, Big5(kReceive), &TForm1::Button2Click, true },
        { Button3, { 688, 40, 75, 25 }, "Button3", &TForm1::Button3Click, false },
        { Button4, { 736, 200, 75, 25 }, Big5(kView), &TForm1::Button4Click, true },
    };
    int tabOrder = 3;
    for (const auto &b : buttons) {
        b.button.SetBounds(b.bounds.Left, b.bounds.Top, b.bounds.Width, b.bounds.Height);
        b.button.SetCaption(b.caption);
        TNotifyEvent click = [this, handler = b.click](TObject *sender) {
            try {
                (this->*handler)(sender);
            } catch (const EIdReadLnMaxLineLengthExceeded &) {
                // The over-long line stays unread at the front of the input, so every later command
                // on this connection would fail the same way and Connect would say "Already
                // connected." for good. Closing it lets Connect start afresh; the error is still shown.
                IdPOP31.DropSocket();
                throw;
            }
        };
        b.button.OnClick = b.command ? Command(std::move(click)) : std::move(click);
        b.button.SetTabOrder(tabOrder++);
    }

    const struct {
        TEdit &edit;
        int top;
        std::string text;
    } edits[] = { { Edit1, 144, Big5(kSender) }, { Edit2, 168, Big5(kDate) }, { Edit3, 192, Big5(kSubject) } };
    for (const auto &e : edits) {
        e.edit.SetBounds(144, e.top, 121, 21);
        e.edit.SetText(e.text);
        e.edit.SetTabOrder(tabOrder++);
    }

    Label1.SetBounds(56, 24, 32, 13);
    Label1.SetCaption("Label1");
    Label2.SetBounds(872, 400, 32, 13);
    Label2.SetCaption("Label2");
    ProgressBar1.SetBounds(144, 418, 250, 17);
    ProgressBar1.Hide();
    SaveDialog1.Filter = Big5(kAllFiles);
    SaveDialog1.OverwritePrompt = true;

    IdPOP31.MaxLineAction = maException;
    IdPOP31.ReadTimeout = 0;
    IdPOP31.OnCleartextPassword = [this](TIdBaseComponent *sender) { WarnCleartextPassword(sender); };
    IdPOP31.OnWork = [this](TIdBaseComponent *, TWorkMode mode, std::int32_t count) {
        if (mode == wmRead)
            Progress.Work(count);
    };
    IdPOP31.OnWorkEnd = [this](TIdBaseComponent *, TWorkMode mode) {
        if (mode == wmRead)
            Progress.WorkEnded(IdPOP31.WorkCount(wmRead));
    };
    // A wait that receives nothing still shows the bar once the command has run long enough.
    IdAntiFreeze1.OnProcess = [this] { Progress.Tick(); };
}

TForm1::~TForm1()
{
    os::WipeString(Settings.MailPassword);
    RemoveOpenCopies();
}

void TForm1::Button1Click(TObject *)
{
    for (;;) {
        try {
            LogIn();
            break;
        } catch (const EIdLoginRefused &refused) {
            // A remembered password the server no longer takes would be sent at every start.
            if (refused.PasswordRefused() && Settings.PasswordFromKeyring) {
                os::KeyringRemove(KeyringAccount(Settings));
                Settings.PasswordFromKeyring = false;
            }
            // A mistyped password is asked for again, with the server's reason, rather than sent
            // unchanged at every Connect. Declined, the refusal is the command's error; so is one
            // that the server said was not the password's fault (busy, locked, too soon).
            if (!RetypeRefusedPassword || !refused.PasswordRefused())
                throw;
            TRememberBox remember = RememberBox();
            std::optional<std::string> typed = Application().Backend().InputPassword(Application().Title,
                PasswordPrompt(Settings) + "\n" + Trim(refused.Message()),
                Settings.PasswordStore == TPasswordStore::Keyring ? &remember : nullptr);
            if (!typed)
                throw;
            os::WipeString(Settings.MailPassword);
            Settings.MailPassword = std::move(*typed);
            os::WipeString(*typed);
            RememberPassword = remember.Checked;
        }
    }
    RememberLoggedInPassword();
    Label1.SetCaption(Big5(kConnected));
    Button1.Hide();
}

TRememberBox TForm1::RememberBox() { return { Big5(kRemember), false }; }

void TForm1::RememberLoggedInPassword()
{
    if (!RememberPassword || Settings.PasswordStore != TPasswordStore::Keyring)
        return;
    RememberPassword = false;
    // A keyring that refuses only means the password is asked for next time, as without one.
    const std::string label = "mailreader: POP3 password of " + Settings.MailUser + "@" + Settings.MailHost + ":"
        + std::to_string(Settings.MailPort);
    Settings.PasswordFromKeyring = os::KeyringStore(KeyringAccount(Settings), label, Settings.MailPassword);
}

void TForm1::LogIn()
{
    // Refused before anything is sent; the texts never repeat the value.
    if (BreaksCommandLine(Settings.MailUser))
        throw EBadLoginText("The user name contains a line break or NUL character and cannot be sent to the server.");
    if (BreaksCommandLine(Settings.MailPassword))
        throw EBadLoginText("The password contains a line break or NUL character and cannot be sent to the server.");
    IdPOP31.SetHost(Settings.MailHost);
    IdPOP31.SetPort(Settings.MailPort);
    IdPOP31.Username = Settings.MailUser;
    IdPOP31.Password = Settings.MailPassword;
    IdPOP31.Security = Settings.MailSecurity;
    IdPOP31.Auth = Settings.MailAuth;
    IdPOP31.CAFile = Settings.MailCAFile;
    IdPOP31.MaxMessageLimit = std::int64_t(Settings.MessageLimit) << 20;
    // The client needs the password only for the login; the form keeps it for the next Connect.
    os::TWipeOnExit wipe(IdPOP31.Password);
    // A server that allows a login only every so often refuses one that comes sooner, and may count
    // the refused try as the last login: better to say how long to wait and send nothing.
    loginCache_.reset();
    std::optional<TIdPOP3HeaderCache> cache = LoadCache();
    if (cache) {
        const std::int64_t now
            = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
        if (const std::int64_t wait = cache->LoginWait(now); wait > 0) {
            const std::int32_t delay = cache->Capabilities()->LoginDelay;
            throw ELoginTooSoon("The server allows a login to this mailbox once every " + WaitText(delay) + "; wait "
                + WaitText(wait) + " more before connecting again.");
        }
    }
    IdPOP31.OpenConnection(DefaultTimeLimit);
    if (cache)
        loginCache_.emplace(std::move(*cache));
}

std::optional<TIdPOP3HeaderCache> TForm1::LoadCache()
{
    if (Settings.CacheFolder.empty())
        return std::nullopt;
    std::optional<TIdPOP3HeaderCache> cache;
    cache.emplace(Settings.CacheFolder, IdPOP31.Host(), IdPOP31.Port(), IdPOP31.Username, IdPOP31.Security);
    // A cache someone else can write could show any row: the list goes on without one.
    if (!cache->Load()) {
        WarnSharedCache(cache->RefusedPath());
        return std::nullopt;
    }
    return cache;
}

void TForm1::Button2Click(TObject *)
{
    undecoded_.reset();
    ListView1.Items.Clear();
    TCommandProgress::Scope progress(Progress, Big5(kReceive), TCommandProgress::puItems);
    // The cache as Connect found it, read once for both; a later Receive reads it afresh.
    std::optional<TIdPOP3HeaderCache> cache;
    if (loginCache_) {
        cache.emplace(std::move(*loginCache_));
        loginCache_.reset();
    } else if (std::optional<TIdPOP3HeaderCache> loaded = LoadCache()) {
        cache.emplace(std::move(*loaded));
    }
    // The number of messages (STAT, or the LIST answer where the cache remembers the server), then
    // the header and size of each message in turn, fetched as fast as the server allows; rows
    // appear as they come, and an error keeps the rows made so far.
    TIdPOP3Listing listing(IdPOP31, ListLimits.Rows, cache ? &*cache : nullptr);
    const std::int32_t count = listing.Count();
    Progress.SetTotal(count);
    if (count < 1) {
        Application().ShowMessage(Big5(kNoMail));
        return;
    }
    std::size_t listBytes = 0;
    for (std::int32_t i = 1; i <= count; ++i) {
        if (i > ListLimits.Rows)
            throw EIdLimitExceeded("The mailbox holds " + std::to_string(count) + " messages; the list stops after the "
                + "first " + std::to_string(ListLimits.Rows) + ".");
        IdMessage1.ClearMessage();
        IdMessage1.Reading = Settings.Reading;
        listing.ReadHeader(i, IdMessage1);
        TListItem &row = ListView1.Items.Add();
        row.SetCaption(Shown(IdMessage1.Subject));
        row.SubItems.Add(IdMessage1.FromShown);
        row.SubItems.Add(WindowLayout == TWindowLayout::Modern ? FormatSortableDateTime(IdMessage1.Date)
                                                               : FormatLongTime(IdMessage1.Date));
        // A row past a limit is taken out again before it is complete: it was never listed.
        std::size_t rowBytes = row.Caption().size();
        for (std::string_view text : row.SubItems.Strings())
            rowBytes += text.size();
        listBytes += rowBytes;
        if (rowBytes > ListLimits.RowBytes || listBytes > ListLimits.ListBytes) {
            ListView1.Items.Delete(row.Index());
            throw EIdLimitExceeded(rowBytes > ListLimits.RowBytes
                    ? "The subject and sender of message " + std::to_string(i) + " take more than "
                        + std::to_string(ListLimits.RowBytes) + " bytes; the list stops before it."
                    : "The list's texts take more than " + std::to_string(ListLimits.ListBytes)
                        + " bytes; it stops before message " + std::to_string(i) + ".");
        }
        // A size the server does not give reads as -1, which still shows as 0k.
        row.SubItems.Add(std::to_string(listing.ReadSize(i) / 1024) + "k");
        Progress.SetDone(i);
    }
    // Only a whole list is written back: the cache then holds exactly the mailbox's messages.
    if (cache) {
        cache->SetLastLogin(IdPOP31.LoginTime());
        cache->Save();
    }
    RaiseUndecoded();
}

void TForm1::Button3Click(TObject *) { Button1.Show(); }

void TForm1::Button4Click(TObject *)
{
    // Without a selected row there is no message number: nothing is fetched and nothing changes.
    const TListItem *selected = ListView1.Selected();
    if (!selected) {
        Application().MessageBox(Big5(kSelectFirst), Application().Title, TMsgBoxIcon::Warning);
        return;
    }
    undecoded_.reset();
    RichEdit1.Lines.Clear();
    shownMessage_ = {};
    IdMessage1.ClearMessage();
    IdMessage1.Reading = Settings.Reading;
    const std::int32_t number = selected->Index() + 1;
    TCommandProgress::Scope progress(Progress, Big5(kView), TCommandProgress::puBytes);
    // The size Receive listed: what the message's bytes are counted against.
    Progress.SetTotal(IdPOP31.ListedSize(number));
    if (!IdPOP31.FetchMessage(number, IdMessage1)) {
        // The server refused the message (one that ended the session for inactivity refuses every
        // command). Nothing of a message was read, so the fields stay empty rather than show the
        // cleared message's zero date as if it were one; the box gives the server's reason.
        for (TEdit *edit : { &Edit1, &Edit2, &Edit3 })
            edit->SetText({});
        const std::string reason = Trim(IdPOP31.LastReply.Text.Text());
        throw EIdProtocolReplyError(IdPOP31.LastReply.NumericCode(),
            reason.empty() ? "The server refused message " + std::to_string(number) + "."
                           : ExplainResponseCode(reason));
    }
    IdMessage1.ReadRawHeaderBytesInTextCharset();
    shownMessage_.To = Shown(IdMessage1.Recipients.Text());
    shownMessage_.Cc = Shown(IdMessage1.CCList.Text());
    Edit1.SetText(Shown(IdMessage1.FromShown));
    Edit2.SetText(WindowLayout == TWindowLayout::Modern ? FormatSortableDateTime(IdMessage1.Date)
                                                        : FormatShortDate(IdMessage1.Date));
    Edit3.SetText(Shown(IdMessage1.Subject));
    if (Settings.Reading == TReading::Full) {
        // The message's own text and every attachment, one row each.
        // Only the modern window shows the HTML itself; elsewhere a plain part's text is enough.
        TMessageView view = ViewMessage(IdMessage1, WindowLayout == TWindowLayout::Modern);
        shownMessage_.Html = std::move(view.Html);
        for (const TAttachmentRecord &attachment : view.Attachments)
            shownMessage_.AttachmentSizes.push_back(attachment.Size);
        RichEdit1.Lines.Assign(std::move(view.Text));
        ListView2.Items.Clear();
        attachmentRows_.clear();
        for (const TAttachmentRecord &attachment : view.Attachments)
            AddAttachmentRow(ListedName(attachment), attachment);
        if (!view.DamageWarning.empty())
            throw EDamagedPart(view.DamageWarning);
        return;
    }
    {
        // Joined and split again, as the memo splits a text: a CR inside a body line ends a line there
        // too. The body's lines go first, so that the text is held twice at the most.
        const std::string body = IdMessage1.Body.Text();
        IdMessage1.Body.Clear();
        RichEdit1.Lines.SetText(body);
    }
    // Each attachment replaces the attachment list and each text part the body view, so the last
    // of each is what the window shows. A text part's lines are taken over, not copied: the memo
    // holds the message's text, the message no longer.
    const std::vector<TAttachmentRecord> records = AttachmentRecords(IdMessage1);
    std::size_t attachments = 0;
    for (int i = 0; i < IdMessage1.Parts.Count(); ++i) {
        TIdMessagePart &part = IdMessage1.Parts.Items(i);
        if (auto *attachment = dynamic_cast<TIdAttachment *>(&part)) {
            ListView2.Items.Clear();
            attachmentRows_.clear();
            shownMessage_.AttachmentSizes.assign(1, records[attachments].Size);
            AddAttachmentRow(attachment->AttachmentName, records[attachments++]);
        } else if (auto *text = dynamic_cast<TIdText *>(&part)) {
            RichEdit1.Lines.Clear();
            RichEdit1.Lines.AddStrings(std::move(text->TextLines));
        }
    }
    RaiseUndecoded();
}

std::string TForm1::Shown(const std::string &text)
{
    // Read as Unicode, the header's encoded words are decoded already, Big5 ones included.
    if (Settings.Reading == TReading::Full)
        return text;
    try {
        return Base64Decode(text);
    } catch (const EIdException &error) {
        // One sender's malformed word must not end the list there: the rows after it would never
        // show, and new mail always comes after it.
        if (!undecoded_)
            undecoded_ = error.Message();
        return text;
    }
}

void TForm1::RaiseUndecoded()
{
    if (!undecoded_)
        return;
    EUndecodedHeader error(*undecoded_);
    undecoded_.reset();
    throw error;
}

void TForm1::down(TObject *)
{
    Label2.SetCaption(Big5(kDownload));
    if (const TListItem *row = ListView2.DblClickedItem())
        SaveAttachment(row->Index());
}

void TForm1::SaveAttachment(int index)
{
    if (index < 0 || index >= ListView2.Items.Count())
        return;
    const TListItem *row = &ListView2.Items[index];
    // Taken before the dialog: while it is open the window runs, and a View may replace the rows.
    const auto at = static_cast<std::size_t>(index);
    const bool known = at < attachmentRows_.size() && attachmentRows_[at].StoredPath == row->Data();
    if (!known && row->Data().empty())
        return;
    const std::string storedPath = row->Data();
    // The name it is listed under, as --save-attachments saves it.
    SaveDialog1.FileName = SafeAttachmentName(known ? attachmentRows_[at].Name : row->Caption());
    if (SaveDialog1.Execute())
        SaveAttachmentAs(storedPath, SaveDialog1.FileName);
}

void TForm1::SaveAllAttachments(const std::string &folder)
{
    // Copied before the first file: a View the window lets through while a copy runs replaces them.
    const std::vector<TAttachmentRecord> records = attachmentRows_;
    SaveAttachmentRecords(
        records, folder, [](const std::string &) {}, true);
}

std::string TForm1::OpenCopy(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= attachmentRows_.size())
        return {};
    const TAttachmentRecord record = attachmentRows_[static_cast<std::size_t>(index)];
    if (record.StoredPath.empty())
        return {};
    if (openFolder_.empty()) {
        std::string error;
        std::optional<std::string> folder = os::CreatePrivateTempFolder("mailreader-open-", error);
        if (!folder)
            throw EAttachmentSave(os::Utf8ToCodePage(os::TempDirectory()) + ": " + error);
        openFolder_ = std::move(*folder);
    }
    // A folder of its own for each copy: the program that opens it sees the attachment's own name,
    // and a second attachment of the same name never replaces the first while it is open.
    const std::string folder = openFolder_ + "/" + std::to_string(++openCopies_);
    std::string error;
    if (!os::MakePrivateFolder(folder))
        throw EAttachmentSave(os::Utf8ToCodePage(folder) + ": cannot make the folder");
    const std::string path = folder + "/" + SafeAttachmentName(record.Name);
    SaveAttachmentAs(record.StoredPath, path);
    return path;
}

void TForm1::RemoveOpenCopies()
{
    if (openFolder_.empty())
        return;
    os::RemoveFolderTree(openFolder_);
    openFolder_.clear();
}

TMailWindow::TParts TForm1::Parts()
{
    return { *this, ListView1, ListView2, RichEdit1, Edit1, Edit2, Edit3, Button1, Button2, Button4, ProgressBar1,
        Label1 };
}

TErrorCause TForm1::ErrorCause(const Exception &error) const
{
    if (dynamic_cast<const EIdLoginRefused *>(&error) || dynamic_cast<const EBadLoginText *>(&error))
        return TErrorCause::Login;
    if (dynamic_cast<const EIdTLSError *>(&error) || dynamic_cast<const EIdSTLSRefused *>(&error))
        return TErrorCause::Secure;
    if (dynamic_cast<const EViewWarning *>(&error))
        return TErrorCause::Partial;
    if (dynamic_cast<const EAttachmentSave *>(&error))
        return TErrorCause::File;
    if (dynamic_cast<const EIdReadTimeout *>(&error) || dynamic_cast<const EIdConnectTimeout *>(&error))
        return TErrorCause::TimedOut;
    if (dynamic_cast<const EIdConnClosedGracefully *>(&error) || dynamic_cast<const EIdClosedSocket *>(&error)
        || dynamic_cast<const EIdNotConnected *>(&error))
        return TErrorCause::Closed;
    if (dynamic_cast<const EIdProtocolReplyError *>(&error))
        return TErrorCause::Server;
    if (dynamic_cast<const EIdSocketError *>(&error) || dynamic_cast<const EIdConnectException *>(&error)
        || dynamic_cast<const EIdSocketHandleError *>(&error))
        return TErrorCause::Unreachable;
    return TErrorCause::Other;
}

void TForm1::AddAttachmentRow(const std::string &name, const TAttachmentRecord &record)
{
    TListItem &row = ListView2.Items.Add();
    row.SetData(record.StoredPath);
    row.SetCaption(name);
    attachmentRows_.push_back(record);
}

std::string TForm1::Base64Decode(const std::string &text)
{
    static constexpr std::string_view kMarker = "=?big5?b?";
    // Lower-casing changes only ASCII letters, so positions in the copy and in the text agree. Both
    // are walked with one offset, so a long text with many words is decoded in one pass.
    const std::string lower = LowerCase(text);
    std::string result;
    std::size_t rest = 0;
    for (;;) {
        std::size_t marker = lower.find(kMarker, rest);
        if (marker == std::string::npos)
            break;
        std::size_t payload = marker + kMarker.size();
        std::size_t end = lower.find("?=", payload);
        if (end == std::string::npos)
            break; // an unterminated word stays as it is
        // The window breathes after every word, whether or not its decoding succeeds.
        struct ProcessAfter {
            ~ProcessAfter() { Application().ProcessMessages(); }
        } processAfter;
        result.append(text, rest, marker - rest);
        result += TIdDecoder::DecodeText<TIdDecoderMIME>(std::string_view(text).substr(payload, end - payload));
        rest = end + 2;
    }
    result.append(text, rest);
    return result;
}

void TForm1::AbortCommand() { IdPOP31.DropSocket(); }

void TForm1::CommandRefused(TObject *)
{
    Application().MessageBox(Big5(kCommandRunning), Application().Title, TMsgBoxIcon::Warning);
}

// A warning box: in the window a box to close before the login goes on, on the console a line on
// the error stream that is not counted as an error.
void TForm1::WarnSharedCache(const std::string &path)
{
    if (sharedCacheWarned_)
        return;
    sharedCacheWarned_ = true;
    Application().MessageBox("The header cache " + os::Utf8ToCodePage(path)
            + " is not yours alone: another user owns it, or others may write to it. The list goes on without "
              "the cache; remove it, or make it yours and private (chmod 700 for a folder, 600 for a file).",
        Application().Title, TMsgBoxIcon::Warning);
}

// A warning box: in the window a box with OK, which lets the login go on, and Cancel, which ends
// the connection before the password is sent (EAbort: the user knows, so no error box follows);
// on the console a line on the error stream that is not counted as an error.
void TForm1::WarnCleartextPassword(TIdBaseComponent *)
{
    if (cleartextWarned_)
        return;
    if (!Application().Confirm(
            Big5(kCleartextWarning) + IdPOP31.Host() + Big5(kUseTLS), Application().Title, TMsgBoxIcon::Warning))
        throw EAbort("Operation aborted");
    // Asked once per run; a Cancel asks again at the next Connect.
    cleartextWarned_ = true;
}
