// Shows the control model as Qt 6 widgets: one top-level window per form, one widget per control,
// kept in step in both directions. Model changes are collected and applied once per event-loop
// pass, so a command that adds rows one by one costs one repaint per pump, not one per row. A list
// brings only the rows that changed up to date, and while a command adds rows to it, at most about
// 30 times a second: a Receive pumps the window after every decoded word, thousands of times a
// second, and each list update costs a layout and a repaint of the list.
#pragma once

#include "ui/UiBackend.h"

#include <QFont>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class QApplication;
class QDialog;
class QFileDialog;
class QInputDialog;
class QMessageBox;
class QObject;
class QTimer;
class QWidget;
class TControl;
struct TFont;
class TSaveDialog;
class TAccountDialog;
class TQtFormWindow;
class TQtModernWindow;

class TQtBackend : public TUiBackend
{
public:
    // Creates the QApplication unless one exists; argc and argv must outlive the backend.
    TQtBackend(int &argc, char **argv);
    ~TQtBackend() override;

    // Builds the form's window and its widgets, in the form's window state. Run calls it; tests too.
    void Show(TForm &form);
    QWidget *Window(const TForm &form) const;
    QWidget *Widget(const TControl &control) const;
    // The form's window when it takes the modern layout, else nullptr.
    TQtModernWindow *ModernWindow(const TForm &form) const;

    // The dialogs as ShowMessageBox and InputPassword show them, for inspection.
    std::unique_ptr<QMessageBox> CreateMessageBox(const TMessageBox &box) const;
    // With a remember box, the dialog holds a check box of that caption, named "remember".
    std::unique_ptr<QInputDialog> CreatePasswordDialog(
        const std::string &caption, const std::string &prompt, const TRememberBox *remember = nullptr) const;
    std::unique_ptr<QFileDialog> CreateSaveDialog(const TSaveDialog &dialog) const;
    std::unique_ptr<QDialog> CreateAccountDialog(TAccountDialog &dialog) const;

    // How many list rows the backend has written into widgets so far, and how many fonts it has
    // looked up: the work of keeping the widgets in step, which a test can weigh.
    std::int64_t RowsTouched() const { return rowsTouched_; }
    int FontLookups() const { return static_cast<int>(fonts_.size()); }

    // The least time between two updates of a list while its form's command runs; a list of many
    // rows waits 5 microseconds more per row (0.1 s at 20,000), since each update lays them all out.
    static constexpr std::chrono::milliseconds ListUpdateInterval { 33 };

    void ProcessMessages() override;
    bool HandleMessage() override;
    bool ShowMessageBox(const TMessageBox &box) override;
    std::optional<std::string> InputPassword(
        const std::string &caption, const std::string &prompt, TRememberBox *remember = nullptr) override;
    bool ExecuteSaveDialog(TSaveDialog &dialog) override;
    bool ExecuteAccountDialog(TAccountDialog &dialog) override;
    void Changed(TObject &component) override;
    void PaintNow(TControl &control) override;
    void Destroyed(TObject &component) override;
    void FormClosed(TForm &form) override;
    int Run(TForm &mainForm) override;

private:
    using Clock = std::chrono::steady_clock;
    enum class TFlush { Everything, ListsPaced };
    void ScheduleFlush();
    void Flush(TFlush how = TFlush::Everything);
    void Refresh(TForm &form);
    void Refresh(TControl &control);
    // The installed font for a form's font (MapFont), looked up once per font.
    const QFont &FontFor(const TFont &font);
    QWidget *CreateWidget(TControl &control, QWidget *parent);
    QWidget *ActiveWindow() const;

    std::unique_ptr<QApplication> ownApplication_;
    // Owns the queued flush: a flush pending when the backend goes is dropped with it.
    std::unique_ptr<QObject> flushContext_;
    bool flushScheduled_ = false;
    std::unordered_map<const TForm *, std::unique_ptr<TQtFormWindow>> windows_;
    std::unordered_map<const TForm *, std::unique_ptr<TQtModernWindow>> modernWindows_;
    std::unordered_map<const TControl *, QWidget *> widgets_;
    std::unordered_set<TObject *> dirty_;
    // Brings the lists a paced flush held back up to date when their time comes.
    QTimer *listTimer_ = nullptr;
    std::unordered_map<const TControl *, Clock::time_point> listUpdated_;
    std::map<std::pair<std::string, int>, QFont> fonts_;
    std::int64_t rowsTouched_ = 0;
};

// A dialog filter of the control model ("All files|*.*|Text|*.txt") as Qt's name filters ("All files
// (*)", "Text (*.txt)"). "*.*" stands for every file, as it does where such filters come from; in Qt
// it would leave out the names without a dot.
QStringList SaveDialogNameFilters(const std::string &filter);

// The installed font a form's font is drawn with: the named family when the system has it, else
// a Traditional Chinese font (Noto Sans CJK TC, then AR PL UMing TW). A negative height is the
// character height in pixels.
QFont MapFont(const TFont &font);
