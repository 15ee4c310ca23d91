// A scripted POP3 server for the tests in which the program must not connect at all, because what
// it would send is already wrong (a login that smuggles in commands). It greets whoever connects
// first and expects that client to close without a word: a program that connects sends its login
// and fails the script. One that never connects leaves the script to the test, which connects and
// closes in Finish(), once the program is done.
#pragma once

#include "support/ScriptedServer.h"

#include <string>

class TUntouchedServer
{
public:
    TUntouchedServer()
    {
        server_.SendLine("+OK POP3 server ready").ExpectClose();
        server_.Start();
    }

    int Port() const { return server_.Port(); }

    // Ends the script and returns every byte the program sent: empty when it never connected.
    std::string Finish()
    {
        if (server_.Connections() == 0) {
            os::TcpSocket standIn;
            if (standIn.Create() == 0 && standIn.Connect("127.0.0.1", server_.Port()) == 0)
                standIn.Close();
        }
        server_.Finish();
        return server_.Received();
    }

private:
    TScriptedServer server_;
};
