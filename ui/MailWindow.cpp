#include "ui/MailWindow.h"

// Out of line, so that the class has one type identity that the program and the window module share.
TMailWindow::~TMailWindow() = default;
