// The account dialog as a component: where the mailbox is (host, port, security, user name) and how
// mail is read, asked when the program starts without them. The password is not one of its fields:
// it is asked for on its own, as at every start, and never stored with the rest. The running
// backend shows it (a dialog of fields in the window, a test's answers on the console).
#pragma once

#include "ui/Controls.h"

#include <functional>
#include <string>
#include <vector>

class TAccountDialog : public TObject
{
public:
    // The dialog's texts, code-page text: its title, the caption of each field, and the choices of
    // the two lists, in the order of Security's and Reading's values.
    std::string Title;
    std::string HostCaption;
    std::string PortCaption;
    std::string SecurityCaption;
    std::string UserCaption;
    std::string ReadingCaption;
    std::vector<std::string> SecurityChoices;
    std::vector<std::string> ReadingChoices;

    // What the fields show when the dialog opens, and what the user entered once it is accepted.
    // Code-page text; an empty port stands for the security's usual one.
    std::string Host;
    std::string Port;
    std::string User;
    int Security = 0;
    int Reading = 0;

    // Asked with the entered values when the user accepts: why they will not do (shown in the
    // dialog, which stays open for a correction), or empty when they will.
    std::function<std::string(const TAccountDialog &dialog)> OnCheck;

    // Shows the dialog and returns when the user has closed it: true with the values set when they
    // were accepted, false (values unchanged) for Cancel.
    bool Execute();

    // The reason OnCheck gives for the values, empty without OnCheck.
    std::string Check() const { return OnCheck ? OnCheck(*this) : std::string(); }
};
