#pragma once
// Help Contents (ten topics) and the topic viewer; the About box.

#include <QListWidget>
#include <QPlainTextEdit>

#include "scope/gui/dialogs/dialog_base.h"

namespace talvor::scope {

struct HelpTopic {
    int title_id;
    int text_id;
    const char* title;
    const char* text;
};
// The ten topics in list order; index 10 is "Unknown Help Topic".
const std::vector<HelpTopic>& HelpTopics();
const HelpTopic& UnknownHelpTopic();
const HelpTopic* FindHelpTopic(const QString& title);

class HelpTopicDialog : public ScopeDialog {
    Q_OBJECT
  public:
    HelpTopicDialog(ScopeFrame& frame, const QString& title);
    QPlainTextEdit* text = nullptr;
};

class HelpContentsDialog : public ScopeDialog {
    Q_OBJECT
  public:
    explicit HelpContentsDialog(ScopeFrame& frame);
    QListWidget* list = nullptr;

  private:
    void Display();
};

class AboutDialog : public ScopeDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(ScopeFrame& frame);
};

}  // namespace talvor::scope
