/*
 * The dialog is shown by the application's current backend, which gives the answer.
 */
#include "ui/AccountDialog.h"

#include "ui/Application.h"

bool TAccountDialog::Execute() { return Application().Backend().ExecuteAccountDialog(*this); }
