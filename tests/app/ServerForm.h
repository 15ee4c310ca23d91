// The window with its settings pointing at a scripted POP3 server on loopback (user "bob",
// password "secret"), for the tests that run its commands over a real connection.
#pragma once

#include "app/Unit1.h"
#include "support/ScriptedServer.h"

#include <memory>

class ServerForm
{
protected:
    TScriptedServer server;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();

    ServerForm()
    {
        form->Settings.MailHost = "127.0.0.1";
        form->Settings.MailPort = server.Port();
        form->Settings.MailUser = "bob";
        form->Settings.MailPassword = "secret";
    }

    // Closing the window closes the connection at the socket level, without "QUIT": the server's
    // script ends by waiting for the close, and any command it did not expect is a failure.
    void CloseWindowAndFinish()
    {
        form.reset();
        server.Finish();
    }
};
