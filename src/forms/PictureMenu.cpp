#include "forms/PictureMenu.h"

#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include "forms/Graphics.h"
#include "forms/SaveDialog.h"

PictureMenu::PictureMenu(QWidget& widget, TControl& owner, TPicture& picture,
                         std::function<std::string()> proposedName,
                         std::function<QPointF()> mousePosition)
    : widget_(widget),
      owner_(owner),
      picture_(picture),
      proposedName_(std::move(proposedName)),
      mousePosition_(std::move(mousePosition)) {}

void PictureMenu::SetPictureCommands(bool shown) {
    if (shown == HasPictureCommands()) return;
    if (!shown) {
        qDeleteAll(pictureCommands_);  // which takes them out of the menu and the window
        pictureCommands_.clear();
        return;
    }
    // The picture's own commands come first, before any the program has added.
    QAction* first = menu_ && !menu_->isEmpty() ? menu_->actions().first() : nullptr;
    pictureCommands_ = {
        AddCommand("Copy Picture", QKeySequence(QKeySequence::Copy),
                   [this](TObject*) { picture_.CopyToClipboard(); }, first),
        AddCommand("Save Picture As\u2026", QKeySequence(QKeySequence::Save),
                   [this](TObject*) { SavePictureAs(widget_, owner_, picture_, proposedName_()); }, first)};
    // Parted from the program's own commands, which may come before it or later.
    pictureCommands_ << menu_->insertSeparator(first);
}

void PictureMenu::AddSeparator() {
    if (!menu_) MakeMenu();
    menu_->addSeparator();
}

QAction* PictureMenu::AddCommand(const QString& text, const QKeySequence& key,
                                 TNotifyEvent command, QAction* before) {
    if (!menu_) MakeMenu();
    auto* action = new QAction(text, &widget_);
    menu_->insertAction(before, action);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    QObject::connect(action, &QAction::triggered, &widget_,
                     [this, command = std::move(command)] { InvokeHandler(command, &owner_); });
    widget_.addAction(action);  // the shortcuts work in the window, the menu shown or not
    return action;
}

namespace {

// The submenu titled `title`, made at the menu's end if there is none yet.
QMenu& Submenu(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions())
        if (action->menu() && action->text() == title) return *action->menu();
    return *menu.addMenu(title);
}

}  // namespace

QAction* AddMenuChoice(QMenu& menu, TControl& owner, const QString& submenu, const QString& text,
                       TNotifyEvent command, std::function<bool()> checked) {
    QMenu* choices = &Submenu(menu, submenu);
    auto* action = choices->addAction(text);
    action->setCheckable(true);
    // One choice of the submenu checked at a time: choosing one unchecks the others.
    auto* group = choices->findChild<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly);
    if (!group) group = new QActionGroup(choices);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(action);
    action->setChecked(checked());
    // The check mark says how things stand when the submenu opens.
    QObject::connect(choices, &QMenu::aboutToShow, action,
                     [action, checked = std::move(checked)] { action->setChecked(checked()); });
    QObject::connect(action, &QAction::triggered, choices,
                     [&owner, command = std::move(command)] { InvokeHandler(command, &owner); });
    return action;
}

QAction* PictureMenu::AddChoice(const QString& submenu, const QString& text, TNotifyEvent command,
                                std::function<bool()> checked) {
    if (!menu_) MakeMenu();
    return AddMenuChoice(*menu_, owner_, submenu, text, std::move(command), std::move(checked));
}

QAction* PictureMenu::AddSubmenuCommand(const QString& submenu, const QString& text,
                                        TNotifyEvent command) {
    if (!menu_) MakeMenu();
    auto* action = Submenu(*menu_, submenu).addAction(text);
    QObject::connect(action, &QAction::triggered, &widget_,
                     [this, command = std::move(command)] { InvokeHandler(command, &owner_); });
    return action;
}

QAction* PictureMenu::AddToggle(const QString& text, const QKeySequence& key, TNotifyEvent command,
                                std::function<bool()> checked, std::function<bool()> enabled) {
    QAction* action = AddCommand(
        text, key, [command = std::move(command), enabled](TObject* Sender) {
            if (enabled()) command(Sender);
        });
    action->setCheckable(true);
    const auto update = [action, checked = std::move(checked), enabled = std::move(enabled)] {
        action->setChecked(checked());
        action->setEnabled(enabled());
    };
    update();
    QObject::connect(menu_, &QMenu::aboutToShow, action, update);
    // A disabled action takes no key: out of the menu the key stays live, and the command asks
    // `enabled` itself.
    action->setEnabled(true);
    QObject::connect(menu_, &QMenu::aboutToHide, action, [action] { action->setEnabled(true); });
    return action;
}

bool PictureMenu::PopupAt(QPoint globalPosition) {
    if (!menu_ || menu_->isEmpty()) return false;
    openedAt_ = mousePosition_();  // the keyboard's ways of opening it are shortcuts
    menu_->popup(globalPosition);  // without a loop of its own: the program runs on
    return true;
}

// The menu, and the keys that open it from the keyboard anywhere in the window: the Menu key
// and Shift+F10, as on the classic desktop.
void PictureMenu::MakeMenu() {
    menu_ = new QMenu(&widget_);
    // A command chosen in the menu runs after the menu has begun to hide: the place it was
    // opened at is forgotten only once the event loop runs again.
    QObject::connect(menu_, &QMenu::aboutToHide, &widget_, [this] {
        QTimer::singleShot(0, &widget_, [this] { openedAt_.reset(); });
    });
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* open = new QAction(&widget_);
        open->setShortcut(key);
        open->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(open, &QAction::triggered, &widget_, [this] { PopupAtPicture(); });
        widget_.addAction(open);
    }
}

// Opens the menu in the middle of the part of the picture the window shows.
void PictureMenu::PopupAtPicture() {
    if (menu_->isEmpty()) return;
    QRect shown = widget_.visibleRegion().boundingRect();
    if (shown.isEmpty()) shown = widget_.rect();
    // The menu's commands tell of the pixel under the mouse, as when the menu is opened with
    // the mouse, where the mouse is over the picture.
    openedAt_.reset();
    if (widget_.underMouse()) openedAt_ = mousePosition_();
    menu_->popup(widget_.mapToGlobal(shown.center()));
}
