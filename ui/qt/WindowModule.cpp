// The entry point of the window module (see WindowModule.h), which the program looks up by name.
#include "ui/WindowModule.h"

#include "ui/qt/QtBackend.h"

extern "C" TUiBackend *MailreaderMakeWindowBackend(int *argc, char **argv);

// A plain C entry point, since the program finds it by name; the program takes ownership at once.
extern "C" TUiBackend *MailreaderMakeWindowBackend(int *argc, char **argv) { return new TQtBackend(*argc, argv); }
