// The save-file dialog as a component: what it proposes, and what the user chose. The running
// backend shows it (a file dialog in the window, a test's answers on the console).
#pragma once

#include "ui/Controls.h"

#include <string>

class TSaveDialog : public TObject
{
public:
    // Pairs of description and pattern, each part ended by "|": "All files|*.*". Code-page text.
    std::string Filter;
    // Before Execute the proposed name, after it the chosen path. File-system bytes (UTF-8 on this
    // desktop), not code-page text: a path must reach the system as the user chose it.
    std::string FileName;
    // Where the dialog starts; empty for the user's downloads folder, else home.
    std::string InitialDir;
    // Code-page text; empty for the backend's usual caption.
    std::string Title;
    // Whether choosing an existing file asks the user before it is replaced.
    bool OverwritePrompt = false;

    // Shows the dialog and returns when the user has closed it: true with FileName set when a file
    // was chosen, false (FileName unchanged) for Cancel.
    bool Execute();
};
