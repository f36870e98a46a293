#include "forms/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "forms/QtText.h"

TClipboard::TClipboard()
    : AsText([] { return FromQString(QGuiApplication::clipboard()->text()); },
             [](const std::string& v) { QGuiApplication::clipboard()->setText(ToQString(v)); }) {}

TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}
