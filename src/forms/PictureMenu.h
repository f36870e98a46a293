#pragma once

// An image's context menu: the picture's own commands (Copy Picture, Save Picture As...) and
// those the program adds, each with a key that gives it anywhere in the image's window. The
// Menu key and Shift+F10 open it from the keyboard.

#include <functional>
#include <optional>

#include <QList>
#include <QPointF>
#include <QString>

#include "forms/Controls.h"

class QAction;
class QKeySequence;
class QMenu;
class QPoint;
class QWidget;
class TPicture;

// Adds to `menu` a command of `owner` (its sender) at the end of the submenu `submenu`, made at
// the menu's end if there is none yet; its check mark is set from `checked` each time the
// submenu opens.
QAction* AddMenuChoice(QMenu& menu, TControl& owner, const QString& submenu, const QString& text,
                       TNotifyEvent command, std::function<bool()> checked);

class PictureMenu {
public:
    // The menu of the control `owner` (its commands' sender), showing `picture` in `widget`;
    // `proposedName` gives the name saving proposes, `mousePosition` the mouse's position over
    // the widget.
    PictureMenu(QWidget& widget, TControl& owner, TPicture& picture,
                std::function<std::string()> proposedName, std::function<QPointF()> mousePosition);

    bool HasPictureCommands() const { return !pictureCommands_.empty(); }
    void SetPictureCommands(bool shown);

    // Adds a command to the menu, before `before` or else at its end, making the menu if there
    // is none yet.
    QAction* AddCommand(const QString& text, const QKeySequence& key, TNotifyEvent command,
                        QAction* before = nullptr);

    // Adds a command to the submenu titled `submenu`, which is made at the menu's end if there
    // is none yet.
    QAction* AddSubmenuCommand(const QString& submenu, const QString& text, TNotifyEvent command);
    // Adds a command at the end of the submenu `submenu` (made at the menu's end if there is
    // none yet), its check mark set from `checked` each time the submenu opens.
    QAction* AddChoice(const QString& submenu, const QString& text, TNotifyEvent command,
                       std::function<bool()> checked);

    // Adds a command with a check mark to the menu's end, making the menu if there is none yet;
    // its check mark and whether it can be chosen are set from `checked` and `enabled` each time
    // the menu opens. The key runs the command only while `enabled` says so.
    QAction* AddToggle(const QString& text, const QKeySequence& key, TNotifyEvent command,
                       std::function<bool()> checked, std::function<bool()> enabled);

    // Adds a line to the menu's end that parts the commands before it from those after, making
    // the menu if there is none yet. A line with nothing on one side of it is not shown.
    void AddSeparator();

    // Opens the menu at a place on the screen, for the mouse's context menu request; false
    // when there is nothing in it.
    bool PopupAt(QPoint globalPosition);

    // While a command chosen in the menu runs (and while the menu is up): where over the widget
    // the menu was opened, if the mouse was over it.
    const std::optional<QPointF>& OpenedAt() const { return openedAt_; }

private:
    void MakeMenu();
    void PopupAtPicture();

    QWidget& widget_;
    TControl& owner_;
    TPicture& picture_;
    std::function<std::string()> proposedName_;
    std::function<QPointF()> mousePosition_;
    QMenu* menu_ = nullptr;
    QList<QAction*> pictureCommands_;  // Copy Picture and Save Picture As, and the line after them
    std::optional<QPointF> openedAt_;
};
