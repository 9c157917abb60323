/*
 * Implements the app's UserInterface with Qt modal message boxes and file dialogs, each parented
 * to the widget given by set_parent and titled kProgramTitle. The file choosers return nullopt
 * when the dialog gives an empty name, as it does on cancel, and the chosen path otherwise.
 */
#include "scope/gui/qt_user_interface.h"

#include <QFileDialog>
#include <QMessageBox>

#include "scope/app/scope_app.h"

namespace talvor::scope {
namespace {

const QString kFilter = QStringLiteral("Initialization Files (*.ini);;All Files (*)");

}  // namespace

void QtUserInterface::Message(const std::string& text) {
    QMessageBox::information(parent_, kProgramTitle, QString::fromStdString(text));
}

bool QtUserInterface::AskOkCancel(const std::string& text) {
    // Returns true only when OK is pressed; Cancel or closing the box returns false.
    return QMessageBox::warning(parent_, kProgramTitle, QString::fromStdString(text),
                                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool QtUserInterface::AskYesNo(const std::string& text) {
    return QMessageBox::question(parent_, kProgramTitle, QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::string> QtUserInterface::OpenSettingsFile() {
    const QString name = QFileDialog::getOpenFileName(parent_, "Read from ini file", {}, kFilter);
    // QFileDialog returns an empty name when the user cancels.
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> QtUserInterface::SaveSettingsFile() {
    const QString name = QFileDialog::getSaveFileName(parent_, "Write to ini file", {}, kFilter);
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> QtUserInterface::SavePictureFile() {
    QString name =
        QFileDialog::getSaveFileName(parent_, "Save view as picture", {}, "PNG pictures (*.png)");
    if (name.isEmpty()) return std::nullopt;
    // The suffix is added only when missing, checked case-insensitively, so "VIEW.PNG" is kept as
    // typed.
    if (!name.endsWith(".png", Qt::CaseInsensitive)) name += ".png";
    return name.toStdString();
}

}  // namespace talvor::scope
