// Put into the shipped program with LD_PRELOAD by the window test: once the program has made its Qt
// application (in the window module it loaded), this watches for the main window, says on stderr
// that it is shown, and closes it as a user would, so that the program ends by itself. It touches
// nothing else, and the program never loads it on its own.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace
{

void WatchForTheWindow()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowTitle() == QStringLiteral("Form1")) {
                timer->stop();
                std::fprintf(stderr, "probe: the window Form1 is shown\n");
                window->close();
                return;
            }
        }
    });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchForTheWindow)
