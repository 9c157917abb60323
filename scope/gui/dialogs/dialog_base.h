#pragma once
// What every scope dialog shares: it opens where it was last closed,
// validates an edit field when the field loses the focus, and with
// Interactive OFF shows the settings without letting OK change them.

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <vector>

namespace talvor::scope {

class ScopeFrame;
class ScopeApp;

enum DialogId {
    kAboutDialog = 201,
    kHardwareDialog = 203,
    kChannelDialog = 204,
    kAcquisitionDialog = 205,
    kTriggerDialog = 206,
    kOutputDialog = 207,
    kGraphicsDialog = 208,
    kHelpContentsDialog = 209,
    kHelpTopicDialog = 210,
};

class ScopeDialog : public QDialog {
    Q_OBJECT
  public:
    // `help_topic` is the title of the dialog's help topic (empty: none);
    // `ok_follows_interactive` names the OK button for the Interactive rule.
    ScopeDialog(ScopeFrame& frame, DialogId id, const QString& caption, const QString& help_topic,
                bool ok_follows_interactive);

    int exec() override;
    void accept() override;
    void reject() override;

    QPushButton* ok_button() const { return ok_; }
    QPushButton* help_button() const { return help_; }

    // Field kinds and their checks; `changed` runs after a value is taken.
    void AddIntField(QLineEdit* edit, int* value, int min, int max, const QString& label,
                     std::function<void()> changed = {});
    void AddHexField(QLineEdit* edit, int* value, int min, int max, const QString& label,
                     std::function<void()> changed = {});
    void AddLongField(QLineEdit* edit, int* value, int min, int max, const QString& label,
                      std::function<void()> changed = {});
    void AddFloatField(QLineEdit* edit, float* value, float min, float max, const QString& label,
                       std::function<void()> changed = {});
    // A field checked by its own rule; returns false after its own message.
    void AddCustomField(QLineEdit* edit, std::function<bool()> check);
    // Changes a field's range (dependent limits).
    void SetFieldRange(QLineEdit* edit, double min, double max);
    // Puts a value into a field as the dialog shows it.
    void ShowValue(QLineEdit* edit);

    // Validates the field that has the focus; false when it is invalid.
    bool ValidateFocused();
    // Validates one field; false (message shown, old value back, focus on
    // it) when invalid.
    bool ValidateField(QLineEdit* edit);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The dialog's own content goes into this layout's place.
    QWidget* body() const { return body_; }
    ScopeFrame& frame_;
    ScopeApp& app_;

  private:
    enum class Kind { kInt, kHex, kLong, kFloat, kCustom };
    struct Field {
        QLineEdit* edit = nullptr;
        Kind kind = Kind::kInt;
        int* int_value = nullptr;
        float* float_value = nullptr;
        double min = 0;
        double max = 0;
        QString label;
        std::function<void()> changed;
        std::function<bool()> check;
    };
    void AddField(Field field);
    Field* FindField(QLineEdit* edit);
    QString Shown(const Field& field) const;
    void StorePlace();
    void ShowHelp();

    DialogId id_;
    QString help_topic_;
    bool ok_follows_interactive_;
    QWidget* body_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* help_ = nullptr;
    std::vector<Field> fields_;
    bool validation_enabled_ = true;
};

}  // namespace talvor::scope
