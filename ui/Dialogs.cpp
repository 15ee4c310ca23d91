/*
 * Showing the dialog is left wholly to the running backend.
 */
#include "ui/Dialogs.h"

#include "ui/Application.h"

bool TSaveDialog::Execute() { return Application().Backend().ExecuteSaveDialog(*this); }
