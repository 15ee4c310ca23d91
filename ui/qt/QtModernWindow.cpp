/*
 * Builds the mail form's main window out of Qt widgets: a sortable message list over a table model
 * that reads the form's list view, a pane with the header fields and the message body, an
 * attachment list, a tool bar, menus and a status bar. State flows from the form into the widgets
 * through Refresh, one form control at a time. User actions flow the other way through
 * Application().HandleEvent, which runs the form's commands while RunCommand shows what is awaited
 * and enables Stop. Every caption goes through Caption, so the constructor installs the English
 * translator before it builds any text. The layout is restored at construction and saved when the
 * window closes.
 */
#include "ui/qt/QtModernWindow.h"

#include "common/IdException.h"
#include "os/CharsetDecoder.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/ListView.h"
#include "ui/RichEdit.h"
#include "ui/StdCtrls.h"
#include "ui/qt/QtText.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

// The English translation's compiled bytes (cmake/EmbedFile.cmake).
extern const unsigned char mailreader_translation_en[];
// The byte count of the translation above, passed to QTranslator::load as an int in the
// constructor.
extern const unsigned long mailreader_translation_en_size;

namespace
{

// The window's texts are Big5 bytes, shown through the code page; each is the source text of its
// translation.
const char kTitle[] = "\xB6\x6C\xA5\xF3\xBE\x5C\xC5\xAA\xBE\xB9"; // 郵件閱讀器
const char kFileMenu[] = "\xC0\xC9\xAE\xD7(&F)"; // 檔案(&F)
const char kAccount[] = "\xB1\x62\xB8\xB9\xB3\x5D\xA9\x77(&A)\xA1\x4B"; // 帳號設定(&A)…
const char kQuit[] = "\xB5\xB2\xA7\xF4(&Q)"; // 結束(&Q)
const char kViewMenu[] = "\xC0\xCB\xB5\xF8(&V)"; // 檢視(&V)
const char kReadingFull[] = "\xA7\xB9\xBE\xE3\xC5\xAA\xAA\x6B"; // 完整讀法
const char kReadingDesign[] = "\xAD\xEC\xA9\x6C\xC5\xAA\xAA\x6B"; // 原始讀法
const char kHelpMenu[] = "\xBB\xA1\xA9\xFA(&H)"; // 說明(&H)
const char kAbout[] = "\xC3\xF6\xA9\xF3(&A)"; // 關於(&A)
const char kConnect[] = "\xB3\x73\xBD\x75"; // 連線
const char kReceive[] = "\xA6\xAC\xAB\x48"; // 收信
const char kView[] = "\xAC\x64\xBE\x5C\xA4\xBA\xAE\x65"; // 查閱內容
const char kSave[] = "\xC0\x78\xA6\x73"; // 儲存
const char kSaveAll[] = "\xA5\xFE\xB3\xA1\xC0\x78\xA6\x73"; // 全部儲存
const char kOpen[] = "\xB6\x7D\xB1\xD2"; // 開啟
const char kStop[] = "\xB0\xB1\xA4\xEE"; // 停止
const char kSubject[] = "\xA5\x44\xA6\xAE"; // 主旨
const char kFrom[] = "\xB1\x48\xA5\xF3\xAA\xCC"; // 寄件者
const char kTo[] = "\xA6\xAC\xA5\xF3\xAA\xCC"; // 收件者
const char kCc[] = "\xB0\xC6\xA5\xBB"; // 副本
const char kDate[] = "\xA4\xE9\xB4\xC1"; // 日期
const char kSize[] = "\xA4\x6A\xA4\x70"; // 大小
const char kName[] = "\xA6\x57\xBA\xD9"; // 名稱
const char kMessages[] = "\xB6\x6C\xA5\xF3\xB2\x4D\xB3\xE6"; // 郵件清單
const char kMessage[] = "\xAB\x48\xA5\xF3\xA4\xBA\xAE\x65"; // 信件內容
const char kAttachments[] = "\xAA\xFE\xA5\xF3"; // 附件
const char kToolBar[] = "\xA4\x75\xA8\xE3\xA6\x43"; // 工具列
const char kState[] = "\xB3\x73\xBD\x75\xAA\xAC\xBA\x41"; // 連線狀態
// The %1 in this and the other texts below is filled with the host through QString::arg;
// RunCommand picks one of the three waiting texts.
const char kConnecting[] = "\xA5\xBF\xA6\x62\xB3\x73\xBD\x75\xA8\xEC %1\xA1\x4B"; // 正在連線到 %1…
const char kReceiving[] = "\xA5\xBF\xA6\x62\xB1\x71 %1 \xA6\xAC\xAB\x48\xA1\x4B"; // 正在從 %1 收信…
const char kFetching[] = "\xA5\xBF\xA6\x62\xB1\x71 %1 \xA8\xFA\xB1\x6F\xAB\x48\xA5\xF3\xA1\x4B"; // 正在從 %1 取得信件…
const char kConnected[] = "\xA4\x77\xB3\x73\xBD\x75\xA8\xEC %1"; // 已連線到 %1
const char kNotConnected[] = "\xA9\x7C\xA5\xBC\xB3\x73\xBD\x75"; // 尚未連線
const char kProgress[] = "\xB6\x69\xAB\xD7"; // 進度
const char kChooseFolder[]
    = "\xBF\xEF\xBE\xDC\xC0\x78\xA6\x73\xAA\xFE\xA5\xF3\xAA\xBA\xB8\xEA\xAE\xC6\xA7\xA8"; // 選擇儲存附件的資料夾
const char kAboutText[] = "\xBE\x5C\xC5\xAA\xA4\x40\xAD\xD3 POP3 "
                          "\xAB\x48\xBD\x63\xB8\xCC\xAA\xBA\xB6\x6C\xA5\xF3\xA1\x43"; // 閱讀一個 POP3 信箱裡的郵件。
// ErrorSentence chooses among these texts; all but kErrFile and kErrPartial take the host as %1.
const char kErrUnreachable[] = "\xB5\x4C\xAA\x6B\xB3\x73\xBD\x75\xA8\xEC %1\xA1\x43"; // 無法連線到 %1。
const char kErrTimedOut[] = "%1 \xA8\x53\xA6\xB3\xA4\xCE\xAE\xC9\xA6\x5E\xC0\xB3\xA1\x43"; // %1 沒有及時回應。
const char kErrClosed[]
    = "\xBB\x50 %1 \xAA\xBA\xB3\x73\xBD\x75\xA4\x77\xA4\xA4\xC2\x5F\xA1\x43"; // 與 %1 的連線已中斷。
const char kErrSecure[]
    = "\xB5\x4C\xAA\x6B\xBB\x50 %1 \xAB\xD8\xA5\xDF\xA5\x5B\xB1\x4B\xB3\x73\xBD\x75\xA1\x43"; // 無法與 %1
                                                                                              // 建立加密連線。
const char kErrLogin[] = "%1 "
                         "\xA9\xDA\xB5\xB4\xA4\x46\xA8\xCF\xA5\xCE\xAA\xCC\xA6\x57\xBA\xD9\xA9\xCE\xB1\x4B\xBD\x58\xA1"
                         "\x43"; // %1 拒絕了使用者名稱或密碼。
const char kErrServer[] = "%1 \xA9\xDA\xB5\xB4\xA4\x46\xAB\xFC\xA5\x4F\xA1\x43"; // %1 拒絕了指令。
const char kErrFile[] = "\xB5\x4C\xAA\x6B\xBC\x67\xA4\x4A\xC0\xC9\xAE\xD7\xA1\x43"; // 無法寫入檔案。
const char kErrPartial[]
    = "\xAB\x48\xA5\xF3\xA5\x75\xAF\xE0\xC5\xE3\xA5\xDC\xA4\x40\xB3\xA1\xA4\xC0\xA1\x43"; // 信件只能顯示一部分。
const char kErrOther[]
    = "\xBB\x50 %1 \xB3\x71\xB0\x54\xAE\xC9\xB5\x6F\xA5\xCD\xBF\xF9\xBB\x7E\xA1\x43"; // 與 %1 通訊時發生錯誤。
const char kReadingNext[] = "\xC5\xAA\xAA\x6B\xB1\x4E\xA9\xF3\xA4\x55\xA6\xB8\xB1\xD2\xB0\xCA\xAE\xC9\xA5\xCD\xAE\xC4"
                            "\xA1\x43"; // 讀法將於下次啟動時生效。

// QCoreApplication::translate returns the source text itself when no installed translator matches,
// so without the English translator each caption shows as decoded from its bytes.
QString Caption(const char *big5)
{
    // The UTF-8 copy is the lookup key; it must stay alive while translate reads constData.
    const QByteArray source = ToQString(os::Big5ToCodePage(big5)).toUtf8();
    return QCoreApplication::translate("TQtModernWindow", source.constData());
}

// A caption without its keyboard mnemonic: "檔案(&F)" reads "檔案", "&File" reads "File".
QString Plain(QString caption)
{
    // Static, so the pattern is compiled once; it matches "(&" followed by one word character and
    // ")".
    static const QRegularExpression mnemonic(QStringLiteral("\\(&\\w\\)"));
    // The parenthesised mnemonic goes first and any remaining ampersand after it, so "&File" still
    // becomes "File".
    return caption.remove(mnemonic).remove(QLatin1Char('&'));
}

// Names a widget for a screen reader, in the window's language.
template <class W> W *Named(W *widget, const QString &name)
{
    // Plain keeps the mnemonic's ampersand out of what a screen reader says.
    widget->setAccessibleName(Plain(name));
    return widget;
}

// The size column's "12k" as its number of kilobytes, for sorting.
qint64 Kilobytes(const QString &text)
{
    // "12k" becomes "12", which gives 12; a text with no number in it gives 0, so such rows sort
    // first.
    QString digits = text;
    if (digits.endsWith(QLatin1Char('k')))
        digits.chop(1);
    return digits.toLongLong();
}

// A byte count as it reads in the attachment list, with one decimal above a kilobyte: 1023 gives
// "1023 B", 1536 gives "1.5 KB", 5242880 gives "5.0 MB".
QString ByteSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}

} // namespace

// The form's message list as a table for a view: rows are told to the view as the form adds them,
// so that a long Receive costs an insertion per update, not a new table.
class TMessageListModel : public QAbstractTableModel
{
public:
    // The model keeps a reference to the form's list view, which must outlive it.
    TMessageListModel(TListView &view, QStringList captions, QObject *parent)
        : QAbstractTableModel(parent)
        , view_(view)
        , captions_(std::move(captions))
    {
    }

    // The row count is shown_, not the list's count: the view learns of new rows only through
    // Sync, so both can be told of the same insertion.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : shown_; }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(captions_.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Between a list that shrank and the next Sync the view may still ask for rows past the
        // list's end; those get no value.
        if (!index.isValid() || index.row() >= view_.Items.Count())
            return {};
        // Only display, tool tip and accessible text are answered; every other role gets the
        // view's default.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole)
            return {};
        const TListItem &row = view_.Items[index.row()];
        if (index.column() == 0)
            return ToQString(row.Caption());
        // Column 0 is the item's caption and column n its sub-item n-1: the size column, 3, reads
        // sub-item 2; a missing sub-item shows empty.
        const int sub = index.column() - 1;
        return sub < row.SubItems.Count() ? ToQString(row.SubItems[sub]) : QString();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < captions_.size())
            return captions_[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // Brings the table up to the form's list: new rows inserted, changed ones told, and a list that
    // shrank (a new Receive) started over.
    void Sync()
    {
        // Read before the shrink check; a value at or beyond shown_ leaves no shown row to
        // repaint.
        const int rows = view_.Items.Count();
        const int from = view_.TakeFirstChangedRow();
        // A list with fewer rows than shown is taken as new: with 120 rows shown and 0 in the
        // list, the table resets to 0.
        if (rows < shown_) {
            beginResetModel();
            shown_ = rows;
            endResetModel();
            return;
        }
        // Repaints from the first changed row to the last shown one across every column; rows past
        // shown_ are covered by the insertion below. With 50 shown, a change at row 48 and 60
        // rows, rows 48 and 49 repaint and 50 to 59 are inserted.
        if (from < shown_)
            emit dataChanged(index(from, 0), index(shown_ - 1, columnCount({}) - 1));
        if (rows > shown_) {
            // shown_ changes between begin and end so that the view and the sort model see the new
            // count only inside the insertion.
            beginInsertRows({}, shown_, rows - 1);
            shown_ = rows;
            endInsertRows();
        }
    }

private:
    TListView &view_;
    QStringList captions_;
    int shown_ = 0;
};

// Sorts texts as the user's language does, the size by its number; the date column sorts as its
// text, which reads "2026-12-16 14:05".
class TMessageSortModel : public QSortFilterProxyModel
{
public:
    explicit TMessageSortModel(QObject *parent)
        : QSortFilterProxyModel(parent)
    {
        // Texts then compare with QString::localeAwareCompare under the system's locale.
        setSortLocaleAware(true);
        setSortCaseSensitivity(Qt::CaseInsensitive);
    }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        // The size column compares as numbers, so "9k" comes before "12k", where text order would
        // put "12k" first.
        if (left.column() == kSizeColumn)
            return Kilobytes(left.data().toString()) < Kilobytes(right.data().toString());
        return QSortFilterProxyModel::lessThan(left, right);
    }

private:
    // The fourth caption the constructor gives the list model, the size.
    static constexpr int kSizeColumn = 3;
};

TQtMessageBrowser::TQtMessageBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    // A click on a link is the window's to handle (anchorClicked); the browser never follows one.
    setOpenLinks(false);
    // Both are off, so a link click reaches only anchorClicked, which the window filters.
    setOpenExternalLinks(false);
    setReadOnly(true);
    setUndoRedoEnabled(false);
}

// Every refused name is kept in refused_ until RefreshBody clears it for the next message's HTML.
QVariant TQtMessageBrowser::loadResource(int, const QUrl &name)
{
    // A message's HTML may name images on the sender's server (which would tell the sender that
    // and when the message was read) or files of this computer: nothing is loaded for it.
    // Not an invalid value: for that the document would read a local file itself.
    refused_.append(name);
    return QVariant(QByteArray());
}

// The window reaches the desktop only through this static function object, so it can be replaced.
std::function<bool(const QUrl &)> TQtModernWindow::OpenUrl
    = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

// Asked once per window, in the constructor, to decide whether the English translator is
// installed.
std::function<QLocale()> TQtModernWindow::Locale = [] { return QLocale::system(); };

// An empty result means no folder was chosen, and SaveAllAttachments then does nothing.
std::function<QString(QWidget *)> TQtModernWindow::ChooseFolder
    = [](QWidget *parent) { return QFileDialog::getExistingDirectory(parent, Caption(kChooseFolder)); };

TQtModernWindow::TQtModernWindow(TMailWindow &mail)
    : mail_(mail)
    , parts_(mail.Parts())
{
    // Only an English locale gets the translator; it is installed before the first Caption below
    // so every caption is translated. translator_ keeps it alive, since installTranslator does not
    // take ownership. If load fails nothing is installed and the source texts show.
    if (Locale().language() == QLocale::English) {
        translator_ = std::make_unique<QTranslator>();
        if (translator_->load(mailreader_translation_en, static_cast<int>(mailreader_translation_en_size)))
            QCoreApplication::installTranslator(translator_.get());
    }
    setObjectName(QStringLiteral("ModernWindow"));
    setWindowTitle(Caption(kTitle));
    Named(this, Caption(kTitle));

    // The list above, the message below it, the attachments beside the message.
    listModel_ = new TMessageListModel(
        parts_.Messages, { Caption(kSubject), Caption(kFrom), Caption(kDate), Caption(kSize) }, this);
    // The view shows the sorted proxy, so each of its rows must be mapped back with mapToSource to
    // find the form's row.
    sortModel_ = new TMessageSortModel(this);
    sortModel_->setSourceModel(listModel_);
    messageList_ = Named(new QTreeView(this), Caption(kMessages));
    messageList_->setObjectName(QStringLiteral("Messages"));
    messageList_->setModel(sortModel_);
    messageList_->setRootIsDecorated(false);
    messageList_->setUniformRowHeights(true);
    messageList_->setAllColumnsShowFocus(true);
    messageList_->setSelectionMode(QAbstractItemView::SingleSelection);
    messageList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    messageList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    messageList_->setSortingEnabled(true);
    // Column -1 shows the rows in the form's order until the user clicks a header.
    messageList_->sortByColumn(-1, Qt::AscendingOrder);
    // The header sorts the list; it is read out under the list's name.
    Named(messageList_->header(), Caption(kMessages));
    messageList_->header()->setSectionsMovable(false);
    messageList_->header()->setStretchLastSection(false);
    messageList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // selecting_ is set while Refresh moves the selection to the form's row, so a selection the
    // form made never starts a View.
    QObject::connect(messageList_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            if (selecting_ || !current.isValid())
                return;
            // The form's index is set at once; only the View waits for the queued call.
            parts_.Messages.SetItemIndex(sortModel_->mapToSource(current).row());
            // Viewed once the selection has settled, outside the selection's own signal.
            QMetaObject::invokeMethod(
                this, [this] { ViewSelected(); }, Qt::QueuedConnection);
        });
    // Activation views the row directly, without waiting for a queued call.
    QObject::connect(messageList_, &QTreeView::activated, this, [this] { ViewSelected(); });

    auto *message = new QWidget(this);
    auto *messageLayout = new QVBoxLayout(message);
    messageLayout->setContentsMargins(6, 4, 0, 0);
    auto *fields = new QFormLayout();
    // The order fixes headerFields_: 0 sender, 1 to, 2 copy, 3 date, 4 subject, which Widget and
    // Refresh index by number.
    const char *fieldNames[] = { kFrom, kTo, kCc, kDate, kSubject };
    for (int i = 0; i < 5; ++i) {
        auto *field = Named(new QLineEdit(message), Caption(fieldNames[i]));
        field->setReadOnly(true);
        auto *label = new QLabel(Caption(fieldNames[i]) + QLatin1Char(':'), message);
        label->setBuddy(field);
        fields->addRow(label, field);
        headerFields_[i] = field;
    }
    messageLayout->addLayout(fields);
    body_ = Named(new TQtMessageBrowser(message), Caption(kMessage));
    body_->setObjectName(QStringLiteral("Message"));
    // Only http, https and mailto links are handed to OpenUrl, compared in lower case so "HTTP"
    // counts; any other scheme, such as file, is ignored.
    QObject::connect(body_, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") || scheme == QStringLiteral("mailto"))
            OpenUrl(url);
    });
    messageLayout->addWidget(body_, 1);

    auto *attachments = new QWidget(this);
    auto *attachmentLayout = new QVBoxLayout(attachments);
    attachmentLayout->setContentsMargins(0, 0, 0, 0);
    attachmentList_ = Named(new QTreeWidget(attachments), Caption(kAttachments));
    attachmentList_->setObjectName(QStringLiteral("Attachments"));
    attachmentList_->setHeaderLabels({ Caption(kName), Caption(kSize) });
    attachmentList_->setRootIsDecorated(false);
    Named(attachmentList_->header(), Caption(kAttachments));
    attachmentList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The form's attachment index follows the selection, -1 when nothing is selected;
    // SaveAttachment and OpenAttachment read it from there.
    QObject::connect(attachmentList_, &QTreeWidget::itemSelectionChanged, this, [this] {
        QList<QTreeWidgetItem *> selected = attachmentList_->selectedItems();
        parts_.Attachments.SetItemIndex(selected.empty() ? -1 : attachmentList_->indexOfTopLevelItem(selected.first()));
    });
    QObject::connect(attachmentList_, &QTreeWidget::itemActivated, this, [this] { SaveAttachment(); });
    attachmentLayout->addWidget(attachmentList_, 1);
    auto *attachmentButtons = new QHBoxLayout();
    // Each button's caption beside the member it runs; the lambda copies the member pointer, since
    // command lives only for one pass of the loop.
    const struct {
        const char *caption;
        void (TQtModernWindow::*run)();
    } attachmentCommands[] = { { kSave, &TQtModernWindow::SaveAttachment },
        { kSaveAll, &TQtModernWindow::SaveAllAttachments }, { kOpen, &TQtModernWindow::OpenAttachment } };
    for (const auto &command : attachmentCommands) {
        auto *button = Named(new QPushButton(Caption(command.caption), attachments), Caption(command.caption));
        QObject::connect(button, &QPushButton::clicked, this, [this, run = command.run] { (this->*run)(); });
        attachmentButtons->addWidget(button);
    }
    attachmentLayout->addLayout(attachmentButtons);

    horizontal_ = new QSplitter(Qt::Horizontal, this);
    horizontal_->setObjectName(QStringLiteral("MessageSplitter"));
    horizontal_->addWidget(message);
    horizontal_->addWidget(attachments);
    // The message takes three parts of the width for each part the attachments take.
    horizontal_->setStretchFactor(0, 3);
    horizontal_->setStretchFactor(1, 1);
    vertical_ = new QSplitter(Qt::Vertical, this);
    vertical_->setObjectName(QStringLiteral("ListSplitter"));
    vertical_->addWidget(messageList_);
    vertical_->addWidget(horizontal_);
    vertical_->setStretchFactor(0, 1);
    vertical_->setStretchFactor(1, 2);
    setCentralWidget(vertical_);

    // The tool bar starts the form's commands; the menu holds the rest.
    auto *tools = addToolBar(Caption(kToolBar));
    tools->setObjectName(QStringLiteral("ToolBar"));
    Named(tools, Caption(kToolBar));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Only the Connect action is kept, so RefreshState can enable it only while the form's Connect
    // button is visible.
    connectAction_ = AddCommand(tools, parts_.Connect, kConnect, {});
    // F5 is a window shortcut, so it works from whichever of the window's widgets has focus.
    AddCommand(tools, parts_.Receive, kReceive, QKeySequence(Qt::Key_F5));
    AddCommand(tools, parts_.View, kView, {});
    // The tool bar's Save saves the selected attachment, as the attachment pane's Save button
    // does.
    auto *save = tools->addAction(Caption(kSave));
    QObject::connect(save, &QAction::triggered, this, [this] { SaveAttachment(); });
    // Enabled only while RunCommand runs a command; Escape stops it from anywhere in the window.
    stopAction_ = tools->addAction(Caption(kStop));
    stopAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    stopAction_->setShortcutContext(Qt::WindowShortcut);
    stopAction_->setEnabled(false);
    QObject::connect(stopAction_, &QAction::triggered, this, [this] { Stop(); });
    // Each tool button gets its action's text without the mnemonic as its accessible name.
    for (QAction *action : tools->actions())
        if (QWidget *button = tools->widgetForAction(action))
            Named(button, action->text());

    QMenu *file = menuBar()->addMenu(Caption(kFileMenu));
    QObject::connect(file->addAction(Caption(kAccount)), &QAction::triggered, this, [this] {
        // For the next Connect; a connection that is open stays with its server.
        Application().HandleEvent([this] { mail_.EditAccount(); });
        RefreshState();
    });
    file->addSeparator();
    QAction *quit = file->addAction(Caption(kQuit));
    // Ctrl+Q closes the window through closeEvent, which lets the form refuse.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quit, &QAction::triggered, this, [this] { close(); });
    QMenu *view = menuBar()->addMenu(Caption(kViewMenu));
    auto *readings = new QActionGroup(this);
    // The check marks follow the form's current reading; the action group keeps one of the two
    // checked.
    const bool full = mail_.ReadsInFull();
    for (const auto &[caption, isFull] : { std::pair { kReadingFull, true }, std::pair { kReadingDesign, false } }) {
        QAction *reading = view->addAction(Caption(caption));
        reading->setCheckable(true);
        reading->setChecked(isFull == full);
        readings->addAction(reading);
        QObject::connect(reading, &QAction::triggered, this, [this, isFull] {
            // When ChooseReading returns true the box with kReadingNext is shown; otherwise
            // nothing is.
            if (mail_.ChooseReading(isFull))
                Application().MessageBox(
                    FromQString(Caption(kReadingNext)), Application().Title, TMsgBoxIcon::Information);
        });
    }
    QMenu *help = menuBar()->addMenu(Caption(kHelpMenu));
    QObject::connect(help->addAction(Caption(kAbout)), &QAction::triggered, this, [this] { ShowAbout(); });

    // Plain text, so a host name is never read as markup.
    state_ = Named(new QLabel(this), Caption(kState));
    state_->setTextFormat(Qt::PlainText);
    // Hidden until Refresh shows it as the form's progress bar says.
    progress_ = Named(new QProgressBar(this), Caption(kProgress));
    progress_->setTextVisible(true);
    progress_->setMaximumWidth(240);
    progress_->hide();
    statusBar()->addWidget(state_, 1);
    statusBar()->addPermanentWidget(progress_);

    // An error box says in the window's language what went wrong with which server, then the error's
    // own text.
    Application().OnErrorText = [this](const Exception &error, const std::string &text) {
        return FromQString(ErrorSentence(error)) + "\n\n" + text;
    };

    // The tool bar's and the menu bar's own buttons, which show what does not fit in them.
    for (QToolButton *button : findChildren<QToolButton *>())
        if (button->accessibleName().isEmpty())
            Named(button, button->parentWidget() == menuBar() ? Caption(kFileMenu) : Caption(kToolBar));
    // Until the user has sized them: the sender's and the date's columns wide enough for their
    // texts, and the list a third of the height.
    for (const auto &[column, width] : { std::pair { 1, 240 }, std::pair { 2, 140 }, std::pair { 3, 60 } })
        messageList_->header()->resizeSection(column, width);
    resize(960, 640);
    vertical_->setSizes({ 220, 420 });
    horizontal_->setSizes({ 700, 260 });
    // Restored after the defaults, so saved values override them; with nothing saved the empty
    // states are rejected and the defaults stay.
    RestoreLayout();
    // The keyboard starts in the list: F5, then the arrows and Enter.
    messageList_->setFocus();
    // Fills every widget from the form as it stands.
    RefreshAll();
}

// Clears the error hook, whose lambda holds this window.
TQtModernWindow::~TQtModernWindow() { Application().OnErrorText = nullptr; }

// The button is captured by reference, so it must outlive the action; a shortcut is set only when
// one is given.
QAction *TQtModernWindow::AddCommand(QToolBar *bar, TButton &button, const char *caption, const QKeySequence &shortcut)
{
    QAction *action = bar->addAction(Caption(caption));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    QObject::connect(action, &QAction::triggered, this, [this, &button] { RunConnected(button); });
    return action;
}

void TQtModernWindow::RunCommand(TButton &button)
{
    // A command asked for while another runs is refused by the form, with its box.
    if (parts_.Form.CommandRunning()) {
        Application().HandleEvent([&button] { button.Click(); });
        return;
    }
    const QString host = ToQString(mail_.Host());
    // Connect and Receive have their own waiting texts; every other button, such as View, shows
    // the fetching text.
    waiting_ = &button == &parts_.Connect ? Caption(kConnecting).arg(host)
        : &button == &parts_.Receive      ? Caption(kReceiving).arg(host)
                                          : Caption(kFetching).arg(host);
    // A command can pump the event loop long enough for the window to be destroyed; self turns
    // null if it is.
    QPointer<TQtModernWindow> self(this);
    stopAction_->setEnabled(true);
    RefreshState();
    // Cleared right before the command, so only a Stop during this command sets it.
    stopped_ = false;
    Application().HandleEvent([&button] { button.Click(); });
    if (!self)
        return;
    // Stop closed the connection: the next command connects again.
    if (stopped_)
        parts_.Connect.Show();
    // Runs after every command, stopped or not, so Stop is disabled and the state label loses the
    // waiting text.
    waiting_.clear();
    stopAction_->setEnabled(false);
    RefreshState();
}

// A visible Connect button means no connection yet.
void TQtModernWindow::RunConnected(TButton &button)
{
    // Receive and View on a window that is not connected yet connect first, so that F5 alone
    // brings the mail.
    if (&button != &parts_.Connect && parts_.Connect.Visible() && !parts_.Form.CommandRunning()) {
        QPointer<TQtModernWindow> self(this);
        RunCommand(parts_.Connect);
        // A Connect that failed or was stopped leaves the button visible, and the command asked
        // for is then not run.
        if (!self || parts_.Connect.Visible())
            return;
    }
    RunCommand(button);
}

// Does nothing when no command runs; RunCommand reads stopped_ once the command returns.
void TQtModernWindow::Stop()
{
    if (!parts_.Form.CommandRunning())
        return;
    stopped_ = true;
    parts_.Form.StopCommand();
}

// The current row mapped back through the sort model to the form's row, or -1 when none is
// current.
int TQtModernWindow::SelectedMessage() const
{
    const QModelIndex current = messageList_->currentIndex();
    return current.isValid() ? sortModel_->mapToSource(current).row() : -1;
}

// The inverse of SelectedMessage: the form's row mapped forward to where the sorted view shows it.
void TQtModernWindow::SelectMessage(int row)
{
    const QModelIndex index = sortModel_->mapFromSource(listModel_->index(row, 0));
    messageList_->setCurrentIndex(index);
}

void TQtModernWindow::ViewSelected()
{
    const int row = SelectedMessage();
    // A row chosen while a command runs is viewed by the next View, not refused with a box.
    if (row < 0 || parts_.Form.CommandRunning() || parts_.Form.Closed())
        return;
    // Set again here, since the queued call may come after the index has changed.
    parts_.Messages.SetItemIndex(row);
    RunConnected(parts_.View);
}

void TQtModernWindow::SaveAttachment()
{
    // The index kept by the attachment list's selection handler; -1 means nothing is selected.
    const int row = parts_.Attachments.ItemIndex();
    if (row < 0)
        return;
    Application().HandleEvent([this, row] { mail_.SaveAttachment(row); });
}

void TQtModernWindow::SaveAllAttachments()
{
    if (parts_.Attachments.Items.Count() == 0)
        return;
    const QString folder = ChooseFolder(this);
    if (folder.isEmpty())
        return;
    // QFile::encodeName gives the folder in the local file name encoding the form's file code
    // receives.
    const std::string path = QFile::encodeName(folder).toStdString();
    // path is captured by reference and lives until HandleEvent returns.
    Application().HandleEvent([this, &path] { mail_.SaveAllAttachments(path); });
}

void TQtModernWindow::OpenAttachment()
{
    const int row = parts_.Attachments.ItemIndex();
    if (row < 0)
        return;
    std::string path;
    // A false result from HandleEvent or an empty path opens nothing.
    if (!Application().HandleEvent([&] { path = mail_.OpenCopy(row); }) || path.empty())
        return;
    // The path goes back through QFile::decodeName to build a file URL for the desktop.
    OpenUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

// Builds the first sentence of an error box from the cause the form finds; kErrOther covers Other
// and any value the switch does not list.
QString TQtModernWindow::ErrorSentence(const Exception &error) const
{
    const QString host = ToQString(mail_.Host());
    switch (mail_.ErrorCause(error)) {
    case TErrorCause::Unreachable:
        return Caption(kErrUnreachable).arg(host);
    case TErrorCause::TimedOut:
        return Caption(kErrTimedOut).arg(host);
    case TErrorCause::Closed:
        return Caption(kErrClosed).arg(host);
    case TErrorCause::Secure:
        return Caption(kErrSecure).arg(host);
    case TErrorCause::Login:
        return Caption(kErrLogin).arg(host);
    case TErrorCause::Server:
        return Caption(kErrServer).arg(host);
    case TErrorCause::File:
        return Caption(kErrFile);
    case TErrorCause::Partial:
        return Caption(kErrPartial);
    case TErrorCause::Other:
        break;
    }
    return Caption(kErrOther).arg(host);
}

// The widget standing for a form control; the To and Copy fields have no control of their own, and
// every other control gives nullptr.
QWidget *TQtModernWindow::Widget(const TControl &control) const
{
    if (&control == &parts_.Messages)
        return messageList_;
    if (&control == &parts_.Attachments)
        return attachmentList_;
    if (&control == &parts_.Body)
        return body_;
    if (&control == &parts_.From)
        return headerFields_[0];
    if (&control == &parts_.Date)
        return headerFields_[3];
    if (&control == &parts_.Subject)
        return headerFields_[4];
    if (&control == &parts_.Progress)
        return progress_;
    if (&control == &parts_.State)
        return state_;
    return nullptr;
}

void TQtModernWindow::Refresh(TControl &control)
{
    if (&control == &parts_.Messages) {
        listModel_->Sync();
        // Selected after Sync, so that the form's row already exists in the sorted view;
        // selecting_ keeps the selection handler from starting a View.
        const int row = parts_.Messages.ItemIndex();
        if (row != SelectedMessage()) {
            selecting_ = true;
            if (row >= 0)
                SelectMessage(row);
            else
                messageList_->setCurrentIndex({});
            selecting_ = false;
        }
    } else if (&control == &parts_.Attachments) {
        RefreshAttachments();
    } else if (&control == &parts_.Body) {
        RefreshBody();
    } else if (&control == &parts_.From || &control == &parts_.Date || &control == &parts_.Subject) {
        // A change to any of the three header controls rewrites all five fields; To and Copy come
        // from the shown message.
        const TMailWindow::TShownMessage &shown = mail_.ShownMessage();
        const QString texts[5] = { ToQString(parts_.From.Text()), ToQString(shown.To), ToQString(shown.Cc),
            ToQString(parts_.Date.Text()), ToQString(parts_.Subject.Text()) };
        for (int i = 0; i < 5; ++i) {
            // Only a changed text is set, and the cursor goes to 0 so a long address shows its
            // start.
            if (headerFields_[i]->text() != texts[i]) {
                headerFields_[i]->setText(texts[i]);
                headerFields_[i]->setCursorPosition(0);
            }
        }
    } else if (&control == &parts_.Progress) {
        const TProgressBar &bar = parts_.Progress;
        // The maximum is raised to the minimum when it is smaller, so Min 0 and Max -1 give the
        // range 0 to 0.
        progress_->setRange(bar.Min(), std::max(bar.Min(), bar.Max()));
        progress_->setValue(bar.Position());
        // Each percent sign is doubled so the form's text is not taken as one of the bar's %p, %v
        // or %m placeholders.
        progress_->setFormat(ToQString(bar.Text()).replace(QLatin1Char('%'), QStringLiteral("%%")));
        progress_->setVisible(bar.Visible());
    } else if (&control == &parts_.Connect || &control == &parts_.State) {
        RefreshState();
    }
}

// Controls that Refresh does not match are skipped.
void TQtModernWindow::RefreshAll()
{
    for (TControl *control : parts_.Form.Controls())
        Refresh(*control);
}

// HTML wins when the shown message has it; otherwise the body control's lines are joined with
// newlines.
void TQtModernWindow::RefreshBody()
{
    const std::string &html = mail_.ShownMessage().Html;
    if (!html.empty()) {
        // Cleared first, so refused_ holds only the names asked for by this message.
        body_->ClearRefused();
        body_->setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
        return;
    }
    QStringList lines;
    for (std::string_view line : parts_.Body.Lines.Strings())
        lines << ToQString(line);
    body_->setPlainText(lines.join(QLatin1Char('\n')));
}

// The list is rebuilt from the form's items each time; rows without a known size leave their size
// column empty.
void TQtModernWindow::RefreshAttachments()
{
    const TListView &view = parts_.Attachments;
    const std::vector<std::int64_t> &sizes = mail_.ShownMessage().AttachmentSizes;
    attachmentList_->clear();
    QList<QTreeWidgetItem *> rows;
    for (int r = 0; r < view.Items.Count(); ++r) {
        auto *item = new QTreeWidgetItem();
        item->setText(0, ToQString(view.Items[r].Caption()));
        if (static_cast<std::size_t>(r) < sizes.size())
            item->setText(1, ByteSize(sizes[static_cast<std::size_t>(r)]));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        rows.append(item);
    }
    attachmentList_->addTopLevelItems(rows);
    // The form's selection is restored only when it names an existing row.
    if (view.ItemIndex() >= 0 && view.ItemIndex() < attachmentList_->topLevelItemCount())
        attachmentList_->setCurrentItem(attachmentList_->topLevelItem(view.ItemIndex()));
}

// The waiting text wins; otherwise a hidden Connect button means connected to the host, and a
// visible one means not connected.
void TQtModernWindow::RefreshState()
{
    const QString host = ToQString(mail_.Host());
    if (!waiting_.isEmpty())
        state_->setText(waiting_);
    else if (!parts_.Connect.Visible())
        state_->setText(Caption(kConnected).arg(host));
    else
        state_->setText(Caption(kNotConnected));
    connectAction_->setEnabled(parts_.Connect.Visible());
}

namespace
{

// The window's own settings beside the program's config file: $XDG_CONFIG_HOME/mailreader/window.conf.
std::unique_ptr<QSettings> LayoutSettings()
{
    return std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("mailreader"), QStringLiteral("window"));
}

} // namespace

// The keys match those RestoreLayout reads.
void TQtModernWindow::SaveLayout() const
{
    std::unique_ptr<QSettings> settings = LayoutSettings();
    settings->setValue(QStringLiteral("geometry"), saveGeometry());
    settings->setValue(QStringLiteral("state"), saveState());
    settings->setValue(QStringLiteral("listSplitter"), vertical_->saveState());
    settings->setValue(QStringLiteral("messageSplitter"), horizontal_->saveState());
    settings->setValue(QStringLiteral("columns"), messageList_->header()->saveState());
    settings->setValue(QStringLiteral("attachmentColumns"), attachmentList_->header()->saveState());
}

// A missing key gives an empty byte array, which each restore rejects, keeping what the
// constructor set.
void TQtModernWindow::RestoreLayout()
{
    std::unique_ptr<QSettings> settings = LayoutSettings();
    restoreGeometry(settings->value(QStringLiteral("geometry")).toByteArray());
    restoreState(settings->value(QStringLiteral("state")).toByteArray());
    vertical_->restoreState(settings->value(QStringLiteral("listSplitter")).toByteArray());
    horizontal_->restoreState(settings->value(QStringLiteral("messageSplitter")).toByteArray());
    messageList_->header()->restoreState(settings->value(QStringLiteral("columns")).toByteArray());
    attachmentList_->header()->restoreState(settings->value(QStringLiteral("attachmentColumns")).toByteArray());
}

void TQtModernWindow::ShowAbout()
{
    // The title drops the menu caption's mnemonic.
    QMessageBox::about(this, Plain(Caption(kAbout)), QStringLiteral("mailreader\n\n") + Caption(kAboutText));
}

// inCloseEvent_ is set only while Form.Close runs; if the form stays open the event is ignored and
// the window stays.
void TQtModernWindow::closeEvent(QCloseEvent *event)
{
    inCloseEvent_ = true;
    parts_.Form.Close();
    inCloseEvent_ = false;
    if (!parts_.Form.Closed()) {
        event->ignore();
        return;
    }
    // The layout is saved and the copies removed only when the form did close.
    SaveLayout();
    // The copies made for other programs go with the window.
    mail_.RemoveOpenCopies();
    event->accept();
}
