// The model's code-page texts as Qt strings and back: the one place the window converts them.
#pragma once

#include "os/Charset.h"

#include <QString>
#include <string>
#include <string_view>

inline QString ToQString(std::string_view text) { return QString::fromUtf8(os::CodePageToUtf8(text)); }

inline std::string FromQString(const QString &text) { return os::Utf8ToCodePage(text.toStdString()); }
