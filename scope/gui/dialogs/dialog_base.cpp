/*
 * Provides the base for the scope's modal dialogs. It handles the OK, Cancel and Help buttons,
 * restores and saves each dialog's place, and validates registered line edits. Subclasses lay out
 * widgets on body() and register edits with a bound value, a range and an optional change
 * callback. A field is checked when it loses focus, queued until the focus change ends, and the
 * focused field is checked again before OK or Help acts. A field that passes writes its value and
 * calls its callback. A field that fails shows a message and goes back to the last good value.
 */
#include "scope/gui/dialogs/dialog_base.h"

#include <QEvent>
#include <QVBoxLayout>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "rondel/text_format.h"
#include "scope/gui/dialogs/help_dialogs.h"
#include "scope/gui/scope_frame.h"

namespace talvor::scope {

using rondel::Format;

ScopeDialog::ScopeDialog(ScopeFrame& frame, DialogId id, const QString& caption,
                         const QString& help_topic, bool ok_follows_interactive)
    : QDialog(&frame),
      frame_(frame),
      app_(frame.app()),
      id_(id),
      help_topic_(help_topic),
      ok_follows_interactive_(ok_follows_interactive) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    body_ = new QWidget(this);
    layout->addWidget(body_, 1);
    // OK and Cancel go to this class's accept and reject, which subclasses override. Help is only
    // added when a topic name is given.
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    if (!help_topic.isEmpty()) {
        help_ = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
        connect(help_, &QPushButton::clicked, this, [this] { ShowHelp(); });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &ScopeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ScopeDialog::reject);
    layout->addWidget(buttons);
}

int ScopeDialog::exec() {
    // A stored place with -999 coordinates means no place was saved. Only the help topic dialog
    // gets its saved size back; the others are only moved.
    const QRect place = frame_.dialog_places().value(id_, QRect(-999, -999, -999, -999));
    if (place.x() != -999 && place.y() != -999) {
        if (id_ == kHelpTopicDialog) {
            setGeometry(place);
        } else {
            move(place.topLeft());
        }
    }
    // With ok_follows_interactive set and the settings not interactive, OK is disabled, so the
    // dialog can be looked at but not applied.
    if (ok_follows_interactive_ && !app_.settings().interactive) ok_->setEnabled(false);
    return QDialog::exec();
}

void ScopeDialog::StorePlace() {
    // Other dialogs store a zero size to match exec(), which only restores their position.
    frame_.dialog_places().insert(id_,
                                  id_ == kHelpTopicDialog ? geometry() : QRect(pos(), QSize(0, 0)));
}

void ScopeDialog::accept() {
    if (!ok_->isEnabled()) return;
    if (!ValidateFocused()) return;
    StorePlace();
    QDialog::accept();
}

// Cancel remembers the place too, so the dialog reopens where it was left.
void ScopeDialog::reject() {
    StorePlace();
    QDialog::reject();
}

void ScopeDialog::ShowHelp() {
    // A bad pending field blocks the help window, so the error message is seen first.
    if (!ValidateFocused()) return;
    HelpTopicDialog topic(frame_, help_topic_);
    topic.exec();
    activateWindow();
}

void ScopeDialog::AddField(Field field) {
    field.edit->installEventFilter(this);
    fields_.push_back(std::move(field));
    // The edit shows the bound value straight away, in the kind's format.
    ShowValue(fields_.back().edit);
}

void ScopeDialog::AddIntField(QLineEdit* edit, int* value, int min, int max, const QString& label,
                              std::function<void()> changed) {
    AddField({edit, Kind::kInt, value, nullptr, double(min), double(max), label, changed, {}});
}
void ScopeDialog::AddHexField(QLineEdit* edit, int* value, int min, int max, const QString& label,
                              std::function<void()> changed) {
    AddField({edit, Kind::kHex, value, nullptr, double(min), double(max), label, changed, {}});
}
void ScopeDialog::AddLongField(QLineEdit* edit, int* value, int min, int max, const QString& label,
                               std::function<void()> changed) {
    AddField({edit, Kind::kLong, value, nullptr, double(min), double(max), label, changed, {}});
}
void ScopeDialog::AddFloatField(QLineEdit* edit, float* value, float min, float max,
                                const QString& label, std::function<void()> changed) {
    AddField({edit, Kind::kFloat, nullptr, value, min, max, label, changed, {}});
}
// A custom field has no bound value. The edit's own text is what it shows, and the check callback
// must give its own messages.
void ScopeDialog::AddCustomField(QLineEdit* edit, std::function<bool()> check) {
    edit->installEventFilter(this);
    Field f;
    f.edit = edit;
    f.kind = Kind::kCustom;
    f.check = std::move(check);
    fields_.push_back(std::move(f));
}

void ScopeDialog::SetFieldRange(QLineEdit* edit, double min, double max) {
    if (Field* f = FindField(edit)) {
        f->min = min;
        f->max = max;
    }
}

ScopeDialog::Field* ScopeDialog::FindField(QLineEdit* edit) {
    for (Field& f : fields_) {
        if (f.edit == edit) return &f;
    }
    return nullptr;
}

QString ScopeDialog::Shown(const Field& f) const {
    switch (f.kind) {
        case Kind::kHex:
            // Example: 768 shows as 0x300 and a float of 0.5 as 0.500. The default branch covers
            // kInt and kLong.
            return QString::fromStdString(Format("0x%X", static_cast<unsigned>(*f.int_value)));
        case Kind::kFloat:
            return QString::fromStdString(Format("%.3f", static_cast<double>(*f.float_value)));
        case Kind::kCustom:
            return f.edit->text();
        default:
            return QString::number(*f.int_value);
    }
}

void ScopeDialog::ShowValue(QLineEdit* edit) {
    if (Field* f = FindField(edit)) f->edit->setText(Shown(*f));
}

bool ScopeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit != nullptr && FindField(edit) != nullptr) {
            // Checked once the focus change is over, so a message box never
            // interrupts it.
            QMetaObject::invokeMethod(
                this, [this, edit] { ValidateField(edit); }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool ScopeDialog::ValidateFocused() {
    auto* edit = qobject_cast<QLineEdit*>(focusWidget());
    // Focus on anything other than a registered line edit counts as valid.
    return edit == nullptr || FindField(edit) == nullptr || ValidateField(edit);
}

bool ScopeDialog::ValidateField(QLineEdit* edit) {
    Field* f = FindField(edit);
    // validation_enabled_ stops re-entry, for example from a focus-out caused by the message box
    // of a check already running.
    if (f == nullptr || !validation_enabled_ || !edit->isEnabled() || edit->isReadOnly()) {
        return true;
    }
    validation_enabled_ = false;
    bool ok = false;
    const std::string text = edit->text().trimmed().toStdString();
    const std::string label = f->label.toStdString();
    std::string message;
    switch (f->kind) {
        case Kind::kInt:
        case Kind::kLong: {
            // kLong is parsed by toInt, so it has the same int range as kInt.
            const int v = edit->text().trimmed().toInt(&ok);
            ok = ok && v >= f->min && v <= f->max;
            if (ok) {
                *f->int_value = v;
            } else {
                message =
                    Format(f->kind == Kind::kInt ? "%s must be an integer between %d and %d"
                                                 : "%s must be a long integer between %d and %d",
                           label.c_str(), int(f->min), int(f->max));
            }
            break;
        }
        case Kind::kHex: {
            errno = 0;
            char* end = nullptr;
            // Base 0 takes 0x300, 0300 as octal and 768 as decimal.
            const long long v = std::strtoll(text.c_str(), &end, 0);
            // Like the parser this follows: 0 and the extremes read as failures.
            ok = !text.empty() && end != nullptr && *end == '\0' && v != 0 && v != INT32_MAX &&
                 v != INT32_MIN && v >= f->min && v <= f->max;
            if (ok) {
                *f->int_value = static_cast<int>(v);
            } else {
                message = Format("%s must be an integer between %d and %d", label.c_str(),
                                 int(f->min), int(f->max));
            }
            break;
        }
        case Kind::kFloat: {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            // Exactly zero is refused along with text that isn't fully numeric or lies outside the
            // range.
            ok = !text.empty() && *end == '\0' && v != 0.0 && v >= f->min && v <= f->max;
            if (ok) {
                *f->float_value = static_cast<float>(v);
            } else {
                message =
                    Format("%s must be a float between %f and %f", label.c_str(), f->min, f->max);
            }
            break;
        }
        case Kind::kCustom:
            ok = f->check();
            break;
    }
    // A refused value leaves the bound variable unchanged, puts back its text and returns focus to
    // the edit. An accepted value is reformatted before the change callback runs.
    if (!ok && f->kind != Kind::kCustom) {
        app_.ui().Message(message);
        edit->setText(Shown(*f));
        edit->setFocus();
    } else if (ok && f->kind != Kind::kCustom) {
        edit->setText(Shown(*f));
        if (f->changed) f->changed();
    }
    validation_enabled_ = true;
    return ok;
}

}  // namespace talvor::scope
