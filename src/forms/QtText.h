#pragma once

// Text crosses between the forms (UTF-8 std::string) and the toolkit (QString) only here.

#include <string>

#include <QString>

inline QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQString(const QString& text) { return text.toUtf8().toStdString(); }
