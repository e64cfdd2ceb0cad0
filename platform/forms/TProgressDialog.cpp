#include "platform/forms/TProgressDialog.h"

#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cstdlib>

namespace quelvar::forms {

TProgressDialog::TProgressDialog(QObject* owner) : QObject(owner) {}

TProgressDialog::~TProgressDialog() {
    delete window_;
}

void TProgressDialog::SetCaption(const QString& caption) {
    settings_.caption = caption;
    if (window_) window_->setWindowTitle(caption);
}

void TProgressDialog::SetText(const QString& text) {
    settings_.text = text;
    if (window_) window_->setLabelText(text);
}

void TProgressDialog::SetMin(int value) {
    settings_.min = value;
    if (window_) window_->setMinimum(value);
}

void TProgressDialog::SetMax(int value) {
    if (value == settings_.max) return;
    settings_.max = value;
    if (window_) window_->setMaximum(value);
}

void TProgressDialog::SetPosition(int value) {
    if (value == settings_.position) return;
    settings_.position = value;
    if (!window_) return;
    // The bar works out on every value whether it must repaint, which costs more than an exported row: it
    // gets each value that can show on it, a thousandth of the range at the finest, and the ends.
    const qint64 range = qint64(settings_.max) - settings_.min;
    const qint64 step = std::max<qint64>(1, range / 1000);
    if (std::abs(qint64(value) - shownPosition_) >= step || value == settings_.min ||
        value == settings_.max) {
        shownPosition_ = value;
        window_->setValue(value);
    }
}

void TProgressDialog::Show() {
    delete window_;
    atShow_ = settings_;
    auto* dialog = new QProgressDialog(settings_.text, QString(), settings_.min, settings_.max);
    dialog->setObjectName(QStringLiteral("ProgressWindow"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setWindowTitle(settings_.caption);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumDuration(0);
    if (showCancel_)
        dialog->setCancelButton(new QPushButton(QStringLiteral("Cancelar"), dialog));
    else
        dialog->setCancelButton(nullptr);
    dialog->setValue(settings_.position);
    shownPosition_ = settings_.position;
    dialog->adjustSize();
    if (center_) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = dialog->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            dialog->move(frame.topLeft());
        }
    }
    window_ = dialog;
    // Shown through the dialog's own forceShow, so it counts as shown and later values skip its show-timing
    // logic.
    QMetaObject::invokeMethod(dialog, "forceShow", Qt::DirectConnection);
}

void TProgressDialog::Close() {
    if (!window_) return;
    delete window_;
    settings_ = atShow_;
}

} // namespace quelvar::forms
