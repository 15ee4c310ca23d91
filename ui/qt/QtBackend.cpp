#include "ui/qt/QtBackend.h"

#include "os/Charset.h"
#include "os/SecretMemory.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/ListView.h"
#include "ui/MailWindow.h"
#include "ui/RichEdit.h"
#include "ui/StdCtrls.h"
#include "ui/qt/QtAccountDialog.h"
#include "ui/qt/QtModernWindow.h"
#include "ui/qt/QtText.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

namespace
{

// Set while the backend writes model state into widgets, so that the widgets' change signals do
// not write it back half-way.
bool syncing = false;

class SyncScope
{
public:
    SyncScope()
        : saved_(syncing)
    {
        syncing = true;
    }
    ~SyncScope() { syncing = saved_; }
    SyncScope(const SyncScope &) = delete;
    SyncScope &operator=(const SyncScope &) = delete;

private:
    bool saved_;
};

// A double-click anywhere on a list view, on a row or not, is the control's double-click.
class DoubleClickFilter : public QObject
{
public:
    DoubleClickFilter(TListView &view, QObject *parent)
        : QObject(parent)
        , view_(view)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // The row under the pointer; the filter's parent is the item view whose viewport it watches.
            int row = -1;
            if (auto *itemView = qobject_cast<QAbstractItemView *>(parent())) {
                const QModelIndex index = itemView->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
                if (index.isValid())
                    row = index.row();
            }
            Application().HandleEvent([this, row] { view_.DblClick(row); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TListView &view_;
};

} // namespace

// The top-level window of a form. A close asks the form, which may wait for a running command;
// a resize tells the form, whose anchored controls follow.
class TQtFormWindow : public QWidget
{
public:
    explicit TQtFormWindow(TForm &form)
        : form_(form)
    {
    }

    bool InCloseEvent() const { return inCloseEvent_; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        inCloseEvent_ = true;
        form_.Close();
        inCloseEvent_ = false;
        if (form_.Closed())
            event->accept();
        else
            event->ignore();
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (form_.ClientWidth() != width() || form_.ClientHeight() != height())
            form_.SetClientSize(width(), height());
    }

private:
    TForm &form_;
    bool inCloseEvent_ = false;
};

QFont MapFont(const TFont &font)
{
    QFont mapped;
    QString family = ToQString(font.Name);
    if (QFontDatabase::hasFamily(family))
        mapped.setFamilies({ family, QStringLiteral("Noto Sans CJK TC"), QStringLiteral("AR PL UMing TW") });
    else
        mapped.setFamilies({ QStringLiteral("Noto Sans CJK TC"), QStringLiteral("AR PL UMing TW") });
    mapped.setPixelSize(std::max(1, font.Height < 0 ? -font.Height : font.Height));
    return mapped;
}

TQtBackend::TQtBackend(int &argc, char **argv)
{
    if (!QApplication::instance())
        ownApplication_ = std::make_unique<QApplication>(argc, argv);
    flushContext_ = std::make_unique<QObject>();
    listTimer_ = new QTimer(flushContext_.get());
    listTimer_->setSingleShot(true);
    QObject::connect(listTimer_, &QTimer::timeout, flushContext_.get(), [this] { Flush(TFlush::ListsPaced); });
}

TQtBackend::~TQtBackend()
{
    flushContext_.reset();
    widgets_.clear();
    windows_.clear();
    modernWindows_.clear();
}

void TQtBackend::Show(TForm &form)
{
    if (auto *mail = dynamic_cast<TMailWindow *>(&form); mail && mail->Layout() == TWindowLayout::Modern) {
        auto window = std::make_unique<TQtModernWindow>(*mail);
        TQtModernWindow *shown = window.get();
        modernWindows_[&form] = std::move(window);
        // It starts as the user left it, never minimized.
        shown->show();
        return;
    }
    auto window = std::make_unique<TQtFormWindow>(form);
    window->setAutoFillBackground(true);
    window->setBackgroundRole(QPalette::Window); // the button-face colour of the platform's theme
    const TBounds &bounds = form.Bounds();
    window->move(bounds.Left, bounds.Top);
    window->resize(form.ClientWidth(), form.ClientHeight());

    std::vector<TControl *> tabOrder;
    for (TControl *control : form.Controls()) {
        widgets_[control] = CreateWidget(*control, window.get());
        if (control->TabOrder() >= 0)
            tabOrder.push_back(control);
    }
    std::stable_sort(tabOrder.begin(), tabOrder.end(),
        [](const TControl *a, const TControl *b) { return a->TabOrder() < b->TabOrder(); });
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(widgets_[tabOrder[i - 1]], widgets_[tabOrder[i]]);

    TQtFormWindow *shown = window.get();
    windows_[&form] = std::move(window);
    Refresh(form);
    for (TControl *control : form.Controls())
        Refresh(*control);

    switch (form.WindowState()) {
    case TWindowState::wsMinimized:
        shown->showMinimized();
        break;
    case TWindowState::wsMaximized:
        shown->showMaximized();
        break;
    case TWindowState::wsNormal:
        shown->show();
        break;
    }
}

QWidget *TQtBackend::Window(const TForm &form) const
{
    if (TQtModernWindow *modern = ModernWindow(form))
        return modern;
    auto it = windows_.find(&form);
    return it == windows_.end() ? nullptr : it->second.get();
}

TQtModernWindow *TQtBackend::ModernWindow(const TForm &form) const
{
    auto it = modernWindows_.find(&form);
    return it == modernWindows_.end() ? nullptr : it->second.get();
}

QWidget *TQtBackend::Widget(const TControl &control) const
{
    if (TQtModernWindow *modern = ModernWindow(control.Owner()))
        return modern->Widget(control);
    auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
}

QWidget *TQtBackend::CreateWidget(TControl &control, QWidget *parent)
{
    if (auto *button = dynamic_cast<TButton *>(&control)) {
        auto *widget = new QPushButton(parent);
        QObject::connect(widget, &QPushButton::clicked, widget,
            [button] { Application().HandleEvent([button] { button->Click(); }); });
        return widget;
    }
    if (dynamic_cast<TProgressBar *>(&control)) {
        auto *widget = new QProgressBar(parent);
        widget->setTextVisible(true);
        widget->setAlignment(Qt::AlignCenter);
        return widget;
    }
    if (dynamic_cast<TLabel *>(&control)) {
        auto *widget = new QLabel(parent);
        widget->setTextFormat(Qt::PlainText);
        return widget;
    }
    if (auto *edit = dynamic_cast<TEdit *>(&control)) {
        auto *widget = new QLineEdit(parent);
        QObject::connect(widget, &QLineEdit::textEdited, widget, [edit](const QString &text) {
            if (!syncing)
                edit->SetText(FromQString(text));
        });
        return widget;
    }
    if (auto *richEdit = dynamic_cast<TRichEdit *>(&control)) {
        auto *widget = new QTextEdit(parent);
        widget->setAcceptRichText(false);
        QObject::connect(widget, &QTextEdit::textChanged, widget, [richEdit, widget] {
            if (!syncing)
                richEdit->Lines.SetText(FromQString(widget->toPlainText()));
        });
        return widget;
    }
    if (auto *listView = dynamic_cast<TListView *>(&control)) {
        QAbstractItemView *widget;
        if (listView->ViewStyle() == TViewStyle::vsReport) {
            auto *tree = new QTreeWidget(parent);
            tree->setRootIsDecorated(false);
            tree->setUniformRowHeights(true);
            QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [listView, tree] {
                if (!syncing) {
                    QList<QTreeWidgetItem *> selected = tree->selectedItems();
                    listView->SetItemIndex(selected.empty() ? -1 : tree->indexOfTopLevelItem(selected.first()));
                }
            });
            widget = tree;
        } else {
            auto *list = new QListWidget(parent);
            list->setViewMode(QListView::ListMode);
            list->setFlow(QListView::TopToBottom);
            list->setWrapping(true);
            QObject::connect(list, &QListWidget::itemSelectionChanged, list, [listView, list] {
                if (!syncing) {
                    QList<QListWidgetItem *> selected = list->selectedItems();
                    listView->SetItemIndex(selected.empty() ? -1 : list->row(selected.first()));
                }
            });
            widget = list;
        }
        widget->setSelectionMode(QAbstractItemView::SingleSelection);
        widget->setSelectionBehavior(QAbstractItemView::SelectRows);
        widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
        widget->viewport()->installEventFilter(new DoubleClickFilter(*listView, widget));
        return widget;
    }
    return new QWidget(parent);
}

void TQtBackend::Refresh(TForm &form)
{
    if (ModernWindow(form))
        return;
    QWidget *window = Window(form);
    if (!window)
        return;
    SyncScope sync;
    window->setWindowTitle(ToQString(form.Caption()));
    if (const QFont &font = FontFor(form.Font()); window->font() != font)
        window->setFont(font);
    if (window->width() != form.ClientWidth() || window->height() != form.ClientHeight())
        window->resize(form.ClientWidth(), form.ClientHeight());
}

namespace
{

// The headers of a report list, touched only where they differ from the model's columns: each
// change of a section costs the header a layout.
void RefreshColumns(const TListView &view, QTreeWidget &tree)
{
    const std::vector<TListColumn> &columns = view.Columns();
    int columnCount = std::max<int>(1, static_cast<int>(columns.size()));
    if (tree.columnCount() != columnCount)
        tree.setColumnCount(columnCount);
    if (QTreeWidgetItem *header = tree.headerItem()) {
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            const QString caption = ToQString(columns[static_cast<std::size_t>(i)].Caption);
            if (header->text(i) != caption)
                header->setText(i, caption);
        }
    }
    if (tree.isHeaderHidden() != columns.empty())
        tree.setHeaderHidden(columns.empty());
    QHeaderView *header = tree.header();
    if (header->sectionsClickable() != view.ColumnClick())
        header->setSectionsClickable(view.ColumnClick());
    if (header->stretchLastSection())
        header->setStretchLastSection(false);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const TListColumn &column = columns[static_cast<std::size_t>(i)];
        // Auto-sized columns share the list's width between them.
        const QHeaderView::ResizeMode mode = column.AutoSize ? QHeaderView::Stretch : QHeaderView::Interactive;
        if (header->sectionResizeMode(i) != mode)
            header->setSectionResizeMode(i, mode);
        if (!column.AutoSize && header->sectionSize(i) != column.Width)
            header->resizeSection(i, column.Width);
    }
}

// The texts of one row in a report list's item.
void SetRowTexts(const TListItem &row, QTreeWidgetItem &item, int columnCount)
{
    for (int c = 0; c < columnCount; ++c) {
        QString text;
        if (c == 0)
            text = ToQString(row.Caption());
        else if (c - 1 < row.SubItems.Count())
            text = ToQString(row.SubItems[c - 1]);
        if (item.text(c) != text)
            item.setText(c, text);
    }
}

// Brings the rows from the first the model changed up to date; those before it are as they were.
// touched counts the rows written.
void RefreshRows(TListView &view, QTreeWidget &tree, std::int64_t &touched)
{
    RefreshColumns(view, tree);
    const int columnCount = tree.columnCount();
    const int rows = view.Items.Count();
    const int from = std::min(view.TakeFirstChangedRow(), tree.topLevelItemCount());
    while (tree.topLevelItemCount() > rows)
        delete tree.takeTopLevelItem(tree.topLevelItemCount() - 1);
    const int kept = tree.topLevelItemCount();
    for (int r = from; r < kept; ++r)
        SetRowTexts(view.Items[r], *tree.topLevelItem(r), columnCount);
    // New rows go in together: one insertion for the view to lay out, not one per row.
    QList<QTreeWidgetItem *> added;
    for (int r = std::max(from, kept); r < rows; ++r) {
        auto *item = new QTreeWidgetItem();
        SetRowTexts(view.Items[r], *item, columnCount);
        added.append(item);
    }
    if (!added.empty())
        tree.addTopLevelItems(added);
    touched += rows - from;
    QTreeWidgetItem *selected = view.ItemIndex() >= 0 ? tree.topLevelItem(view.ItemIndex()) : nullptr;
    if (selected) {
        if (!selected->isSelected())
            tree.setCurrentItem(selected);
    } else if (!tree.selectedItems().empty()) {
        tree.clearSelection();
    }
}

void RefreshRows(TListView &view, QListWidget &list, std::int64_t &touched)
{
    const int rows = view.Items.Count();
    const int from = std::min(view.TakeFirstChangedRow(), list.count());
    while (list.count() > rows)
        delete list.takeItem(list.count() - 1);
    for (int r = from; r < rows; ++r) {
        QString text = ToQString(view.Items[r].Caption());
        if (QListWidgetItem *item = list.item(r)) {
            if (item->text() != text)
                item->setText(text);
        } else {
            list.addItem(text);
        }
    }
    touched += rows - from;
    if (view.ItemIndex() >= 0) {
        if (!list.item(view.ItemIndex())->isSelected())
            list.setCurrentRow(view.ItemIndex());
    } else {
        list.clearSelection();
    }
}

Qt::ScrollBarPolicy Policy(bool shown) { return shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; }

} // namespace

void TQtBackend::Refresh(TControl &control)
{
    if (TQtModernWindow *modern = ModernWindow(control.Owner())) {
        SyncScope sync;
        modern->Refresh(control);
        return;
    }
    QWidget *widget = Widget(control);
    if (!widget)
        return;
    SyncScope sync;
    if (const QFont &font = FontFor(control.Font()); widget->font() != font)
        widget->setFont(font);
    const TBounds &b = control.Bounds();
    QRect geometry(b.Left, b.Top, b.Width, b.Height);

    if (auto *button = dynamic_cast<TButton *>(&control)) {
        static_cast<QPushButton *>(widget)->setText(ToQString(button->Caption()));
    } else if (auto *label = dynamic_cast<TLabel *>(&control)) {
        auto *qlabel = static_cast<QLabel *>(widget);
        qlabel->setText(ToQString(label->Caption()));
        // A label sizes itself to its caption, so a longer caption is never cut off.
        QSize hint = qlabel->sizeHint();
        geometry.setSize(geometry.size().expandedTo(hint));
    } else if (auto *bar = dynamic_cast<TProgressBar *>(&control)) {
        auto *qbar = static_cast<QProgressBar *>(widget);
        // Min = Max shows a busy bar, for a total that is not known.
        qbar->setRange(bar->Min(), std::max(bar->Min(), bar->Max()));
        qbar->setValue(bar->Position());
        // The format reads "%" as the start of a placeholder.
        qbar->setFormat(ToQString(bar->Text()).replace(QLatin1Char('%'), QStringLiteral("%%")));
    } else if (auto *edit = dynamic_cast<TEdit *>(&control)) {
        auto *qedit = static_cast<QLineEdit *>(widget);
        QString text = ToQString(edit->Text());
        if (qedit->text() != text) {
            qedit->setText(text);
            // Text set by the program shows from its start, as a user reads it; the cursor would
            // otherwise sit at the end and scroll the start of a long sender out of the box.
            qedit->setCursorPosition(0);
        }
    } else if (auto *richEdit = dynamic_cast<TRichEdit *>(&control)) {
        auto *qedit = static_cast<QTextEdit *>(widget);
        QStringList lines;
        for (std::string_view line : richEdit->Lines.Strings())
            lines << ToQString(line);
        QString text = lines.join(QLatin1Char('\n'));
        if (qedit->toPlainText() != text)
            qedit->setPlainText(text);
        TScrollStyle bars = richEdit->ScrollBars();
        qedit->setHorizontalScrollBarPolicy(Policy(bars == TScrollStyle::ssHorizontal || bars == TScrollStyle::ssBoth));
        qedit->setVerticalScrollBarPolicy(Policy(bars == TScrollStyle::ssVertical || bars == TScrollStyle::ssBoth));
    } else if (auto *listView = dynamic_cast<TListView *>(&control)) {
        if (auto *tree = dynamic_cast<QTreeWidget *>(widget))
            RefreshRows(*listView, *tree, rowsTouched_);
        else if (auto *list = dynamic_cast<QListWidget *>(widget))
            RefreshRows(*listView, *list, rowsTouched_);
    }

    if (widget->geometry() != geometry)
        widget->setGeometry(geometry);
    widget->setHidden(!control.Visible());
}

void TQtBackend::Changed(TObject &component)
{
    auto *form = dynamic_cast<TForm *>(&component);
    auto *control = dynamic_cast<TControl *>(&component);
    if ((form && !Window(*form)) || (control && !Widget(*control) && !ModernWindow(control->Owner())))
        return;
    dirty_.insert(&component);
    ScheduleFlush();
}

const QFont &TQtBackend::FontFor(const TFont &font)
{
    // The lookup asks the font database whether the family is installed, which costs more than
    // everything else a refresh does.
    auto key = std::make_pair(font.Name, font.Height);
    auto found = fonts_.find(key);
    if (found == fonts_.end())
        found = fonts_.emplace(std::move(key), MapFont(font)).first;
    return found->second;
}

void TQtBackend::PaintNow(TControl &control)
{
    Flush(TFlush::ListsPaced);
    if (QWidget *widget = Widget(control); widget && widget->isVisible())
        widget->repaint();
}

void TQtBackend::ScheduleFlush()
{
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    QMetaObject::invokeMethod(
        flushContext_.get(), [this] { Flush(TFlush::ListsPaced); }, Qt::QueuedConnection);
}

void TQtBackend::Flush(TFlush how)
{
    flushScheduled_ = false;
    std::unordered_set<TObject *> dirty;
    dirty.swap(dirty_);
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> heldUntil;
    for (TObject *component : dirty) {
        if (auto *form = dynamic_cast<TForm *>(component)) {
            Refresh(*form);
            continue;
        }
        auto *control = dynamic_cast<TControl *>(component);
        if (!control)
            continue;
        if (auto *view = dynamic_cast<TListView *>(control)) {
            // While a command adds rows, a list that was updated a moment ago waits for its next
            // turn; once the command has ended, every flush shows the list whole at once. The item
            // view lays out all of its rows again after an insertion, so a long list waits longer:
            // the layouts then cost a bounded share of the command's time, however long it grows.
            Clock::time_point &updated = listUpdated_[control];
            const Clock::time_point due
                = updated + ListUpdateInterval + std::chrono::microseconds(5) * view->Items.Count();
            if (how == TFlush::ListsPaced && control->Owner().CommandRunning() && now < due) {
                dirty_.insert(control);
                heldUntil = std::min(heldUntil.value_or(Clock::time_point::max()), due);
                continue;
            }
            updated = now;
        }
        Refresh(*control);
    }
    if (heldUntil && !listTimer_->isActive())
        listTimer_->start(
            std::chrono::ceil<std::chrono::milliseconds>(*heldUntil - now) + std::chrono::milliseconds(1));
}

void TQtBackend::Destroyed(TObject &component)
{
    dirty_.erase(&component);
    listUpdated_.erase(static_cast<const TControl *>(dynamic_cast<TControl *>(&component)));
    if (auto *control = dynamic_cast<TControl *>(&component)) {
        // The modern window shows the form's controls together: it goes with the first of them.
        modernWindows_.erase(&control->Owner());
        auto it = widgets_.find(control);
        if (it != widgets_.end()) {
            delete it->second;
            widgets_.erase(it);
        }
    } else if (auto *form = dynamic_cast<TForm *>(&component)) {
        windows_.erase(form);
        modernWindows_.erase(form);
    }
}

void TQtBackend::ProcessMessages()
{
    Flush(TFlush::ListsPaced);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // What that pass handled (a click, a timer) asks for its repaint by a posted event, which the
    // pass no longer looks at; a waiting command pumps again only a slice later, so without this
    // the window would show each change one slice late.
    QCoreApplication::sendPostedEvents();
}

bool TQtBackend::HandleMessage()
{
    Flush(TFlush::ListsPaced);
    // Qt offers no single-event step; one pass of the event dispatcher, without waiting, is the
    // nearest: it handles what is ready now and returns.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
}

std::unique_ptr<QMessageBox> TQtBackend::CreateMessageBox(const TMessageBox &box) const
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.Icon) {
    case TMsgBoxIcon::Error:
        icon = QMessageBox::Critical;
        break;
    case TMsgBoxIcon::Warning:
        icon = QMessageBox::Warning;
        break;
    case TMsgBoxIcon::Information:
        icon = QMessageBox::Information;
        break;
    case TMsgBoxIcon::None:
        break;
    }
    const QMessageBox::StandardButtons buttons = box.Buttons == TMsgBoxButtons::OKCancel
        ? QMessageBox::Ok | QMessageBox::Cancel
        : QMessageBox::StandardButtons(QMessageBox::Ok);
    auto dialog
        = std::make_unique<QMessageBox>(icon, ToQString(box.Caption), ToQString(box.Text), buttons, ActiveWindow());
    // A server's error text is shown as it came, never read as markup.
    dialog->setTextFormat(Qt::PlainText);
    return dialog;
}

bool TQtBackend::ShowMessageBox(const TMessageBox &box)
{
    Flush();
    std::unique_ptr<QMessageBox> dialog = CreateMessageBox(box);
    // Closed by its title bar or Escape, a box with Cancel answers Cancel; one without, OK.
    return dialog->exec() == QMessageBox::Ok || box.Buttons == TMsgBoxButtons::OK;
}

std::unique_ptr<QInputDialog> TQtBackend::CreatePasswordDialog(
    const std::string &caption, const std::string &prompt, const TRememberBox *remember) const
{
    auto dialog = std::make_unique<QInputDialog>(ActiveWindow());
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(QLineEdit::Password);
    dialog->setWindowTitle(ToQString(caption));
    dialog->setLabelText(ToQString(prompt));
    // The prompt may carry a server's reason for refusing the last password: text, never markup.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    // The input dialog lays out its label, field and buttons in a column when first measured (its
    // size hint makes it do so now); the check box goes in above the buttons.
    if (remember) {
        dialog->sizeHint();
        auto *column = qobject_cast<QBoxLayout *>(dialog->layout());
        if (column) {
            auto *box = new QCheckBox(ToQString(remember->Caption), dialog.get());
            box->setObjectName(QStringLiteral("remember"));
            box->setChecked(remember->Checked);
            column->insertWidget(std::max(column->count() - 1, 0), box);
        }
    }
    return dialog;
}

std::optional<std::string> TQtBackend::InputPassword(
    const std::string &caption, const std::string &prompt, TRememberBox *remember)
{
    Flush();
    std::unique_ptr<QInputDialog> dialog = CreatePasswordDialog(caption, prompt, remember);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    if (remember) {
        auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("remember"));
        remember->Checked = box && box->isChecked();
    }
    // The password is sent as the bytes typed, in UTF-8 as the desktop types them, not converted to
    // the code page: a character the code page lacks would become "?" and the password another.
    QByteArray typed = dialog->textValue().toUtf8();
    std::string password(typed.constData(), static_cast<std::size_t>(typed.size()));
    os::WipeMemory(typed.data(), static_cast<std::size_t>(typed.size()));
    return password;
}

QStringList SaveDialogNameFilters(const std::string &filter)
{
    QStringList filters;
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns)
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

std::unique_ptr<QFileDialog> TQtBackend::CreateSaveDialog(const TSaveDialog &dialog) const
{
    auto fileDialog = std::make_unique<QFileDialog>(ActiveWindow());
    fileDialog->setAcceptMode(QFileDialog::AcceptSave);
    fileDialog->setFileMode(QFileDialog::AnyFile);
    if (!dialog.Title.empty())
        fileDialog->setWindowTitle(ToQString(dialog.Title));
    const QStringList filters = SaveDialogNameFilters(dialog.Filter);
    if (!filters.empty())
        fileDialog->setNameFilters(filters);
    QString start = QFile::decodeName(QByteArray::fromStdString(dialog.InitialDir));
    if (start.isEmpty()) {
        start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (start.isEmpty() || !QDir(start).exists())
            start = QDir::homePath();
    }
    fileDialog->setDirectory(start);
    fileDialog->selectFile(QFile::decodeName(QByteArray::fromStdString(dialog.FileName)));
    fileDialog->setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt);
    return fileDialog;
}

bool TQtBackend::ExecuteSaveDialog(TSaveDialog &dialog)
{
    Flush();
    std::unique_ptr<QFileDialog> fileDialog = CreateSaveDialog(dialog);
    if (fileDialog->exec() != QDialog::Accepted || fileDialog->selectedFiles().empty())
        return false;
    dialog.FileName = QFile::encodeName(fileDialog->selectedFiles().first()).toStdString();
    return true;
}

std::unique_ptr<QDialog> TQtBackend::CreateAccountDialog(TAccountDialog &dialog) const
{
    return std::make_unique<TQtAccountDialog>(dialog, ActiveWindow());
}

bool TQtBackend::ExecuteAccountDialog(TAccountDialog &dialog)
{
    Flush();
    return CreateAccountDialog(dialog)->exec() == QDialog::Accepted;
}

QWidget *TQtBackend::ActiveWindow() const
{
    // A box over a minimized window would be hidden with it; then it stands on its own.
    for (const auto &[form, window] : modernWindows_)
        if (window->isVisible() && !window->isMinimized())
            return window.get();
    for (const auto &[form, window] : windows_)
        if (window->isVisible() && !window->isMinimized())
            return window.get();
    return nullptr;
}

void TQtBackend::FormClosed(TForm &form)
{
    if (TQtModernWindow *modern = ModernWindow(form)) {
        if (!modern->InCloseEvent())
            modern->close();
        return;
    }
    auto it = windows_.find(&form);
    if (it == windows_.end())
        return;
    TQtFormWindow *window = it->second.get();
    // Inside the window's own close event, that event accepts the close.
    if (!window->InCloseEvent())
        window->close();
}

int TQtBackend::Run(TForm &mainForm)
{
    if (!Window(mainForm))
        Show(mainForm);
    if (mainForm.Closed())
        return 0;
    return QApplication::exec();
}
