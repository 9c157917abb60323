/*
 * Builds three dialogs on ScopeDialog: a read-only viewer for one help topic, a list of all topics
 * that opens the viewer for the selected one, and the About box. The viewer looks its title up in
 * the help table and falls back to the unknown topic, so any title, even an empty one, yields a
 * page. The contents list runs each viewer modally and then takes the focus back.
 */
#include "scope/gui/dialogs/help_dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "scope/app/scope_app.h"
#include "scope/gui/scope_frame.h"

namespace talvor::scope {

HelpTopicDialog::HelpTopicDialog(ScopeFrame& frame, const QString& title)
    : ScopeDialog(frame, kHelpTopicDialog, title, "Help Contents Overview", false) {
    // The lookup needs an exact title match; any other title gets the unknown topic.
    const HelpTopic* topic = FindHelpTopic(title);
    if (topic == nullptr) topic = &UnknownHelpTopic();
    // The window title comes from the topic found, not from the caption given to the base, so a
    // missing title shows "Unknown Help Topic".
    setWindowTitle(topic->title);
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    text = new QPlainTextEdit(QString(topic->text), body());
    text->setReadOnly(true);
    layout->addWidget(text);
    resize(460, 320);
}

HelpContentsDialog::HelpContentsDialog(ScopeFrame& frame)
    : ScopeDialog(frame, kHelpContentsDialog, "Help Contents", "Help Contents Overview", false) {
    auto* layout = new QVBoxLayout(body());
    list = new QListWidget(body());
    for (const HelpTopic& t : HelpTopics()) {
        auto* item = new QListWidgetItem(t.title, list);
        // The ids are kept on each item under UserRole and UserRole + 1; Display uses only the
        // item's text.
        item->setData(Qt::UserRole, t.title_id);
        item->setData(Qt::UserRole + 1, t.text_id);
    }
    auto* display = new QPushButton("Display...", body());
    layout->addWidget(list);
    layout->addWidget(display);
    connect(display, &QPushButton::clicked, this, [this] { Display(); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { Display(); });
}

void HelpContentsDialog::Display() {
    QListWidgetItem* item = list->currentItem();
    // With no item selected, the unknown topic's title is passed, so its hint text is shown. The
    // viewer lives on the stack, and exec blocks until it is closed.
    HelpTopicDialog topic(frame_,
                          item != nullptr ? item->text() : QString(UnknownHelpTopic().title));
    topic.exec();
    // Brings the contents window back to the front once the modal viewer has closed.
    activateWindow();
}

AboutDialog::AboutDialog(ScopeFrame& frame)
    : ScopeDialog(frame, kAboutDialog, QString("About %1").arg(kProgramTitle), QString(), false) {
    auto* layout = new QVBoxLayout(body());
    layout->addWidget(
        new QLabel(QString("%1 Rev %2").arg(kProgramTitle, kProgramRevision), body()));
    layout->addWidget(new QLabel("Windowed recorder for the ZELKAN A/D board", body()));
}

}  // namespace talvor::scope
